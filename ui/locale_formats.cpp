/*
 * Derives time formats and a one-byte decimal separator from a QLocale by plain text handling.
 */
#include "ui/locale_formats.h"

namespace pixloom {

QString WithoutTimeZone(const QString& format) {
  QString result;
  bool quoted = false;
  for (const QChar c : format) {
    // Quote marks are copied too, so quoted words keep their "t"; "h:mm:ss t" becomes "h:mm:ss".
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    result += c;
  }
  return result.simplified();
}

QString LongTimeFormat(const QLocale& locale) {
  return WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
}

char DecimalSeparatorOf(const QLocale& locale) {
  const QString point = locale.decimalPoint();
  if (point.size() != 1) return '.';
  const char c = point.at(0).toLatin1();
  return (c > 0x20 && c < 0x7f) ? c : '.';
}

}  // namespace pixloom
