// The system's own 8-bit encoding, that text files such as picture files are
// written in: the ANSI code page on Windows; UTF-8 here, where the program's
// text is UTF-8 already.
#pragma once

#include <string>
#include <string_view>

namespace pixloom {

// `utf8` in the system's 8-bit encoding; a character it lacks becomes the
// system's replacement ("?" on Windows).
std::string SystemEightBitText(std::string_view utf8);

}  // namespace pixloom
