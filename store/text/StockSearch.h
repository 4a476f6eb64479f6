#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>

#include "store/text/Search.h"

#include <vector>

class Dataset;

// Whether the stock list shows records whose stock quantity is zero.
enum class ZeroStock { Shown, Hidden };

// The quick search of the stock list: every condition that is set must hold. Texts are matched as
// typed (no trimming) with LIKE between two "%", so "%" and "_" stay wildcards; an empty text sets
// no condition. Every search also holds the condition of the zero-stock mode.
struct StockSearch {
    QString category; // d
    QString nameKey;  // e
    QString modelKey; // f
    QString code;     // c
    QString supplier; // g
    bool dateRange = false;
    QDate from, to; // day1, both days included

    // The search as one description; the statement, its values and the filter below are made from it.
    Search describe(ZeroStock mode) const;
    // The all-records view of a zero-stock mode as a search: with zero stock hidden, the records whose
    // stock quantity is a number other than 0 (a null stock is hidden too).
    static Search allRecords(ZeroStock mode);
    static Search::Condition inStock();

    // The statement the engine runs for it, and its bound values. It names no order and scans the
    // table, so the rows come in the order of their keys.
    Sql statement(ZeroStock mode) const;
    QVariantList values(ZeroStock mode) const;

    // The stored rows of `rows` (a load of the stock records) that the statement would return, in
    // the order it would return them. `rows` must hold every record the statement can return, and
    // be regular (Dataset::isRegular).
    std::vector<int> filter(const Dataset& rows, ZeroStock mode, const std::vector<int>& byKey) const;
};
