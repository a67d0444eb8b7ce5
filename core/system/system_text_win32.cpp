/*
 * Goes through UTF-16, which the Windows conversion calls have on one side.
 */
#include "core/system/system_text.h"

#include <windows.h>

#include "core/system/win32_text.h"

namespace pixloom {

std::string SystemEightBitText(std::string_view utf8) {
  return EightBitFromWide(WideFromUtf8(utf8), CP_ACP);
}

}  // namespace pixloom
