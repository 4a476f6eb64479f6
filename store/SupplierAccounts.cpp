/*
 * Keeps what the shop owes its suppliers. A debt is not stored: it is the value of a supplier's
 * stock records, less the stocktake adjustments, minus the payments. Payments are split into
 * shares per stock record, which tell later payments what is still open. pay() and deletePayment()
 * lock the supplier's records inside their own transaction before changing anything, while
 * payAtStockIn(), settleInFull() and recordReturn() open none. Sums are handled as whole fen and
 * written to the tables as yuan.
 */
#include "store/SupplierAccounts.h"

#include "store/engine/Database.h"
#include "store/engine/Sql.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace SupplierAccounts {

namespace {

namespace P = Schema::SupplierPayment;
namespace I = Schema::SupplierPaymentItem;
namespace R = Schema::SupplierReturn;

// What the stock record `d` counts as bought for: its amount less the stocktakes' adjustments of it.
const QString kValue = QStringLiteral(
    "(coalesce(d.[3], 0) - coalesce((select sum(a.amount) from stock_adjustments a where a.stock = d.rowkey), 0))");

// A supplier's purchases, oldest first (stock-in day, then key; a record without a day before every other).
struct Purchase {
    qint64 key = 0;
    QDate day;
    // In fen; adjustments can bring it to zero or below.
    qint64 value = 0;
};
// Expects `supplier` already trimmed, because only the stored name is trimmed in the query.
std::vector<Purchase> purchasesOf(Database& db, const QString& supplier) {
    Statement st =
        db.prepare(QStringLiteral("select d.rowkey, d.day1, %1 from data d where trim(d.g) = ?").arg(kValue));
    st.bind({supplier});
    std::vector<Purchase> out;
    while (st.step())
        out.push_back({st.integer(0), st.day(1), st.cents(2)});
    // Payments are shared out in this order, so it decides which purchase is paid first. The key
    // settles equal days, which makes the order the same on every run.
    std::sort(out.begin(), out.end(), [](const Purchase& a, const Purchase& b) {
        if (a.day != b.day)
            return !a.day.isValid() || (b.day.isValid() && a.day < b.day);
        return a.key < b.key;
    });
    return out;
}

// What the supplier's payments gave each of her purchases, by the purchase's key.
QHash<qint64, qint64> sharesOf(Database& db, const QString& supplier) {
    Statement st = db.prepare(QStringLiteral("select i.stock, sum(i.amount) from supplier_payment_items i join "
                                             "supplier_payments p on p.id = i.payment where p.supplier = ? "
                                             "group by i.stock"));
    st.bind({supplier});
    QHash<qint64, qint64> out;
    while (st.step())
        out.insert(st.integer(0), st.cents(1));
    return out;
}

// Sums the payments themselves, not their shares. coalesce makes the answer 0 for a supplier never
// paid, and an aggregate without grouping gives exactly one row, so one step is enough.
qint64 paidTo(Database& db, const QString& supplier) {
    Statement st =
        db.prepare(QStringLiteral("select coalesce(sum(amount), 0) from supplier_payments where supplier = ?"));
    st.bind({supplier});
    st.step();
    return st.cents(0);
}

// Her stock records locked, in key order, as every write on her account locks them first.
void lockSupplier(Database& db, const QString& supplier) {
    Statement st =
        db.prepare(Sql(QStringLiteral("select rowkey from data where trim(g) = ? order by rowkey")) + Sql::rowLock());
    st.bind({supplier});
    // The body is empty on purpose: stepping to the end is what reaches each row.
    while (st.step()) {
    }
}

QString yuanText(qint64 fen) { return Texts::general(Money::yuan(fen)); }

// Takes the amount in fen and answers the new payment's id, which its shares need.
qint64 insertPayment(Database& db, const QString& supplier, qint64 amount, const QDate& day, const QString& method,
                     const QString& remark, const QString& user, const QDateTime& now, const QString& kind) {
    return db.insert(P::table,
                     {{P::supplier, supplier},
                      {P::amount, Money::yuan(amount)},
                      {P::day, day},
                      {P::method, method},
                      {P::remark, remark},
                      {P::user, user},
                      {P::time, Texts::dateTime(now)},
                      {P::kind, kind}},
                     P::id);
}

} // namespace

