/*
 * Searches stock records by the same conditions in two ways: as a query for the engine, or over
 * rows already loaded. For the engine, statement() writes the text with a placeholder per
 * condition and values() supplies what is bound to them, so both must walk the conditions in one
 * order. filter() applies those conditions in memory and has to agree with them, nulls included.
 */
#include "store/StockSearch.h"

#include "store/DataModule.h"
#include "store/Dataset.h"
#include "store/Like.h"
#include "store/Schema.h"

#include <algorithm>

#include <cmath>

namespace {

// Holds references, so it may not outlive the column names and search fields it pairs.
struct TextCondition {
    const QString& column;
    const QString& typed;
};

} // namespace

// Empty fields add no condition. With a category, a code and a date range, the text ends in two
// "like ?" and two day1 placeholders.
QString StockSearch::statement(ZeroStock mode) const {
    QString sql = QStringLiteral("select * from data not indexed where ");
    sql += mode == ZeroStock::Hidden ? QStringLiteral("[7]<>0") : QStringLiteral("[2]>0");
    for (const auto& [column, typed] :
         {TextCondition{Schema::Stock::category, category}, TextCondition{Schema::Stock::nameKey, nameKey},
          TextCondition{Schema::Stock::modelKey, modelKey}, TextCondition{Schema::Stock::code, code},
          TextCondition{Schema::Stock::supplier, supplier}})
        if (!typed.isEmpty())
            sql += QStringLiteral(" and [%1] like ?").arg(column);
    if (dateRange)
        sql += QStringLiteral(" and day1>=? and day1<=?");
    return sql;
}

// The order is category, nameKey, modelKey, code, supplier, then the two dates; a field added here
// needs its place in statement() too.
QVariantList StockSearch::values(ZeroStock) const {
    QVariantList values;
    for (const QString* typed : {&category, &nameKey, &modelKey, &code, &supplier})
        if (!typed->isEmpty())
            values << QString::fromUtf8(containsPattern(*typed));
    if (dateRange)
        values << from << to;
    return values;
}

// The kept row numbers stay in the order of `byKey`.
std::vector<int> StockSearch::filter(const Dataset& rows, ZeroStock mode, const std::vector<int>& byKey) const {
    namespace S = Schema::Stock;
    const DatasetColumn* modeColumn = rows.storedColumn(mode == ZeroStock::Hidden ? S::stockQuantity : S::quantity);
    std::vector<ColumnLike> likes;
    for (const auto& [column, typed] :
         {TextCondition{S::category, category}, TextCondition{S::nameKey, nameKey},
          TextCondition{S::modelKey, modelKey}, TextCondition{S::code, code}, TextCondition{S::supplier, supplier}})
        if (!typed.isEmpty())
            likes.emplace_back(rows.storedColumn(column), typed);
    const DatasetColumn* day = rows.storedColumn(S::day);
    // Days are compared as Julian day numbers.
    const double first = dateRange ? double(from.toJulianDay()) : 0;
    const double last = dateRange ? double(to.toJulianDay()) : 0;

    std::vector<int> kept;
    if (dateRange && (!from.isValid() || !to.isValid()))
        return kept; // a null date compares true with nothing
    for (int r : byKey) {
        // A null fails every comparison, as it does in the engine.
        if (!modeColumn || modeColumn->isNull(r))
            continue;
        const double v = modeColumn->nums[r];
        // Hidden drops just zero, so a negative stock stays; the other mode drops zero and
        // negative quantities.
        if (mode == ZeroStock::Hidden ? v == 0 : !(v > 0))
            continue;
        bool keep = std::all_of(likes.begin(), likes.end(), [r](const ColumnLike& like) { return like.matches(r); });
        if (keep && dateRange)
            keep = dayInRange(day, r, first, last);
        if (keep)
            kept.push_back(r);
    }
    return kept;
}
