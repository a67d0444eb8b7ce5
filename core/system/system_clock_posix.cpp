/*
 * Converts through localtime_r, which fills the caller's own tm, not shared storage.
 */
#include "core/system/system_clock.h"

namespace pixloom {

std::tm LocalCalendarTime(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

}  // namespace pixloom