// Negative when more was paid than the purchases now count for, for instance after a stocktake
// lowered a record already paid. It takes no lock, so the figure may be out of date by the time it
// is used; pay() works it out again under its own lock.
qint64 owed(Database& db, const QString& supplier) {
    const QString who = Texts::trimControl(supplier);
    qint64 value = 0;
    for (const Purchase& p : purchasesOf(db, who))
        value += p.value;
    return value - paidTo(db, who);
}

// Refuses bad input before opening the transaction, then locks, works out the debt and gives the
// payment to the oldest open purchases. Say purchases of 100 and 50 yuan, the first with 30
// already paid: the debt is 120, and a payment of 90 puts 70 on the first and 20 on the second. An
// empty `kind` is stored as P::paid.
qint64 pay(Database& db, const PaymentInput& input, const QDateTime& now, const QString& kind) {
    const QString supplier = Texts::trimControl(input.supplier);
    if (supplier.isEmpty())
        throw Refused(Refusal::NoSupplier, QStringLiteral("请先选择供应商。"));
    qint64 amount = 0;
    try {
        // The reader's own error is turned into a Refused, so callers meet one kind of exception
        // for whatever the user typed wrongly.
        amount = Money::typedCents(input.amount, QStringLiteral("付款金额"));
    } catch (const ConversionError& e) {
        throw Refused(Refusal::NotANumber, e.text());
    }
    if (amount <= 0)
        throw Refused(Refusal::NotPositive, QStringLiteral("付款金额必须大于0。"));
    QDate day;
    try {
        day = Texts::toDate(input.day);
    } catch (const ConversionError& e) {
        throw Refused(Refusal::BadDay, e.text());
    }
    {
        // The method has to be one of those in the table at this moment; the name must match
        // exactly, as it is not trimmed.
        Statement known = db.prepare(QStringLiteral("select count(*) from payment_methods where name = ?"));
        known.bind({input.method});
        known.step();
        if (known.integer(0) == 0)
            throw Refused(Refusal::BadMethod, QStringLiteral("请选择付款方式。"));
    }

    Transaction tx(db);
    // The lock comes before the reads below. Read first, two tills could both see the same debt
    // and together pay more than is owed.
    lockSupplier(db, supplier);
    const std::vector<Purchase> purchases = purchasesOf(db, supplier);
    const QHash<qint64, qint64> shares = sharesOf(db, supplier);
    qint64 value = 0;
    for (const Purchase& p : purchases)
        value += p.value;
    const qint64 owing = value - paidTo(db, supplier);
    // Paying the exact debt is allowed. With nothing owed the text says so, and adds the sum
    // overpaid if the debt is below zero.
    if (amount > owing)
        throw Refused(
            Refusal::AboveOwed,
            owing <= 0
                ? QStringLiteral("现在不欠%1的货款%2，没有付款。")
                      .arg(supplier, owing < 0 ? QStringLiteral("（已多付 %1 元）").arg(yuanText(-owing)) : QString())
                : QStringLiteral("付款金额超过应付欠款：现在欠%1 %2 元，付款 %3 元。")
                      .arg(supplier, yuanText(owing), yuanText(amount)));
    const qint64 id = insertPayment(db, supplier, amount, day, input.method, Texts::trimControl(input.remark),
                                    input.user, now, kind.isEmpty() ? P::paid : kind);
    qint64 left = amount;
    for (const Purchase& p : purchases) {
        if (left == 0)
            break;
        // Zero or less when the purchase is fully paid, or when an adjustment has lowered its
        // value below what was paid on it; such a purchase takes nothing.
        const qint64 open = p.value - shares.value(p.key);
        if (open <= 0)
            continue;
        const qint64 taken = std::min(left, open);
        left -= taken;
        db.insert(I::table, {{I::payment, id}, {I::stock, p.key}, {I::amount, Money::yuan(taken)}}, I::id);
    }
    tx.commit();
    return id;
}

