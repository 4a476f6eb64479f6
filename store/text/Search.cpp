/*
 * Renders one list of conditions in two ways: as a statement with bound values for the engine, and
 * as a predicate over rows already loaded. statement() and values() walk the conditions in the
 * same order, so that each placeholder meets its value, while filter() keeps the rows that pass
 * the predicate from matcher(). A new kind of test needs a branch in statement() and matcher(),
 * and one in values() if it binds a value.
 */
#include "store/text/Search.h"

#include "store/engine/Database.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Like.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <functional>

Sql Search::statement() const {
    Sql sql = Schema::listSelect(table);
    if (scan)
        sql += Sql::scanTable();
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition& c = conditions[i];
        sql += Sql(i == 0 ? " where " : " and ") + Sql::name(c.column);
        switch (c.test) {
        case Test::Contains:
            sql += Sql(" ") + Sql::like();
            break;
        case Test::NotZero:
            sql += Sql("<>0");
            break;
        case Test::Positive:
            sql += Sql(">0");
            break;
        case Test::DayFrom:
            sql += Sql(">=?");
            break;
        case Test::DayTo:
            sql += Sql("<=?");
            break;
        }
    }
    return sql;
}

QVariantList Search::values() const {
    QVariantList values;
    // NotZero and Positive add nothing here, because their 0 is written into the statement itself.
    for (const Condition& c : conditions) {
        if (c.test == Test::Contains)
            values << QString::fromUtf8(containsPattern(c.value.toString()));
        else if (c.test == Test::DayFrom || c.test == Test::DayTo)
            values << (c.value.toDate().isValid() ? c.value : QVariant());
    }
    return values;
}

std::vector<int> Search::filter(const Dataset& rows, const std::vector<int>& byKey) const {
    const std::function<bool(int)> test = matcher(rows);
    std::vector<int> kept;
    // Walking `byKey` in order gives the result the key order of the statement's rows.
    for (int r : byKey)
        if (test(r))
            kept.push_back(r);
    return kept;
}

std::function<bool(int)> Search::matcher(const Dataset& rows) const {
    // Each condition as a test of one stored row; a null fails every one, as in the engine.
    std::vector<std::function<bool(int)>> tests;
    for (const Condition& c : conditions) {
        // The tests below keep this pointer, so the returned function must not outlive `rows`.
        // Without such a column the number tests fail for every row.
        const DatasetColumn* column = rows.storedColumn(c.column);
        auto number = [column](int r, auto accept) {
            return column && !column->isNull(r) && accept(column->number(r));
        };
        switch (c.test) {
        case Test::Contains:
            tests.emplace_back([like = ColumnLike(column, c.value.toString())](int r) { return like.matches(r); });
            break;
        case Test::NotZero:
            tests.emplace_back([number](int r) { return number(r, [](double v) { return v != 0; }); });
            break;
        case Test::Positive:
            tests.emplace_back([number](int r) { return number(r, [](double v) { return v > 0; }); });
            break;
        case Test::DayFrom:
        case Test::DayTo: {
            const QDate day = c.value.toDate();
            if (!day.isValid())
                return [](int) { return false; }; // compares true with nothing
            // Days are compared as Julian day numbers, for example 2451545 for 2000-01-01, so the
            // column's numbers must be on that scale.
            const double bound = double(day.toJulianDay());
            if (c.test == Test::DayFrom)
                tests.emplace_back(
                    [number, bound](int r) { return number(r, [bound](double v) { return v >= bound; }); });
            else
                tests.emplace_back(
                    [number, bound](int r) { return number(r, [bound](double v) { return v <= bound; }); });
            break;
        }
        }
    }
    return [tests = std::move(tests)](int r) {
        // With no conditions all_of is true, so every row passes, just as a statement without
        // "where" returns every record.
        return std::all_of(tests.begin(), tests.end(), [r](const auto& test) { return test(r); });
    };
}
