// The user's regional formats, as the picture files' date line and the
// elapsed-time label use them.
#pragma once

#include <QLocale>
#include <QString>

namespace pixloom {

// The locale's long time format without its time zone ("t"): hours, minutes
// and seconds as the user writes them.
QString LongTimeFormat(const QLocale& locale);
// Removes every unquoted "t" from a time format, and the blanks it leaves.
QString WithoutTimeZone(const QString& format);

// The locale's decimal separator as one character, "." when it has none
// that fits in one byte.
char DecimalSeparatorOf(const QLocale& locale);

}  // namespace pixloom
