#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include "store/text/Search.h"

#include <vector>

class Dataset;

// The search of the sales list: quantity above 0, and every condition that is set. Texts are matched as
// typed (no trimming) with LIKE between two "%"; an empty text sets no condition.
struct SaleSearch {
    QString category; // d
    QString nameKey;  // e
    QString code;     // c
    QString modelKey; // f
    QString customer; // g
    bool dateRange = false;
    QDate from, to; // day1, both days included

    // The search as one description; the statement, its values and the filter below are made from it.
    Search describe() const;
    // The filter of the ledger's customer-number box: the customer number contains the text (trimmed).
    static Search ofCustomerNumber(const QString& typed);

    Sql statement() const;
    QVariantList values() const;
    // The stored rows of `rows` (a load of every sale record, `byKey` its live rows in ID order) that
    // the statement returns, in the order the engine returns them (ID order for this statement).
    // `rows` must be regular.
    std::vector<int> filter(const Dataset& rows, const std::vector<int>& byKey) const;
};
