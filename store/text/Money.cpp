/*
 * Turns typed amounts, quantities and prices into numbers and converts between yuan and whole
 * cents. The typed readers share one parse and size check, then add their own limits; a refusal is
 * a ConversionError quoting the caller's label and the text.
 */
#include "store/text/Money.h"

#include "store/engine/Errors.h"
#include "store/text/Texts.h"

#include <cmath>

namespace {

double typedNumber(const QString& text, const QString& what) {
    double value = 0;
    try {
        value = Texts::toNumber(text);
    } catch (const ConversionError&) {
        throw ConversionError(QStringLiteral("%1“%2”不是有效的数字。").arg(what, text.trimmed()));
    }
    if (std::fabs(value) > Money::largest)
        throw ConversionError(QStringLiteral("%1“%2”太大了，最多只能是 100000000。").arg(what, text.trimmed()));
    return value;
}

// The digits after the decimal point that count (trailing zeros do not), as typed; an exponent moves them.
int decimalsOf(const QString& typed) {
    // The text is counted because a double cannot hold most decimals exactly: "1.50" gives 1,
    // "1.5e-2" gives 1 + 2 = 3, "1.234e3" gives 0.
    QString mantissa = typed;
    int exponent = 0;
    const qsizetype e = typed.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        mantissa = typed.left(e);
        exponent = typed.mid(e + 1).toInt();
    }
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (point >= 0) {
        QString fraction = mantissa.mid(point + 1);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        decimals = int(fraction.size());
    }
    return std::max(0, decimals - exponent);
}

} // namespace

namespace Money {

qint64 typedCents(const QString& text, const QString& what) {
    const double value = typedNumber(text, what);
    // Trimmed first, since a trailing blank would shield the zeros and count as a digit.
    if (decimalsOf(text.trimmed()) > 2)
        throw ConversionError(QStringLiteral("%1“%2”最多只能有两位小数（到分）。").arg(what, text.trimmed()));
    return cents(value);
}

// Rounds because 0.29 * 100 falls just below 29 and truncation would lose a cent.
qint64 cents(double yuan) { return qint64(std::llround(yuan * 100)); }
double yuan(qint64 cents) { return double(cents) / 100; }

double typedQuantity(const QString& text, const QString& what) {
    const double value = typedNumber(text, what);
    // Zero passes; the sign is ignored.
    if (value != 0 && std::fabs(value) < smallestQuantity)
        throw ConversionError(QStringLiteral("%1“%2”太小了，不能小于 0.0001。").arg(what, text.trimmed()));
    return value;
}

// Decimals are not limited here, so fractions of a cent pass.
double typedPrice(const QString& text, const QString& what) { return typedNumber(text, what); }

} // namespace Money
