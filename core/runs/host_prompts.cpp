/*
 * Gives error messages their closing period.
 */
#include "core/runs/host_prompts.h"

namespace pixloom {

std::string ErrorBoxText(std::string_view text) {
  std::string result(text);
  // Where char is signed, bytes above 0x7F would compare negative without the cast.
  if (!result.empty() && static_cast<unsigned char>(result.back()) > '.') result += '.';
  return result;
}

}  // namespace pixloom
