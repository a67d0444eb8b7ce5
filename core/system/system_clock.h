// The machine's calendar time in its local time zone: the one call that each
// platform's C library spells its own way.
#pragma once

#include <ctime>

namespace pixloom {

// `seconds` since the epoch as local calendar time.
std::tm LocalCalendarTime(std::time_t seconds);

}  // namespace pixloom
