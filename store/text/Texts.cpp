#include "store/text/Texts.h"

#include "store/engine/Errors.h"

#include <QRegularExpression>

#include <cmath>

namespace Texts {

QString trimControl(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString general(double value) {
    if (value == 0)
        return QStringLiteral("0"); // also folds -0
    return QString::number(value, 'g', 15);
}

double roundTwo(double value) {
    // Round the decimal text, not the binary value, so 2.675 (stored as 2.67499999...) still gives 2.68.
    const double scaled = std::round(QString::number(value * 100, 'g', 15).toDouble());
    return scaled / 100;
}

QString twoDecimals(double value) { return QString::number(roundTwo(value), 'f', 2); }

double toNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // toDouble also takes "inf", "nan" and exponents; a shop number is plain decimal digits.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!ok || !plain.match(trimmed).hasMatch() || !std::isfinite(value))
        throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(text));
    return value;
}

QString date(const QDate& day) { return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

QString dateTime(const QDateTime& moment) { return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QDate tryDate(const char* s, int n) {
    // Fast path for the stored form: exactly "yyyy-mm-dd", maybe followed by a time.
    auto digit = [&](int i) { return i < n && s[i] >= '0' && s[i] <= '9'; };
    if (n >= 10 && digit(0) && digit(1) && digit(2) && digit(3) && s[4] == '-' && digit(5) && digit(6) && s[7] == '-' &&
        digit(8) && digit(9)) {
        const int y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
        const int m = (s[5] - '0') * 10 + (s[6] - '0');
        const int d = (s[8] - '0') * 10 + (s[9] - '0');
        return QDate(y, m, d);
    }
    return QDate();
}

QDate toDate(const QString& text) {
    const QByteArray utf8 = text.trimmed().toUtf8();
    QDate day = tryDate(utf8.constData(), int(utf8.size()));
    if (!day.isValid()) {
        // Also accept single-digit months and days ("2024-1-5").
        day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
    }
    if (!day.isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期").arg(text));
    return day;
}

} // namespace Texts
