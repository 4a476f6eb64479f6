/*
 * Expresses one sales search in two ways: as an SQL statement with its bound values, and as a
 * filter over rows already loaded in a dataset. Both skip empty texts and apply the date range
 * only when it is switched on, so a condition changed in one form has to be changed in the other.
 */
#include "store/SaleSearch.h"

#include "store/Dataset.h"
#include "store/Like.h"
#include "store/Schema.h"

#include <algorithm>

namespace {
struct TextCondition {
    const QString& column;
    const QString& typed;
};
} // namespace

QString SaleSearch::statement() const {
    namespace L = Schema::Sale;
    // A scan of the table, so that the rows come in ID order whatever the plan.
    QString sql = QStringLiteral("select * from data1 not indexed where [3]>0");
    for (const auto& [column, typed] :
         {TextCondition{L::category, category}, TextCondition{L::nameKey, nameKey}, TextCondition{L::code, code},
          TextCondition{L::modelKey, modelKey}, TextCondition{L::customer, customer}})
        if (!typed.isEmpty())
            sql += QStringLiteral(" and [%1] like ?").arg(column);
    if (dateRange)
        sql += QStringLiteral(" and day1>=? and day1<=?");
    return sql;
}

// Values are bound by position, so the fields must be tested here in the same order and by the
// same rule as in statement(). With only the code and the date range set, the list is the code's
// pattern, then `from`, then `to`.
QVariantList SaleSearch::values() const {
    QVariantList values;
    for (const QString* typed : {&category, &nameKey, &code, &modelKey, &customer})
        if (!typed->isEmpty())
            values << QString::fromUtf8(containsPattern(*typed));
    if (dateRange)
        values << from << to;
    return values;
}

// Answers the row numbers taken from `byKey` in the order given there, so the caller's sorting
// survives the filter.
std::vector<int> SaleSearch::filter(const Dataset& rows, const std::vector<int>& byKey) const {
    namespace L = Schema::Sale;
    std::vector<ColumnLike> likes;
    for (const auto& [column, typed] :
         {TextCondition{L::category, category}, TextCondition{L::nameKey, nameKey}, TextCondition{L::code, code},
          TextCondition{L::modelKey, modelKey}, TextCondition{L::customer, customer}})
        if (!typed.isEmpty())
            likes.emplace_back(rows.storedColumn(column), typed);
    const DatasetColumn* quantity = rows.storedColumn(L::quantity);
    const DatasetColumn* day = rows.storedColumn(L::day);
    const double first = dateRange ? double(from.toJulianDay()) : 0, last = dateRange ? double(to.toJulianDay()) : 0;
    std::vector<int> kept;
    if (dateRange && (!from.isValid() || !to.isValid()))
        return kept;
    for (int r : byKey) {
        // The counterpart of `[3]>0` in the statement: a null quantity fails there too. Without a
        // quantity column no row is kept.
        if (!quantity || quantity->isNull(r) || !(quantity->nums[r] > 0))
            continue;
        bool keep = std::all_of(likes.begin(), likes.end(), [r](const ColumnLike& like) { return like.matches(r); });
        if (keep && dateRange)
            keep = dayInRange(day, r, first, last);
        if (keep)
            kept.push_back(r);
    }
    return kept;
}
