/*
 * Does the calendar arithmetic and the text formatting for local times. Spans come from day
 * numbers plus the time of day, so they compare two wall-clock readings and know nothing of time
 * zones. FormatDateTime takes its regional formats from the LocalClock it is given, while the
 * System functions read the machine's clock and the current C locale, and share no state of their
 * own.
 */
#include "core/system/local_time.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/system/system_clock.h"

namespace pixloom {

// Years are counted from March, so a leap day falls at the end. For 1970-01-01, y is 1969, era 4,
// yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives 0.
std::int64_t DayNumber(const LocalDateTime& t) {
  // Days from civil, after H. Hinnant's well-known algorithm.
  const std::int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (t.month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t MillisecondsBetween(const LocalDateTime& start, const LocalDateTime& end) {
  auto ms_of_day = [](const LocalDateTime& t) {
    return ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  };
  // From 23:59:59.900 to 00:00:00.100 the next day: 86400000 + 100 - 86399900 = 200.
  return (DayNumber(end) - DayNumber(start)) * 86'400'000 + ms_of_day(end) - ms_of_day(start);
}

std::string FormatDateTime(LocalClock& clock, const LocalDateTime& t) {
  std::string text = clock.FormatShortDate(t);
  if (t.hour != 0 || t.minute != 0 || t.second != 0) {
    text += ' ';
    text += clock.FormatLongTime(t);
  }
  return text;
}

std::string FormatSeconds(std::int64_t milliseconds, char decimal_separator) {
  // Below 10^12 ms the seconds have at most 12 significant digits, so the
  // general format with 15 of them writes the exact decimal: written here
  // from the integer, which needs no floating-point formatting.
  constexpr std::int64_t kExact = 1'000'000'000'000;
  if (milliseconds > -kExact && milliseconds < kExact) {
    const auto ms = static_cast<std::uint64_t>(milliseconds < 0 ? -milliseconds : milliseconds);
    // The sign is written apart, since -500 ms has zero whole seconds and must still read "-0.5".
    std::string text = milliseconds < 0 ? "-" : "";
    text += std::to_string(ms / 1000);
    if (std::uint64_t fraction = ms % 1000; fraction != 0) {
      text += decimal_separator;
      // Stops once the remainder is zero, so 1250 gives "1.25", while 1047 keeps its inner zero:
      // "1.047".
      for (std::uint64_t unit = 100; fraction != 0; unit /= 10) {
        text += static_cast<char>('0' + fraction / unit);
        fraction %= unit;
      }
    }
    return text;
  }
  // Beyond, the C library's general format, whose decimal point follows the
  // C locale: every character but digits, sign and exponent is that point.
  char buffer[64];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%.15g", static_cast<double>(milliseconds) / 1000.0);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  for (char& c : text)
    if ((c < '0' || c > '9') && c != '-' && c != '+' && c != 'e') c = decimal_separator;
  return text;
}

LocalDateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm tm = LocalCalendarTime(secs);
  // Before the epoch the remainder is negative: -250 becomes 750.
  return LocalDateTime{tm.tm_year + 1900,
                       tm.tm_mon + 1,
                       tm.tm_mday,
                       tm.tm_hour,
                       tm.tm_min,
                       tm.tm_sec,
                       static_cast<int>(ms < 0 ? ms + 1000 : ms)};
}

namespace {
std::string Strftime(const char* format, const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  // strftime returns 0 when the text does not fit, which gives an empty string here.
  return std::string(buffer, n);
}
}  // namespace

std::string SystemShortDate(const LocalDateTime& t) { return Strftime("%x", t); }
std::string SystemLongTime(const LocalDateTime& t) { return Strftime("%X", t); }

char SystemDecimalSeparator() {
  const std::lconv* lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}

}  // namespace pixloom
