#include "sales/SaleActions.h"

#include "store/DataModule.h"
#include "store/Pinyin.h"
#include "store/Schema.h"
#include "store/Texts.h"
#include "store/Transaction.h"

namespace {

// A computed number stored as the program shows it: up to 15 significant digits.
double general(double v) { return Texts::toNumber(Texts::general(v)); }

} // namespace

namespace SaleActions {

SaleResult computeSale(const QString& price, const QString& quantity, const QString& stock, const QString& sold,
                       const QString& soldAmount, const QString& purchasePrice) {
    const double p = Texts::toNumber(price);
    const double q = Texts::toNumber(quantity);
    const double s = Texts::toNumber(stock);
    const double n5 = Texts::toNumber(sold);
    const double n6 = Texts::toNumber(soldAmount);
    const double c = Texts::toNumber(purchasePrice);
    SaleResult r;
    r.amount = general(p * q);
    r.soldAmount = general(p * q + n6);
    r.stockQuantity = Texts::roundTwo(s - q);
    r.stockAmount = general((s - q) * c);
    r.soldQuantity = general(q + n5);
    r.profit = Texts::roundTwo(q * (p - c));
    return r;
}

SaleResult recordSale(DataModule& data, const SaleInput& input) {
    namespace S = Schema::Stock;
    namespace L = Schema::Sale;
    Database& db = data.database();
    const Database::ChangeStamp before = db.changeStamp();
    Transaction tx(db);

    Statement st =
        db.prepare(QStringLiteral("select a,b,c,d,[1],[5],[6],[7],day1 from data where %1=?").arg(sqlName(S::key)));
    st.bind({input.stockKey});
    if (!st.step())
        throw AppError(QStringLiteral("要销售的入库记录已不存在（可能已被删除），销售没有保存。"));
    const QString name = Texts::trimControl(st.text(0)), model = Texts::trimControl(st.text(1));
    const QString code = Texts::trimControl(st.text(2)), category = Texts::trimControl(st.text(3));
    const QString purchasePrice = st.text(4), sold = st.text(5), soldAmount = st.text(6), stock = st.text(7);
    const QString stockDay = st.text(8);
    st = Statement();

    // The stock as stored now decides, so that two running copies selling from one record both count.
    const double quantity = Texts::toNumber(input.quantity);
    const double stored = Texts::toNumber(stock);
    if (quantity == 0)
        throw SaleRefused(QStringLiteral("销售数量不能为0"), Texts::general(stored));
    if (quantity > stored)
        throw SaleRefused(QStringLiteral("库存不足"), Texts::general(stored));
    SaleResult r = computeSale(input.price, input.quantity, stock, sold, soldAmount, purchasePrice);
    const double price = Texts::toNumber(input.price);
    const double owed = Texts::toNumber(input.owed);
    if (Texts::trimControl(input.day).isEmpty())
        throw ConversionError(QStringLiteral("销售日期不能为空，请输入销售日期（格式：yyyy-mm-dd）。"));
    const QDate saleDay = Texts::toDate(input.day);
    if (Texts::trimControl(stockDay).isEmpty())
        throw ConversionError(QStringLiteral("这条入库记录没有入库日期，无法销售；请先修改入库记录。"));
    const QDate fromDay = Texts::toDate(stockDay);

    db.execute(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where %1=?").arg(sqlName(S::key)),
               {r.soldQuantity, r.soldAmount, r.stockQuantity, r.stockAmount, input.stockKey});
    Dataset& append = data.saleAppend();
    if (!append.isOpen())
        append.open();
    append.append({{L::name, name},
                   {L::model, model},
                   {L::code, code},
                   {L::category, category},
                   {L::customerNumber, Texts::trimControl(input.customerNumber)},
                   {L::purchasePrice, Texts::toNumber(purchasePrice)},
                   {L::price, price},
                   {L::quantity, quantity},
                   {L::amount, r.amount},
                   {L::profit, r.profit},
                   {L::owed, owed},
                   {L::day, saleDay},
                   {L::stockDay, fromDay},
                   {L::nameKey, PinyinInitials(name)},
                   {L::modelKey, PinyinInitials(model)},
                   {L::customer, Texts::trimControl(input.customer)},
                   {L::address, Texts::trimControl(input.address)},
                   {L::contact, Texts::trimControl(input.contact)},
                   {L::customerRemark, Texts::trimControl(input.remark)}});
    r.saleId = qint64(append.number(L::id));
    tx.commit();
    // The lists this program keeps learn of the sale without reading everything again.
    data.noteOwnSale(before, input.stockKey, r.saleId);
    return r;
}

} // namespace SaleActions

namespace SaleActions {

void modifySale(DataModule& data, qint64 saleId, const SaleEdit& edit) {
    namespace L = Schema::Sale;
    const double owed = Texts::toNumber(edit.owed);
    Transaction tx(data.database());
    data.database().execute(QStringLiteral("update data1 set [6]=?,z=?,g=?,h=?,i=?,j=? where ID=?"),
                            {owed, Texts::trimControl(edit.customerNumber), Texts::trimControl(edit.customer),
                             Texts::trimControl(edit.address), Texts::trimControl(edit.contact),
                             Texts::trimControl(edit.remark), saleId});
    tx.commit();
    data.salesList().rereadRow(saleId);
}

bool deleteSale(DataModule& data, qint64 saleId) {
    Database& db = data.database();
    const Database::ChangeStamp before = db.changeStamp();
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("select a,b,c,d,[3],[4],[1],day2 from data1 where ID=?"));
    st.bind({saleId});
    if (!st.step())
        throw AppError(QStringLiteral("这条销售记录已不存在（可能已被删除）。"));
    QVariantList lookup;
    for (int i = 0; i < 4; ++i)
        lookup << Texts::trimControl(st.text(i));
    // Read as numbers only when a stock record takes them back.
    const QString quantityText = st.text(4), amountText = st.text(5), purchasePriceText = st.text(6);
    lookup << st.text(7);
    st = Statement();

    Dataset& stock = data.stockList();
    stock.setSql(QStringLiteral("select * from data where a=? and b=? and c=? and d=? and day1=?"), lookup);
    stock.open();
    bool corrected = false;
    if (stock.rowCount() > 0 && !stock.isNull(Schema::Stock::soldQuantity) &&
        !stock.isNull(Schema::Stock::stockQuantity)) {
        namespace S = Schema::Stock;
        const double quantity = Texts::toNumber(quantityText);
        const double amount = Texts::toNumber(amountText);
        const double purchasePrice = Texts::toNumber(purchasePriceText);
        const double sold = Texts::toNumber(stock.text(S::soldQuantity));
        const double soldAmount = Texts::toNumber(stock.text(S::soldAmount));
        const double left = Texts::toNumber(stock.text(S::stockQuantity));
        const double leftAmount = Texts::toNumber(stock.text(S::stockAmount));
        stock.updateCurrent({{S::soldQuantity, general(sold - quantity)},
                             {S::soldAmount, general(soldAmount - amount)},
                             {S::stockQuantity, general(left + quantity)},
                             {S::stockAmount, general(leftAmount + quantity * purchasePrice)}});
        corrected = true;
    }
    db.execute(QStringLiteral("delete from data1 where ID=?"), {saleId});
    tx.commit();
    data.noteOwnSaleDeletion(before, saleId);
    return corrected;
}

} // namespace SaleActions