// The records that the payment covered count as open again, since their shares go with it. The
// supplier is read first because the lock needs the name.
void deletePayment(Database& db, qint64 payment, const QString& user) {
    if (user != Schema::superAdministrator)
        throw Refused(Refusal::NotAllowed, QStringLiteral("只有超级管理员才能删除付款记录。"));
    Transaction tx(db);
    Statement read = db.prepare(QStringLiteral("select supplier from supplier_payments where id = ?"));
    read.bind({payment});
    if (!read.step())
        throw Refused(Refusal::Gone, QStringLiteral("这笔付款已不存在（可能已被另一台收银机删除）。"));
    const QString supplier = read.text(0);
    // Lets go of the finished read before the lock and the deletes run.
    read = Statement();
    lockSupplier(db, supplier);
    db.execute(QStringLiteral("delete from supplier_payment_items where payment = ?"), {payment});
    // The read above took no lock, so another till may have deleted the payment in between; a
    // count of 0 rows shows that.
    if (db.execute(QStringLiteral("delete from supplier_payments where id = ?"), {payment}) == 0)
        throw Refused(Refusal::Gone, QStringLiteral("这笔付款已不存在（可能已被另一台收银机删除）。"));
    tx.commit();
}

// Pays for records just stocked in, with one payment per supplier. It expects to run inside the
// caller's transaction: the payments, their shares and the closing update are separate writes that
// belong together. With records of 100 yuan from one supplier and 50 from another, and 120 typed,
// the first gets a payment of 100 and the second one of 20, leaving 30 owed.
void payAtStockIn(Database& db, const std::vector<qint64>& stock, const QString& paidNow, const QString& user,
                  const QDateTime& now) {
    struct Record {
        qint64 key;
        QString supplier;
        qint64 value;
        QDate day;
    };
    std::vector<Record> records;
    qint64 total = 0;
    bool withoutSupplier = false;
    for (qint64 key : stock) {
        Statement st = db.prepare(QStringLiteral("select trim(coalesce(g, '')), [3], day1 from data where rowkey = ?"));
        st.bind({key});
        // A key with no record is passed over and adds nothing to the total.
        if (!st.step())
            continue;
        records.push_back({key, st.text(0), st.cents(1), st.day(2)});
        // This is the record's plain amount; adjustments are not taken off as they are in
        // purchasesOf().
        total += records.back().value;
        withoutSupplier = withoutSupplier || records.back().supplier.isEmpty();
    }
    qint64 paid = total;
    // A blank text means the whole amount is paid, while a typed 0 means nothing is and no payment
    // is written.
    if (!Texts::trimControl(paidNow).isEmpty()) {
        try {
            paid = Money::typedCents(paidNow, QStringLiteral("本次付款"));
        } catch (const ConversionError& e) {
            throw Refused(Refusal::NotANumber, e.text());
        }
        if (paid < 0)
            throw Refused(Refusal::NotPositive, QStringLiteral("本次付款不能小于0。"));
        if (paid > total)
            throw Refused(
                Refusal::AboveAmount,
                QStringLiteral("本次付款 %1 元超过了本次进货金额 %2 元。").arg(yuanText(paid), yuanText(total)));
    }
    // A debt is kept under a supplier's name, so a single record without one forces the whole
    // batch to be paid in full.
    if (paid < total && withoutSupplier)
        throw Refused(Refusal::NoSupplier,
                      QStringLiteral("没有填写供货商的进货不能赊账：请填写供货商，或者本次付款填全部金额。"));
    std::map<QString, qint64> payments; // by supplier
    qint64 left = paid;
    // The order of `stock` decides who is paid first when the money does not reach all of them.
    for (const Record& r : records) {
        if (left == 0)
            break;
        // A record without a supplier gets no payment row, though its amount was counted in the
        // total; `left` may therefore stay above 0 at the end.
        if (r.supplier.isEmpty() || r.value <= 0)
            continue;
        const qint64 taken = std::min(left, r.value);
        left -= taken;
        auto found = payments.find(r.supplier);
        // The payment is made with amount 0 at the supplier's first paid record, because the
        // shares need its id before the sum is known. It takes that record's day, or today if the
        // record has none.
        if (found == payments.end())
            found =
                payments
                    .emplace(r.supplier, insertPayment(db, r.supplier, 0, r.day.isValid() ? r.day : now.date(),
                                                       Schema::PaymentMethod::cash, QString(), user, now, P::atStockIn))
                    .first;
        db.insert(I::table, {{I::payment, found->second}, {I::stock, r.key}, {I::amount, Money::yuan(taken)}}, I::id);
    }
    // Each payment holds what its shares hold.
    for (const auto& [supplier, id] : payments)
        db.execute(QStringLiteral("update supplier_payments set amount = (select sum(amount) from "
                                  "supplier_payment_items where payment = ?) where id = ?"),
                   {id, id});
}

