/*
 * Returns an owned copy of the bytes, unchanged and unchecked.
 */
#include "core/system/system_text.h"

namespace pixloom {

std::string SystemEightBitText(std::string_view utf8) { return std::string(utf8); }

}  // namespace pixloom
