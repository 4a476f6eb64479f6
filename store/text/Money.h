#pragma once

#include <QString>
#include <QtGlobal>

// Money as a shop counts it: whole fen, read from what the user typed without rounding; and the sizes of
// amounts and quantities a shop can have. Every refusal is a ConversionError whose text names the field
// (`what`, for example "收款金额" or "第 2 行“衬衫”的数量") and what was typed.
namespace Money {

// The largest amount or quantity the program takes: 100,000,000.
inline constexpr double largest = 100000000;
// The smallest quantity other than 0 it takes.
inline constexpr double smallestQuantity = 0.0001;

// An amount of money as typed, in fen: a number with at most two decimals (trailing zeros aside), not
// above `largest` in size.
qint64 typedCents(const QString& text, const QString& what);
// An amount the program stored or computed, to the fen (half away from zero).
qint64 cents(double yuan);
double yuan(qint64 cents);

// A quantity as typed: a number not above `largest` in size and, unless 0, not below `smallestQuantity`.
double typedQuantity(const QString& text, const QString& what);
// A price as typed: a number not above `largest` in size (decimals as typed).
double typedPrice(const QString& text, const QString& what);

} // namespace Money