// Marks records with a key above `afterKey` as paid in full, writing one payment per supplier and
// day, and answers the number of payments. Two records of 30 and 20 yuan from one supplier on one
// day give one payment of 50 with two shares. The two inserts belong together, so the caller needs
// a transaction around them.
int settleInFull(Database& db, qint64 afterKey, const QString& kind, const QString& remark, const QDateTime& now) {
    Statement last = db.prepare(QStringLiteral("select coalesce(max(id), 0) from supplier_payments"));
    last.step();
    // Remembers the largest payment id so far; the second insert looks above it, so that shares
    // never land on an older payment of the same supplier and day.
    const qint64 before = last.integer(0);
    last = Statement();
    const QDate today = now.date();
    // Picks records that have a supplier, a value above zero and no share at all; a partly paid
    // record is left alone. Both inserts use this condition and it looks at shares, so the
    // payments must be written first: writing them does not change which records match.
    const QString unpaid = QStringLiteral("d.rowkey > ? and trim(d.g) <> '' and %1 > 0 and not exists (select 1 from "
                                          "supplier_payment_items i where i.stock = d.rowkey)")
                               .arg(kValue);
    // The bound values follow the order of the question marks in the text: remark, time and kind,
    // then the day for records without one, then the key. The same `today` is bound in the second
    // insert, or those records would not find their payment.
    const int written = db.execute(
        QStringLiteral("insert into supplier_payments (supplier, amount, day1, method, remark, username, ptime, kind) "
                       "select x.s, sum(x.v), x.dd, '', ?, '', ?, ? from (select trim(d.g) as s, coalesce(d.day1, ?) "
                       "as dd, %1 as v from data d where %2) x group by x.s, x.dd")
            .arg(kValue, unpaid),
        {remark, Texts::dateTime(now), kind, today, afterKey});
    // Each record's share goes to the payment of its supplier and day, found by the index on both.
    db.execute(QStringLiteral("insert into supplier_payment_items (payment, stock, amount) select (select p.id from "
                              "supplier_payments p where p.supplier = x.s and p.day1 = x.dd and p.id > ?), x.k, x.v "
                              "from (select d.rowkey as k, trim(d.g) as s, coalesce(d.day1, ?) as dd, %1 as v from "
                              "data d where %2) x")
                   .arg(kValue, unpaid),
               {before, today, afterKey});
    return written;
}

// Writes the return row alone: 3 pieces at 12.5 are stored as 37.50. What the stock record counts
// for comes from its amount and adjustments, which are not touched here. With no pieces, or a
// negative number, nothing is written.
void recordReturn(Database& db, qint64 stock, double pieces, double price, const QDate& day, const QString& user,
                  const QDateTime& now) {
    if (pieces <= 0)
        return;
    db.insert(R::table,
              {{R::stock, stock},
               {R::quantity, pieces},
               {R::amount, Money::yuan(Money::cents(pieces * price))},
               {R::day, day},
               {R::user, user},
               {R::time, Texts::dateTime(now)}},
              R::id);
}

namespace {

// A supplier's name as stored, trimmed: names that differ only in spaces are one supplier. Empty for none.
QString nameOf(const Statement& st) {
    // The name has to be the first column of the query. A null gives an empty name, which the
    // callers skip.
    return st.kind(0) == Statement::Kind::Null ? QString() : Texts::trimControl(st.text(0));
}

} // namespace

