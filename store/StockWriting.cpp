/*
 * Turns the typed texts of a stock entry into a new stock record. typedValues() reads and checks
 * what was typed, and insertStock() takes price and quantity back from its result, adds the
 * computed figures and inserts the lot in one go. Because the figures start from the rounded
 * values that are stored, a record's amount agrees with its own price and quantity.
 */
#include "store/StockWriting.h"

#include "store/engine/Database.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

namespace {

// A number as the program shows and stores it (up to 15 significant digits): what is computed from it is
// computed from that.
double shown(double typed) { return Texts::toNumber(Texts::general(typed)); }

} // namespace

namespace StockWriting {

// Name and model are trimmed first, since their initials are made from the stored form.
FieldValues typedValues(const StockEntry& e) {
    namespace S = Schema::Stock;
    const QString name = Texts::trimControl(e.name);
    const QString model = Texts::trimControl(e.model);
    return {
        {S::name, name},
        {S::model, model},
        {S::code, Texts::trimControl(e.code)},
        {S::category, Texts::trimControl(e.category)},
        {S::price, shown(Money::typedPrice(e.price, QStringLiteral("进货单价")))},
        {S::quantity, shown(Money::typedQuantity(e.quantity, QStringLiteral("进货数量")))},
        {S::salePrice, shown(Money::typedPrice(e.salePrice, QStringLiteral("销售单价")))},
        {S::remark, Texts::trimControl(e.remark)},
        {S::day, Texts::toDate(e.day)},
        {S::supplier, Texts::trimControl(e.supplier)},
        {S::nameKey, PinyinInitials(name)},
        {S::modelKey, PinyinInitials(model)},
    };
}

qint64 insertStock(Database& db, const StockEntry& e) {
    namespace S = Schema::Stock;
    FieldValues values = typedValues(e);
    // Looks a number up among the values just read; a column not in the list gives 0.
    auto typed = [&values](const QString& column) {
        for (const auto& [name, value] : values)
            if (name == column)
                return value.toDouble();
        return 0.0;
    };
    const double price = typed(S::price);
    const double quantity = typed(S::quantity);
    const double stock = Texts::toNumber(Texts::general(quantity));
    // The product is rounded again: 3 × 0.1 is 0.30000000000000004 as a double and is stored as
    // 0.3. A new record has sold nothing, so its stock equals its quantity.
    values.insert(values.end(), {{S::amount, Texts::toNumber(Texts::general(price * quantity))},
                                 {S::soldQuantity, 0.0},
                                 {S::soldAmount, 0.0},
                                 {S::stockQuantity, stock},
                                 {S::stockAmount, Texts::toNumber(Texts::general(stock * price))}});
    return db.insert(S::table, values, S::key);
}

} // namespace StockWriting
