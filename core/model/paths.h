// How file names are formed and tested. A path's components are separated by
// "\" and ":" as on the calculator users' desktops, and by "/" as here.
#pragma once

#include <string>
#include <string_view>

namespace pixloom {

// The text from the last "." that follows the last separator, the "."
// included; empty when there is none.
std::string_view Extension(std::string_view path);

// Everything before the old extension, then `extension` exactly as given; a
// path without an extension just gets it appended.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// Everything up to and including the last separator; empty without one.
std::string_view DirectoryPart(std::string_view path);

// Compares ignoring the case of the letters a to z only.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when the path's extension is `extension`, ignoring case.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace pixloom