// Here `bought` is still net of adjustments; combined() adds the returns back. Names that differ
// in outer spaces arrive as separate rows and meet in one entry, so the sums are added rather than
// set.
std::map<QString, Totals> purchaseTotals(Database& db) {
    // Each read by the stored name (from an index alone where the engine can), trimmed here.
    std::map<QString, Totals> by;
    // Answers null for a row without a supplier name. The pointer stays good while more names are
    // added, as a std::map does not move its entries.
    auto entry = [&](const Statement& st) -> Totals* {
        const QString name = nameOf(st);
        if (name.isEmpty())
            return nullptr;
        Totals& t = by[name];
        t.supplier = name;
        return &t;
    };
    {
        Statement st = db.prepare(QStringLiteral("select g, sum([3]), max(day1) from data group by g"));
        while (st.step())
            if (Totals* t = entry(st)) {
                t->bought += st.cents(1);
                const QDate last = st.day(2);
                // Several stored spellings may share the entry, so the later day wins and a
                // missing day never replaces a known one.
                if (last.isValid() && (!t->lastPurchase.isValid() || last > t->lastPurchase))
                    t->lastPurchase = last;
            }
    }
    // The few adjusted or returned records, each looked up once by its key.
    {
        // The adjustments are summed per record before the name is looked up. If the stock record
        // is not there the name is null and the row is skipped.
        Statement st = db.prepare(QStringLiteral("select (select d.g from data d where d.rowkey = a.stock) as s, "
                                                 "a.total from (select stock, sum(amount) as total from "
                                                 "stock_adjustments group by stock) a"));
        while (st.step())
            if (Totals* t = entry(st))
                t->bought -= st.cents(1);
    }
    {
        Statement st = db.prepare(QStringLiteral("select (select d.g from data d where d.rowkey = r.stock) as s, "
                                                 "r.total from (select stock, sum(amount) as total from "
                                                 "supplier_returns group by stock) r"));
        while (st.step())
            if (Totals* t = entry(st))
                t->returned += st.cents(1);
    }
    return by;
}

// Folds spellings together as purchaseTotals() does, so that the keys of the two maps match in
// combined().
std::map<QString, PaidSum> paymentTotals(Database& db) {
    std::map<QString, PaidSum> by;
    Statement st =
        db.prepare(QStringLiteral("select supplier, sum(amount), max(day1) from supplier_payments group by supplier"));
    while (st.step()) {
        const QString name = nameOf(st);
        if (name.isEmpty())
            continue;
        PaidSum& p = by[name];
        p.paid += st.cents(1);
        const QDate last = st.day(2);
        if (last.isValid() && (!p.last.isValid() || last > p.last))
            p.last = last;
    }
    return by;
}

// Joins the two maps by trimmed name. Suppliers with purchases come first, by name, then those
// with payments alone, so the result as a whole is not sorted by name.
std::vector<Totals> combined(const std::map<QString, Totals>& purchases, const std::map<QString, PaidSum>& payments) {
    std::vector<Totals> out;
    out.reserve(purchases.size() + payments.size());
    auto add = [&](Totals t, const PaidSum* paid) {
        if (paid) {
            t.paid = paid->paid;
            t.lastPayment = paid->last;
        }
        // What the purchases count for now less what was paid; and what they were bought for before the returns.
        t.owed = t.bought - t.paid;
        t.bought += t.returned;
        out.push_back(std::move(t));
    };
    for (const auto& [name, t] : purchases) {
        const auto paid = payments.find(name);
        add(t, paid == payments.end() ? nullptr : &paid->second);
    }
    for (const auto& [name, paid] : payments)
        if (!purchases.count(name)) {
            // With no purchases to set against it, the amount paid shows as a negative debt.
            Totals t;
            t.supplier = name;
            add(std::move(t), &paid);
        }
    return out;
}

// Purchases and payments are read one after the other with no transaction here, so a caller that
// needs both from one moment has to provide it.
std::vector<Totals> totals(Database& db) { return combined(purchaseTotals(db), paymentTotals(db)); }

