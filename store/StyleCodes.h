#pragma once

#include <QString>
#include <QtGlobal>

#include <QStringList>

#include <map>
#include <optional>

class Database;

// Which variant of a style a code or a stock record belongs to: what every stock-in checks, so that a
// code stays with one colour and size of one style (the stock-in by style writes them; the stock-in
// panel may not take a variant's code for another record).
namespace StyleCodes {

struct Holder {
    qint64 variant = 0;
    QString text; // "款式 A1001 的“黑色 M”"
};
// The variant whose code this is (trimmed, ASCII letters in either case).
std::optional<Holder> variantOfCode(Database& db, const QString& code);
// The variants of these codes, by their code in lower case (a code no variant has is not there).
std::map<QString, Holder> variantsOfCodes(Database& db, const QStringList& codes);
// The variant a stock record was received for.
std::optional<Holder> variantOfStock(Database& db, qint64 stockKey);

} // namespace StyleCodes
