/*
 * Puts UTF-8 text into the system's 8-bit encoding: by way of UTF-16 on Windows, as a plain copy
 * elsewhere.
 */
#include "core/system_text.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win32_text.h"
#endif

namespace pixloom {

std::string SystemEightBitText(std::string_view utf8) {
#ifdef _WIN32
  return EightBitFromWide(WideFromUtf8(utf8), CP_ACP);
#else
  return std::string(utf8);
#endif
}

}  // namespace pixloom
