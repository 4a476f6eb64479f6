#include "sales/SaleActions.h"

#include "store/CustomerAccounts.h"
#include "store/Tickets.h"

#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <optional>

namespace {

// A computed number stored as the program shows it: up to 15 significant digits.
double general(double v) { return Texts::toNumber(Texts::general(v)); }

QString refusalText(SaleRefusal reason) {
    switch (reason) {
    case SaleRefusal::MissingPrice:
        return QStringLiteral("实际销售价必须输入！");
    case SaleRefusal::MissingQuantity:
        return QStringLiteral("销售数量必须输入！");
    case SaleRefusal::ZeroQuantity:
        return QStringLiteral("销售数量不能为0");
    case SaleRefusal::NegativeQuantity:
        return QStringLiteral("销售数量不能小于0");
    case SaleRefusal::BadArrears:
        return QStringLiteral("欠款金额不对。");
    case SaleRefusal::NotEnoughStock:
        break;
    }
    return QStringLiteral("库存不足");
}

// The customer (name and contact as stored) of a sale, read before its locks are taken; SaleGone with
// `gone` when it is no longer there (the ledger drops it from the feed as the transaction ends).
std::pair<QString, QString> customerOfSale(Database& db, qint64 saleId, const QString& gone) {
    Statement st = db.prepare(QStringLiteral("select g,i from data1 where ID=?"));
    st.bind({saleId});
    if (!st.step())
        throw SaleGone(gone);
    return {st.text(0), st.text(1)};
}

} // namespace

SaleRefused::SaleRefused(SaleRefusal reason, QString stock, QString text)
    : AppError(text.isEmpty() ? refusalText(reason) : std::move(text)), m_reason(reason), m_stock(std::move(stock)) {}

namespace SaleActions {

SaleResult recordSale(DataModule& data, const SaleInput& input) {
    if (Texts::trimControl(input.price).isEmpty())
        throw SaleRefused(SaleRefusal::MissingPrice, {});
    if (Texts::trimControl(input.quantity).isEmpty())
        throw SaleRefused(SaleRefusal::MissingQuantity, {});
    const double price = Money::typedPrice(input.price, QStringLiteral("实际销售价"));
    const double typedQuantity = Money::typedQuantity(input.quantity, QStringLiteral("销售数量"));
    const qint64 owed = Money::typedCents(input.owed, QStringLiteral("欠款金额"));
    const double amount = general(price * typedQuantity);
    if (owed < 0)
        throw SaleRefused(SaleRefusal::BadArrears, {}, QStringLiteral("欠款金额不能小于0。"));
    if (typedQuantity > 0 && owed > Money::cents(amount))
        throw SaleRefused(SaleRefusal::BadArrears, {},
                          QStringLiteral("欠款金额 %1 超过了销售金额 %2。")
                              .arg(Texts::general(Money::yuan(owed)), Texts::general(amount)));
    Database& db = data.database();
    Transaction tx(db);
    const SaleWriting::StockForSale stock = SaleWriting::readStockForSale(db, input.stockKey);

    // The stock as stored now decides, so that two running copies selling from one record both count.
    const double quantity = Texts::toNumber(input.quantity);
    const double stored = Texts::toNumber(stock.stock);
    if (quantity == 0)
        throw SaleRefused(SaleRefusal::ZeroQuantity, Texts::general(stored));
    if (quantity < 0)
        throw SaleRefused(SaleRefusal::NegativeQuantity, Texts::general(stored));
    if (quantity > stored)
        throw SaleRefused(SaleRefusal::NotEnoughStock, Texts::general(stored));
    const SaleResult r = SaleWriting::writeSale(db, input, stock);
    if (owed > 0)
        CustomerAccounts::settleCredit(db, input.customer, input.contact); // a credit she has pays it
    tx.commit(); // the lists learn of the sale from the change feed
    return r;
}

} // namespace SaleActions

SaleChangedElsewhere::SaleChangedElsewhere(std::vector<SaleClash> clashes)
    : AppError([&] {
          QStringList lines;
          for (const SaleClash& c : clashes)
              lines << QStringLiteral("%1：另一台收银机改为“%2”，您改为“%3”").arg(c.title, c.theirs, c.mine);
          return QStringLiteral("您打开这条销售记录以后，另一台收银机也修改了它：\n") + lines.join(QLatin1Char('\n'));
      }()),
      m_clashes(std::move(clashes)) {}

