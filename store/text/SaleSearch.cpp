/*
 * Turns the typed fields of a sales search into one Search description, which in turn yields the
 * statement, its bound values and the filter over loaded rows. Each of these calls describe()
 * again, so the fields must not change between statement() and values(), or the values no longer
 * fit the placeholders.
 */
#include "store/text/SaleSearch.h"

#include "store/schema/Schema.h"
#include "store/text/Texts.h"

Search SaleSearch::describe() const {
    namespace L = Schema::Sale;
    Search s;
    s.table = L::table;
    using T = Search::Test;
    s.conditions.push_back({L::quantity, T::Positive, {}});
    for (const auto& [column, typed] :
         {std::pair{&L::category, &category}, std::pair{&L::nameKey, &nameKey}, std::pair{&L::code, &code},
          std::pair{&L::modelKey, &modelKey}, std::pair{&L::customer, &customer}})
        if (!typed->isEmpty())
            s.conditions.push_back({*column, T::Contains, *typed});
    if (dateRange) {
        s.conditions.push_back({L::day, T::DayFrom, from});
        // Both bounds go in even if a date is invalid: such a bound matches nothing, rather than
        // leaving the range open.
        s.conditions.push_back({L::day, T::DayTo, to});
    }
    return s;
}

Search SaleSearch::ofCustomerNumber(const QString& typed) {
    Search s;
    s.table = Schema::Sale::table;
    s.scan = false;
    s.conditions.push_back({Schema::Sale::customerNumber, Search::Test::Contains, Texts::trimControl(typed)});
    return s;
}

Sql SaleSearch::statement() const { return describe().statement(); }
QVariantList SaleSearch::values() const { return describe().values(); }
std::vector<int> SaleSearch::filter(const Dataset& rows, const std::vector<int>& byKey) const {
    return describe().filter(rows, byKey);
}
