// Local time: the moments a run takes from its host's clock, the spans
// between them, and their texts in the user's regional formats.
#pragma once

#include <cstdint>
#include <string>

namespace pixloom {

// Local date and time of day, to the millisecond.
struct LocalDateTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  friend constexpr bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Days since 1970-01-01 of the proleptic Gregorian calendar.
std::int64_t DayNumber(const LocalDateTime& t);
// Milliseconds from `start` to `end`, across midnight and month ends alike.
std::int64_t MillisecondsBetween(const LocalDateTime& start, const LocalDateTime& end);

// The host's clock and the user's regional formats.
class LocalClock {
 public:
  virtual ~LocalClock() = default;

  virtual LocalDateTime Now() = 0;
  virtual std::string FormatShortDate(const LocalDateTime& t) = 0;
  virtual std::string FormatLongTime(const LocalDateTime& t) = 0;
  virtual char DecimalSeparator() = 0;
};

// The short date, then, unless hour, minute and second are all zero, a blank
// and the long time.
std::string FormatDateTime(LocalClock& clock, const LocalDateTime& t);

// Milliseconds divided by 1,000 in the general format: up to 15 significant
// digits, no trailing zeros, the given decimal separator ("1.25", "0.047", "2").
std::string FormatSeconds(std::int64_t milliseconds, char decimal_separator);

// The machine's clock and C-library locale, for hosts without regional
// formats of their own.
LocalDateTime SystemNow();
std::string SystemShortDate(const LocalDateTime& t);
std::string SystemLongTime(const LocalDateTime& t);
char SystemDecimalSeparator();

}  // namespace pixloom
