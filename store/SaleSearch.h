#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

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

    QString statement() const;
    QVariantList values() const;
};