namespace SaleActions {

void modifySale(DataModule& data, qint64 saleId, const SaleEdit& read, const SaleEdit& edit, bool overwrite) {
    struct Field {
        QString SaleEdit::*member;
        const char* column;
        const char* title;
    };
    static const Field fields[] = {
        {&SaleEdit::owed, "[6]", "欠款金额"},   {&SaleEdit::customerNumber, "z", "客户编号"},
        {&SaleEdit::customer, "g", "客户名称"}, {&SaleEdit::address, "h", "地址"},
        {&SaleEdit::contact, "i", "联系方式"},  {&SaleEdit::remark, "j", "备注"},
    };
    // Arrears compare as money, the other fields as trimmed texts.
    auto same = [](QString SaleEdit::*member, const QString& a, const QString& b) {
        const QString x = Texts::trimControl(a), y = Texts::trimControl(b);
        if (member != &SaleEdit::owed || x == y)
            return x == y;
        try {
            return Money::typedCents(x, {}) == Money::typedCents(y, {});
        } catch (const ConversionError&) {
            return false;
        }
    };
    // The arrears are read as money when the user changed them; left as they were, they stay as stored.
    qint64 typedOwed = 0;
    if (!same(&SaleEdit::owed, read.owed, edit.owed)) {
        typedOwed = Money::typedCents(edit.owed, QStringLiteral("欠款金额"));
        if (typedOwed < 0)
            throw AppError(QStringLiteral("欠款金额不能小于0。"));
    }
    Database& db = data.database();
    Transaction tx(db);
    const QString gone = QStringLiteral("这条销售记录已不存在（可能已被另一台收银机删除），修改没有保存。");
    // The customer's owing sales locked first, as every account write does (see CustomerAccounts::lockAccount).
    const auto [account, accountContact] = customerOfSale(db, saleId, gone);
    CustomerAccounts::lockAccount(db, account, accountContact);
    // The sale as stored now, locked until the correction is in.
    Statement st = db.prepare(Sql(QStringLiteral("select [6],z,g,h,i,j,[4] from data1 where ID=?")) + Sql::rowLock());
    st.bind({saleId});
    if (!st.step())
        throw SaleGone(gone);
    SaleEdit stored;
    for (int i = 0; i < 6; ++i)
        stored.*fields[i].member =
            i == 0 && st.kind(0) != Statement::Kind::Null ? Texts::general(st.number(0)) : st.text(i);
    const double amount = st.kind(6) == Statement::Kind::Null ? 0 : st.number(6);
    st = Statement();
    QStringList sets;
    QVariantList values;
    std::vector<SaleClash> clashes;
    bool owedWritten = false;
    for (const Field& f : fields) {
        if (same(f.member, read.*f.member, edit.*f.member))
            continue; // the user left it: whatever is stored stays
        if (!same(f.member, read.*f.member, stored.*f.member) && !same(f.member, stored.*f.member, edit.*f.member))
            clashes.push_back({QString::fromUtf8(f.title), stored.*f.member, Texts::trimControl(edit.*f.member)});
        sets << QLatin1String(f.column) + QStringLiteral("=?");
        if (f.member == &SaleEdit::owed) {
            values << Money::yuan(typedOwed);
            owedWritten = true;
        } else {
            values << Texts::trimControl(edit.*f.member);
        }
    }
    if (!clashes.empty() && !overwrite)
        throw SaleChangedElsewhere(std::move(clashes));
    // Whether the user moves the sale to another customer: a name or contact she changed to another one.
    auto moved = [&](QString SaleEdit::*member) {
        return !same(member, read.*member, edit.*member) && !same(member, stored.*member, edit.*member);
    };
    const bool otherCustomer = moved(&SaleEdit::customer) || moved(&SaleEdit::contact);
    if (otherCustomer && !CustomerAccounts::sharesOfSale(db, saleId).empty())
        throw AppError(QStringLiteral("这笔销售已经收到过收款，不能改为另一位客户（或另一个联系方式）。"
                                      "请先删除冲抵它的收款，再修改。"));
    if (owedWritten) {
        // What payments settled of the sale stays settled: with the new arrears it must fit in the sale.
        Statement settled =
            db.prepare(QStringLiteral("select coalesce(sum(amount),0) from payment_items where sale=?"));
        settled.bind({saleId});
        settled.step();
        const qint64 paid = Money::cents(settled.number(0));
        settled = Statement();
        if (typedOwed + paid > Money::cents(amount))
            throw AppError(paid > 0
                               ? QStringLiteral("欠款金额 %1 太多了：这笔销售金额 %2，已经收款 %3，最多还能欠 %4。")
                                     .arg(Texts::general(Money::yuan(typedOwed)), Texts::general(amount),
                                          Texts::general(Money::yuan(paid)),
                                          Texts::general(Money::yuan(std::max<qint64>(0, Money::cents(amount) - paid))))
                               : QStringLiteral("欠款金额 %1 超过了销售金额 %2。")
                                     .arg(Texts::general(Money::yuan(typedOwed)), Texts::general(amount)));
    }
    if (!sets.isEmpty()) {
        values << saleId;
        db.execute(QStringLiteral("update data1 set %1 where ID=?").arg(sets.join(QLatin1Char(','))), values);
    }
    if (owedWritten && typedOwed > 0) {
        // New arrears are paid from a credit she has.
        const bool mine = !same(&SaleEdit::customer, read.customer, edit.customer);
        const bool myContact = !same(&SaleEdit::contact, read.contact, edit.contact);
        CustomerAccounts::settleCredit(db, mine ? edit.customer : stored.customer,
                                       myContact ? edit.contact : stored.contact);
    }
    tx.commit();
}

// Works in two ways: by the key stored with the sale, or, for a sale that has none, by comparing
// the item, day and price. It only reads, and deleteSale calls it inside its own transaction.
qint64 stockRecordOfSale(Database& db, qint64 saleId) {
    namespace S = Schema::Stock;
    namespace L = Schema::Sale;
    Statement sale =
        db.prepare(QStringLiteral("select a,b,c,d,[1],day2,%1 from data1 where ID=?").arg(sqlName(L::stockKey)));
    sale.bind({saleId});
    if (!sale.step())
        return -1;
    // A recorded key settles the matter: if that stock record is gone the answer is -1, and no
    // similar record is searched for, so goods never return to a different purchase.
    if (sale.kind(6) != Statement::Kind::Null) {
        const qint64 key = sale.integer(6);
        Statement st = db.prepare(QStringLiteral("select 1 from data where %1=?").arg(sqlName(S::key)));
        st.bind({key});
        return st.step() ? key : -1;
    }
    QStringList item;
    for (int i = 0; i < 4; ++i)
        item << Texts::trimControl(sale.text(i)); // a null reads as empty
    const bool hasPrice = sale.kind(4) != Statement::Kind::Null;
    const double price = sale.number(4);
    const bool hasDay = sale.kind(5) != Statement::Kind::Null;
    const QString day = sale.text(5);
    // Releases the sale's query before the next one is prepared; everything needed from its row
    // has been copied above.
    sale = Statement();

    // The purchases of that day, compared here with the program's own trimming.
    Statement st =
        db.prepare(QStringLiteral("select %1,a,b,c,d,[1] from data where %2 order by %1")
                       .arg(sqlName(S::key), hasDay ? QStringLiteral("day1=?") : QStringLiteral("day1 is null")));
    // In SQL a comparison with null is never true, so a sale without a day needs the "is null"
    // form, which has no parameter to bind.
    st.bind(hasDay ? QVariantList{day} : QVariantList{});
    qint64 found = -1;
    while (st.step()) {
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = Texts::trimControl(st.text(i + 1)) == item[i];
        if (!same)
            continue;
        // Rows come in key order, so the first one with the sale's purchase price is also the
        // lowest such key and ends the search. If keys 4, 7 and 9 fit the item with prices 9, 8
        // and 8, a sale bought at 8 finds 7.
        if (hasPrice && st.kind(5) != Statement::Kind::Null && st.number(5) == price)
            return st.integer(0);
        // Remembers the lowest fitting key in case no price matches: in the same example a
        // purchase price of 10, or none, gives 4.
        if (found < 0)
            found = st.integer(0);
    }
    return found;
}

SaleDeletion deleteSale(DataModule& data, qint64 saleId, WithoutStockRecord withoutStock) {
    namespace S = Schema::Stock;
    Database& db = data.database();
    std::optional<Transaction> tx(std::in_place, db);
    const QString gone = QStringLiteral("这条销售记录已不存在（可能已被另一台收银机删除）。");
    // The locks in the order every account write takes them: the stock record, the customer's owing sales,
    // then the sale itself.
    const auto [customer, contact] = customerOfSale(db, saleId, gone);
    qint64 stockKey = stockRecordOfSale(db, saleId);
    if (stockKey >= 0) {
        Statement lock =
            db.prepare(Sql(QStringLiteral("select 1 from data where %1=?").arg(sqlName(S::key))) + Sql::rowLock());
        lock.bind({stockKey});
        lock.step();
    }
    CustomerAccounts::lockAccount(db, customer, contact);
    // Locked, so that two tills deleting the same sale give its goods back once.
    Statement st = db.prepare(Sql("select [3],[4],[1] from data1 where ID=?") + Sql::rowLock());
    st.bind({saleId});
    if (!st.step()) {
        // Another running copy deleted it: the ledger drops it from the feed as the transaction ends.
        throw SaleGone(gone);
    }
    // Read as numbers only when a stock record takes them back.
    const QString quantityText = st.text(0), amountText = st.text(1), purchasePriceText = st.text(2);
    st = Statement();
    if (const std::vector<qint64> returns = Tickets::returnsOf(db, saleId); !returns.empty()) {
        QStringList named;
        for (qint64 id : returns) {
            Statement r = db.prepare(QStringLiteral("select day1, [3], [4] from data1 where ID=?"));
            r.bind({id});
            if (r.step())
                named << QStringLiteral("%1 退货 %2，金额 %3")
                             .arg(r.text(0).left(10), Texts::general(-r.number(1)), Texts::general(r.number(2)));
        }
        throw SaleHasReturns(QStringLiteral("这笔销售已经有退货：\n%1\n请先删除这些退货记录，再删除这笔销售。")
                                 .arg(named.join(QLatin1Char('\n'))));
    }
    Statement cancel = db.prepare(QStringLiteral("select t.cancelled from ticket_lines l join tickets t on "
                                                 "t.id=l.ticket where l.sale=? and l.returns is not null"));
    cancel.bind({saleId});
    if (cancel.step() && cancel.number(0) > 0)
        throw SaleHasReturns(QStringLiteral("这笔退货冲抵了原销售的欠款 %1 元，删除它会让客户的账目对不上，不能删除。")
                                 .arg(Texts::general(cancel.number(0))));
    cancel = Statement();
    const bool damaged = Tickets::isDamagedReturn(db, saleId);

    stockKey = stockRecordOfSale(db, saleId); // as it is now that the sale is locked
    if (damaged) {
        // Damaged goods never went back to stock: deleting their return takes nothing from it.
        db.execute(QStringLiteral("delete from data1 where ID=?"), {saleId});
        db.execute(QStringLiteral("delete from ticket_lines where sale=?"), {saleId});
        tx->commit();
        return SaleDeletion::GaveBack;
    }
    if (stockKey < 0 && withoutStock == WithoutStockRecord::Keep)
        return SaleDeletion::NoStockRecord;
    if (stockKey >= 0) {
        Statement figures = db.prepare(
            Sql(QStringLiteral("select [5],[6],[7],[8] from data where %1=?").arg(sqlName(S::key))) + Sql::rowLock());
        figures.bind({stockKey});
        figures.step();
        // A figure left empty (an imported record never sold from) names the record and what to fill in.
        const char* titles[] = {"销售数量", "销售金额", "库存数量", "库存金额"};
        double values[4] = {};
        for (int i = 0; i < 4; ++i)
            if (figures.kind(i) == Statement::Kind::Null || figures.text(i).trimmed().isEmpty()) {
                figures = Statement();
                Statement item =
                    db.prepare(QStringLiteral("select a,b,c,day1 from data where %1=?").arg(sqlName(S::key)));
                item.bind({stockKey});
                item.step();
                throw ConversionError(
                    QStringLiteral(
                        "这条销售记录对应的入库记录（商品名称：%1，规格型号：%2，商品编码：%3，入库日期：%4）"
                        "的%5是空的，货品无法退回库存。请先在“修 改(退货)”中填好这条入库记录的数字，"
                        "再删除这条销售记录。")
                        .arg(item.text(0), item.text(1), item.text(2), item.text(3), QString::fromUtf8(titles[i])));
            } else {
                values[i] = Texts::toNumber(figures.text(i));
            }
        const double sold = values[0], soldAmount = values[1], left = values[2], leftAmount = values[3];
        figures = Statement();
        const double quantity = Texts::toNumber(quantityText);
        const double amount = Texts::toNumber(amountText);
        const double purchasePrice = Texts::toNumber(purchasePriceText);
        db.execute(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where %1=?").arg(sqlName(S::key)),
                   {general(sold - quantity), general(soldAmount - amount), general(left + quantity),
                    general(leftAmount + quantity * purchasePrice), stockKey});
    }
    db.execute(QStringLiteral("delete from data1 where ID=?"), {saleId});
    db.execute(QStringLiteral("delete from ticket_lines where sale=?"), {saleId});
    // What payments settled of it stays with the customer as credit, which settles her other arrears.
    if (db.execute(QStringLiteral("delete from payment_items where sale=?"), {saleId}) > 0)
        CustomerAccounts::settleCredit(db, customer, contact);
    tx->commit();
    return stockKey >= 0 ? SaleDeletion::GaveBack : SaleDeletion::DeletedWithoutGivingBack;
}

} // namespace SaleActions
