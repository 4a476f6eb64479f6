/*
 * Turns the stock list's search fields and its zero-stock mode into a Search description, from
 * which the statement, the bound values and the filter are made. Each of them builds the
 * description anew, so the fields must stay the same between statement() and values().
 */
#include "store/text/StockSearch.h"

#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

Search StockSearch::describe(ZeroStock mode) const {
    namespace S = Schema::Stock;
    Search s;
    s.table = S::table;
    using T = Search::Test;
    // Every search also holds the condition of the zero-stock mode.
    s.conditions.push_back(mode == ZeroStock::Hidden ? inStock() : Search::Condition{S::quantity, T::Positive, {}});
    for (const auto& [column, typed] :
         {std::pair{&S::category, &category}, std::pair{&S::nameKey, &nameKey}, std::pair{&S::modelKey, &modelKey},
          std::pair{&S::code, &code}, std::pair{&S::supplier, &supplier}})
        if (!typed->isEmpty())
            s.conditions.push_back({*column, T::Contains, *typed});
    if (dateRange) {
        s.conditions.push_back({S::day, T::DayFrom, from});
        s.conditions.push_back({S::day, T::DayTo, to});
    }
    return s;
}

// Only zero and null are left out: a negative stock such as -2 still passes.
Search::Condition StockSearch::inStock() { return {Schema::Stock::stockQuantity, Search::Test::NotZero, {}}; }

// With zero stock shown this sets no condition at all, whereas describe() then asks for a quantity
// above 0. A record whose quantity is 0 or null can therefore appear here and be absent from a
// search.
Search StockSearch::allRecords(ZeroStock mode) {
    Search s;
    s.table = Schema::Stock::table;
    s.scan = false;
    if (mode == ZeroStock::Hidden)
        s.conditions.push_back(inStock());
    return s;
}

Sql StockSearch::statement(ZeroStock mode) const { return describe(mode).statement(); }
QVariantList StockSearch::values(ZeroStock mode) const { return describe(mode).values(); }
std::vector<int> StockSearch::filter(const Dataset& rows, ZeroStock mode, const std::vector<int>& byKey) const {
    return describe(mode).filter(rows, byKey);
}
