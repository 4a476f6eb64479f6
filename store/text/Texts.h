#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Numbers and dates pass through text the way the program shows them.
namespace Texts {

// Up to 15 significant digits, no trailing zeros ("12.5", "3", "0.1").
QString general(double value);
// Two decimals, halves rounded away from zero ("12.50").
QString twoDecimals(double value);
// The value of a number rounded to two decimals, halves away from zero.
double roundTwo(double value);
// Reads a decimal number; leading and trailing blanks are allowed. Throws ConversionError.
double toNumber(const QString& text);

// The text without leading and trailing characters of code 32 or less (blanks, tabs, line ends).
QString trimControl(const QString& text);

// "yyyy-mm-dd"
QString date(const QDate& day);
// "yyyy-mm-dd hh:mm:ss"
QString dateTime(const QDateTime& moment);
// Reads "yyyy-mm-dd" (a time part after it is ignored). Throws ConversionError.
QDate toDate(const QString& text);
// Same, but answers an invalid date instead of throwing.
QDate tryDate(const char* utf8, int length);

} // namespace Texts