// Collects all purchases, returns and payments of the supplier, sorts them, folds what lies before
// `from` into the opening balance and runs the balance over the rest. An invalid `from` or `to`
// leaves that end open; both days themselves are included.
AccountStatement statement(Database& db, const QString& supplier, const QDate& from, const QDate& to) {
    const QString who = Texts::trimControl(supplier);
    std::vector<StatementRow> all;
    {
        // Each purchase as bought: what it counts for now and what went back to her from it.
        Statement st = db.prepare(
            QStringLiteral(
                "select d.day1, d.rowkey, trim(coalesce(d.a, '') || ' ' || coalesce(d.b, '')), d.[2], d.[1], "
                "%1 + coalesce((select sum(r.amount) from supplier_returns r where r.stock = d.rowkey), 0) "
                "from data d where trim(d.g) = ?")
                .arg(kValue));
        st.bind({who});
        while (st.step()) {
            StatementRow r;
            r.day = st.day(0);
            r.kind = StatementRow::Purchase;
            // For purchases and returns this holds the row's own key for now, to settle the order
            // below; it is cleared before the statement is handed out.
            r.payment = st.integer(1);
            r.info = QStringLiteral("%1 × %2 @ %3")
                         .arg(st.text(2), Texts::general(st.number(3)), Texts::general(st.number(4)));
            // The returned amount is added back because each return appears as its own row;
            // without that it would be taken off twice.
            r.bought = st.cents(5);
            all.push_back(std::move(r));
        }
    }
    {
        Statement st = db.prepare(QStringLiteral("select r.day1, r.id, trim(coalesce(d.a, '') || ' ' || "
                                                 "coalesce(d.b, '')), r.quantity, r.amount from supplier_returns r "
                                                 "join data d on d.rowkey = r.stock where trim(d.g) = ?"));
        st.bind({who});
        while (st.step()) {
            StatementRow r;
            r.day = st.day(0);
            r.kind = StatementRow::Return;
            r.payment = st.integer(1);
            r.info = QStringLiteral("%1 退货 %2").arg(st.text(2), Texts::general(st.number(3)));
            r.returned = st.cents(4);
            all.push_back(std::move(r));
        }
    }
    {
        Statement st = db.prepare(
            QStringLiteral("select day1, id, method, remark, kind, amount from supplier_payments where supplier = ?"));
        st.bind({who});
        while (st.step()) {
            StatementRow r;
            r.day = st.day(0);
            r.kind = StatementRow::Payment;
            r.payment = st.integer(1);
            const QString kind = st.text(4);
            // A kind other than the three named shows as an ordinary payment.
            const QString what = kind == P::earlier     ? QStringLiteral("期初已付")
                                 : kind == P::imported  ? QStringLiteral("导入时已付")
                                 : kind == P::atStockIn ? QStringLiteral("入库付款")
                                                        : QStringLiteral("付款");
            // simplified() removes the gaps that an empty method or remark leaves.
            r.info = QStringList{what, st.text(2), st.text(3)}.join(QLatin1Char(' ')).simplified();
            r.paid = st.cents(5);
            all.push_back(std::move(r));
        }
    }
    // Rows without a day come first, then by day; within a day by the order of the kinds' values,
    // then by key.
    std::sort(all.begin(), all.end(), [](const StatementRow& a, const StatementRow& b) {
        if (a.day != b.day)
            return !a.day.isValid() || (b.day.isValid() && a.day < b.day);
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.payment < b.payment;
    });
    AccountStatement out;
    for (StatementRow& r : all) {
        const qint64 change = r.bought - r.returned - r.paid;
        // A row without a day counts as earlier than any `from`. When `from` is open it is listed,
        // at the top.
        const bool before = from.isValid() && (!r.day.isValid() || r.day < from);
        const bool after = to.isValid() && r.day.isValid() && r.day > to;
        if (before) {
            out.opening += change;
            continue;
        }
        // Later rows are left out of the closing balance too, so it is the balance at the end of
        // `to`, not today's debt.
        if (after)
            continue;
        out.rows.push_back(std::move(r));
    }
    // From an opening of 50 yuan, a purchase of 100, a return of 20 and a payment of 80 give
    // balances of 150, 130 and 50. With no rows the closing equals the opening.
    qint64 balance = out.opening;
    for (StatementRow& r : out.rows) {
        balance += r.bought - r.returned - r.paid;
        r.balance = balance;
        // Only a payment row keeps its id, so a caller can tell from a non-zero value that there
        // is a payment behind it.
        if (r.kind != StatementRow::Payment)
            r.payment = 0;
    }
    out.closing = balance;
    return out;
}

} // namespace SupplierAccounts
