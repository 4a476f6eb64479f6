/*
 * Turns a sale typed as texts into a stock update and a sale record. A caller inside a transaction
 * first reads and locks the stock record with readStockForSale or findStockForSale, then hands it
 * to writeSale, which lets computeSale work out the figures. The new running figures are derived
 * from the ones read, so the lock has to hold from that reading until the commit; otherwise two
 * sales could start from the same stock.
 */
#include "store/SaleWriting.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Sql.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

namespace {

// A computed number stored as the program shows it: up to 15 significant digits.
double general(double v) { return Texts::toNumber(Texts::general(v)); }

} // namespace

namespace SaleWriting {

// With price 10, quantity 2, stock 5, sold 3, sold amount 30 and purchase price 6, the sale's
// amount is 20 and its profit 2 * (10 - 6) = 8; the record goes to sold 5, sold amount 50, stock 3
// and stock amount 3 * 6 = 18. A quantity of -1 runs through the same formulas and moves each
// figure the other way: amount -10, profit -4, stock 6.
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
    // Uses the unrounded difference, not the stock quantity rounded just above, so that rounding
    // does not carry over into the amount.
    r.stockAmount = general((s - q) * c);
    r.soldQuantity = general(q + n5);
    r.profit = Texts::roundTwo(q * (p - c));
    return r;
}

// For callers that cannot go on without the record: the empty answer of findStockForSale becomes
// an error with a message for the user.
StockForSale readStockForSale(Database& db, qint64 stockKey) {
    std::optional<StockForSale> found = findStockForSale(db, stockKey);
    if (!found)
        throw AppError(QStringLiteral("要销售的入库记录已不存在（可能已被删除），销售没有保存。"));
    return std::move(*found);
}

std::optional<StockForSale> findStockForSale(Database& db, qint64 stockKey) {
    const auto [sql, values] = stockForSaleStatement(stockKey);
    Statement st = db.prepare(sql);
    st.bind(values);
    if (!st.step())
        return std::nullopt;
    // The column numbers below follow the select list of stockForSaleStatement, so the two must
    // change together. The key is not among the columns and comes from the argument.
    StockForSale r;
    r.key = stockKey;
    r.name = Texts::trimControl(st.text(0));
    r.model = Texts::trimControl(st.text(1));
    r.code = Texts::trimControl(st.text(2));
    r.category = Texts::trimControl(st.text(3));
    r.purchasePrice = st.text(4);
    r.sold = st.text(5);
    r.soldAmount = st.text(6);
    r.stock = st.text(7);
    r.day = st.text(8);
    return r;
}

std::pair<Sql, QVariantList> stockForSaleStatement(qint64 stockKey) {
    namespace S = Schema::Stock;
    // The record stays locked until the sale is committed: another till selling from it waits here and
    // then reads the stock this sale left.
    return {Sql(QStringLiteral("select a,b,c,d,[1],[5],[6],[7],day1 from data where %1=?").arg(sqlName(S::key))) +
                Sql::rowLock(),
            {stockKey}};
}

// The result carries the running figures even when `moveStock` is false, although they are then
// not written. In that case a return of one piece at 10 has a profit of -10, whatever the purchase
// price was.
SaleResult writeSale(Database& db, const SaleInput& input, const StockForSale& stock, bool moveStock) {
    namespace S = Schema::Stock;
    namespace L = Schema::Sale;
    SaleResult r =
        computeSale(input.price, input.quantity, stock.stock, stock.sold, stock.soldAmount, stock.purchasePrice);
    // Damaged goods taken back do not return to the shelf: the whole refund is lost, not only the margin.
    if (!moveStock)
        r.profit = r.amount;
    // These conversions can throw, so they stand before the update is handed over. An empty day is
    // caught separately to give a message that says which of the two dates is lacking.
    const double price = Texts::toNumber(input.price);
    const double quantity = Texts::toNumber(input.quantity);
    const double owed = Texts::toNumber(input.owed);
    if (Texts::trimControl(input.day).isEmpty())
        throw ConversionError(QStringLiteral("销售日期不能为空，请输入销售日期（格式：yyyy-mm-dd）。"));
    const QDate saleDay = Texts::toDate(input.day);
    if (Texts::trimControl(stock.day).isEmpty())
        throw ConversionError(QStringLiteral("这条入库记录没有入库日期，无法销售；请先修改入库记录。"));
    const QDate fromDay = Texts::toDate(stock.day);

    // The record is locked by this transaction (findStockForSale): the update cannot miss it, and goes to
    // the server together with the insert.
    if (moveStock)
        db.executeLater(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where %1=?").arg(sqlName(S::key)),
                        {r.soldQuantity, r.soldAmount, r.stockQuantity, r.stockAmount, stock.key});
    // The item texts come from the stock record, not from the input, and the initials are built
    // from those same texts. A key below 0 is stored as null, as is an empty seller.
    r.saleId = db.insert(L::table,
                         {{L::name, stock.name},
                          {L::model, stock.model},
                          {L::code, stock.code},
                          {L::category, stock.category},
                          {L::customerNumber, Texts::trimControl(input.customerNumber)},
                          {L::purchasePrice, Texts::toNumber(stock.purchasePrice)},
                          {L::price, price},
                          {L::quantity, quantity},
                          {L::amount, r.amount},
                          {L::profit, r.profit},
                          {L::owed, owed},
                          {L::day, saleDay},
                          {L::stockDay, fromDay},
                          {L::nameKey, PinyinInitials(stock.name)},
                          {L::modelKey, PinyinInitials(stock.model)},
                          {L::customer, Texts::trimControl(input.customer)},
                          {L::address, Texts::trimControl(input.address)},
                          {L::contact, Texts::trimControl(input.contact)},
                          {L::customerRemark, Texts::trimControl(input.remark)},
                          {L::stockKey, stock.key >= 0 ? QVariant(stock.key) : QVariant()},
                          {L::seller, input.seller.isEmpty() ? QVariant() : QVariant(input.seller)}},
                         L::id);
    return r;
}

// 5 March 2024 gives 202435001.
QString proposedCustomerNumber(const QDate& today) {
    return QString::number(today.year()) + QString::number(today.month()) + QString::number(today.day()) +
           QStringLiteral("001");
}

} // namespace SaleWriting
