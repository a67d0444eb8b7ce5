// Windows only: the system speaks UTF-16, the program UTF-8.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace pixloom {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// `text` in the 8-bit code page `code_page` (CP_UTF8, CP_ACP, ...).
std::string EightBitFromWide(std::wstring_view text, unsigned code_page);

// The system's words for an error number of GetLastError, without the
// trailing full stop and line break.
std::string SystemMessage(unsigned long error);

}  // namespace pixloom

#endif
