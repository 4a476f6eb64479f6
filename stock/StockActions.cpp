#include "stock/StockActions.h"

#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Pinyin.h"
#include "store/Schema.h"
#include "store/Texts.h"
#include "store/Transaction.h"

#include <algorithm>

namespace {

// The columns both writes share, read and checked before anything is written.
FieldValues commonValues(const StockEntry& e) {
    namespace S = Schema::Stock;
    const QString name = Texts::trimControl(e.name);
    const QString model = Texts::trimControl(e.model);
    return {
        {S::name, name},
        {S::model, model},
        {S::code, Texts::trimControl(e.code)},
        {S::category, Texts::trimControl(e.category)},
        {S::price, Texts::toNumber(e.price)},
        {S::quantity, Texts::toNumber(e.quantity)},
        {S::amount, Texts::toNumber(e.amount)},
        {S::salePrice, Texts::toNumber(e.salePrice)},
        {S::remark, Texts::trimControl(e.remark)},
        {S::day, Texts::toDate(e.day)},
        {S::supplier, Texts::trimControl(e.supplier)},
        {S::nameKey, PinyinInitials(name)},
        {S::modelKey, PinyinInitials(model)},
    };
}

} // namespace

namespace StockActions {

void addStock(DataModule& data, const StockEntry& entry) {
    namespace S = Schema::Stock;
    FieldValues values = commonValues(entry);
    const QVariant amount =
        std::find_if(values.begin(), values.end(), [](const auto& v) { return v.first == S::amount; })->second;
    values.insert(values.end(), {{S::soldQuantity, Texts::toNumber(entry.soldQuantity)},
                                 {S::soldAmount, Texts::toNumber(entry.soldAmount)},
                                 {S::stockQuantity, Texts::toNumber(entry.stockQuantity)},
                                 {S::stockAmount, amount}});
    Dataset& append = data.stockAppend();
    if (!append.isOpen())
        append.open();
    Transaction tx(data.database());
    append.append(values);
    tx.commit();
}

void changeStock(DataModule& data, qint64 key, const StockEntry& entry) {
    namespace S = Schema::Stock;
    FieldValues values = commonValues(entry);
    values.insert(values.end(), {{S::soldQuantity, Texts::toNumber(entry.soldQuantity)},
                                 {S::soldAmount, Texts::toNumber(entry.soldAmount)},
                                 {S::stockQuantity, Texts::toNumber(entry.stockQuantity)},
                                 {S::stockAmount, Texts::toNumber(entry.stockAmount)}});
    QStringList sets;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        sets << sqlName(column) + QStringLiteral("=?");
        bound << value;
    }
    bound << key;
    Transaction tx(data.database());
    const int changed = data.database().execute(
        QStringLiteral("update data set %1 where %2=?").arg(sets.join(QLatin1Char(',')), sqlName(S::key)), bound);
    if (changed != 1)
        throw AppError(QStringLiteral("要修改的入库记录已不存在（可能已被删除），修改没有保存。"));
    tx.commit();
}

void deleteCurrent(DataModule& data) { data.stockList().deleteCurrent(); }

} // namespace StockActions
