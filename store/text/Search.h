#pragma once

#include "store/engine/Sql.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class Dataset;

// One search of a list, described once: the conditions every found record meets. The statement the
// engine runs, its bound values and the filter over loaded records are all made from this one
// description, so no condition can be in one of them and missing from another.
struct Search {
    enum class Test {
        Contains, // the column's text contains `value` (LIKE "%value%": "%" and "_" stay wildcards)
        NotZero,  // a number other than 0
        Positive, // a number above 0
        DayFrom,  // a day on or after `value`
        DayTo,    // a day on or before `value`
    };
    struct Condition {
        QString column;
        Test test;
        QVariant value; // the typed text, or the day (a null day matches nothing)
    };

    QString table;
    // "not indexed": the engine scans the table, so the records come in key order whatever the plan.
    bool scan = true;
    std::vector<Condition> conditions;

    Sql statement() const;
    QVariantList values() const;
    // The stored rows of `rows` (a load of every record of the table, `byKey` its live rows in key
    // order) that the statement returns, in the order it returns them. `rows` must be regular
    // (Dataset::isRegular). Throws AppError, as the statement would fail, for a text too long.
    std::vector<int> filter(const Dataset& rows, const std::vector<int>& byKey) const;
    // The same test of one stored row of `rows`.
    std::function<bool(int)> matcher(const Dataset& rows) const;
};
