#pragma once

#include <QDate>
#include <QString>

#include <string>
#include <vector>

class Database;
class KeptTable;

// A stock record found by its code: what a basket line shows of it.
struct CodedStock {
    qint64 key = -1;
    QString name, model, code, category, salePrice; // a, b, c, d, 4 as shown
    QDate day;                                      // day1
    double stock = 0;                               // 7 (null as 0)
};

// The stock records of one scanned or typed code: those whose code, without the blanks and control characters
// at either end, is the code so trimmed, ASCII letters in either case; oldest stock-in first (day1, then key).
class CodeLookup {
public:
    explicit CodeLookup(const QString& code);
    // Nothing is left of the code once trimmed: no record has it.
    bool empty() const { return m_folded.empty(); }
    // Among the kept stock records, in their order.
    std::vector<CodedStock> among(const KeptTable& stock) const;
    // Read by a statement, for when the records cannot be kept.
    std::vector<CodedStock> fromEngine(Database& db) const;

private:
    std::string m_folded;
};
