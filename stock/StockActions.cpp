#include "stock/StockActions.h"

#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Pinyin.h"
#include "store/Schema.h"
#include "store/Texts.h"
#include "store/Transaction.h"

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

StockFigures figures(double price, double quantity, double sold) {
    const double stock = quantity - sold;
    return {Texts::toNumber(Texts::general(price * quantity)), Texts::toNumber(Texts::general(stock)),
            Texts::toNumber(Texts::general(stock * price))};
}

void addStock(DataModule& data, const StockEntry& entry) {
    namespace S = Schema::Stock;
    FieldValues values = commonValues(entry);
    const StockFigures f = figures(Texts::toNumber(entry.price), Texts::toNumber(entry.quantity), 0);
    values.insert(values.end(), {{S::amount, f.amount},
                                 {S::soldQuantity, 0.0},
                                 {S::soldAmount, 0.0},
                                 {S::stockQuantity, f.stockQuantity},
                                 {S::stockAmount, f.stockAmount}});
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
    const double price = Texts::toNumber(entry.price), quantity = Texts::toNumber(entry.quantity);
    Database& db = data.database();
    Transaction tx(db);
    // Locked until the change is committed, so a sale from another till cannot slip in between.
    Statement st = db.prepare(QStringLiteral("select [5] from data where %1=? for update").arg(sqlName(S::key)));
    st.bind({key});
    if (!st.step())
        throw AppError(QStringLiteral("要修改的入库记录已不存在（可能已被删除），修改没有保存。"));
    const double sold = Texts::toNumber(st.text(0));
    st = Statement();
    const StockFigures f = figures(price, quantity, sold);
    values.insert(values.end(),
                  {{S::amount, f.amount}, {S::stockQuantity, f.stockQuantity}, {S::stockAmount, f.stockAmount}});
    QStringList sets;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        sets << sqlName(column) + QStringLiteral("=?");
        bound << value;
    }
    bound << key;
    db.execute(QStringLiteral("update data set %1 where %2=?").arg(sets.join(QLatin1Char(',')), sqlName(S::key)),
               bound);
    tx.commit();
}

void deleteCurrent(DataModule& data) {
    Transaction tx(data.database());
    data.stockList().deleteCurrent();
    tx.commit();
}

} // namespace StockActions
