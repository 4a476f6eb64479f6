// Suppliers' accounts on a shop of 300 suppliers: the suppliers' window opened, a payment settling 50
// purchases with the window open and up to date, a statement of 1,000 purchases; on the file and the server.
#include "Bench.h"

#include "program/Shop.h"
#include "store/SupplierAccounts.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"
#include "suppliers/SupplierWindow.h"

#include <QApplication>

namespace {

// Set by spreadSuppliers on the 1,000 records with the lowest keys; the statement rows read this
// supplier.
const QString kStatementSupplier = QStringLiteral("对账基准");
// Gets purchases only from buyOnCredit, so once a payment has settled everything, the next 50
// copies are all that is owed.
const QString kPaidSupplier = QStringLiteral("付款基准");

// The shop's 20 suppliers become 300 (each name in 15 branches), 1,000 records go to one supplier of their own,
// and every record counts as paid as an upgrade leaves it.
void spreadSuppliers(Database& db) {
    Transaction tx(db);
    // A record of supplier X with key 31 moves to "X-1", as 31 % 15 is 1. Trimming comes first so
    // that names differing only in outer spaces end in the same branch.
    db.execute(Sql("update [data] set [g] = trim([g]) || '-' || ([rowkey] % 15)"));
    // After the branches are made: done before them, these records would get a branch ending too
    // and no longer match the plain name the statement asks for.
    db.execute(Sql("update [data] set [g] = ? where [rowkey] in (select [rowkey] from [data] order by [rowkey] "
                   "limit 1000)"),
               {kStatementSupplier});
    // The shares go before the payments whose ids they carry.
    db.execute(Sql("delete from [supplier_payment_items]"));
    db.execute(Sql("delete from [supplier_payments]"));
    // Last of the steps, so that the settlement sees the new supplier names and its own payments
    // are not wiped by the deletes above.
    SupplierAccounts::settleInFull(db, 0, Schema::SupplierPayment::earlier, QStringLiteral("基准"),
                                   QDateTime::currentDateTime());
    tx.commit();
}

// 50 purchases on credit from one supplier, the oldest records copied.
void buyOnCredit(Database& db) {
    Transaction tx(db);
    // Only the supplier and the sold state differ from the copied record: [5] and [6] start at 0,
    // and [7] and [8] take the bought [2] and [3], so nothing of the copy is sold yet. The key is
    // left out of the column list, and no payment is written, which is what leaves the purchases
    // owed.
    db.execute(Sql("insert into [data] ([a],[b],[c],[d],[e],[f],[g],[z],[1],[2],[3],[4],[5],[6],[7],[8],[day1]) "
                   "select [a],[b],[c],[d],[e],[f],?,[z],[1],[2],[3],[4],0,0,[2],[3],[day1] from [data] where "
                   "[rowkey] in (select [rowkey] from [data] order by [rowkey] limit 50)"),
               {kPaidSupplier});
    tx.commit();
}

// The amount is read from the database at the moment of the call and turned into the text a
// payment input takes. Callers build this inside the timed function, so the reading of the debt is
// part of their measured time.
SupplierAccounts::PaymentInput allOwed(Database& db) {
    return {kPaidSupplier,
            Texts::general(Money::yuan(SupplierAccounts::owed(db, kPaidSupplier))),
            QStringLiteral("2026-12-31"),
            QStringLiteral("转账"),
            QString(),
            Schema::superAdministrator};
}

// The raw statements of that payment: the supplier's records locked and read, her shares and payments summed,
// the payment and its 50 shares written.
void rawPayment(Database& db) {
    Transaction tx(db);
    Statement lock =
        db.prepare(Sql("select [rowkey] from [data] where trim([g]) = ? order by [rowkey]") + Sql::rowLock());
    lock.bind({kPaidSupplier});
    // Stepped to the end so that every record of the supplier is fetched, not just the first.
    while (lock.step()) {
    }
    lock = Statement();
    Statement read = db.prepare(Sql("select [rowkey], [day1], [3] from [data] where trim([g]) = ?"));
    read.bind({kPaidSupplier});
    std::vector<std::pair<qint64, double>> records;
    while (read.step())
        records.emplace_back(read.integer(0), read.number(2));
    read = Statement();
    Statement shares = db.prepare(Sql("select i.[stock], sum(i.[amount]) from [supplier_payment_items] i join "
                                      "[supplier_payments] p on p.[id] = i.[payment] where p.[supplier] = ? group by "
                                      "i.[stock]"));
    shares.bind({kPaidSupplier});
    while (shares.step()) {
    }
    shares = Statement();
    // The amounts here and in the shares are 0, so the raw payment writes as many rows as a real
    // one without changing what the supplier is owed.
    const qint64 id = db.insert(Schema::SupplierPayment::table,
                                {{Schema::SupplierPayment::supplier, kPaidSupplier},
                                 {Schema::SupplierPayment::amount, 0.0},
                                 {Schema::SupplierPayment::day, QDate(2026, 12, 31)},
                                 {Schema::SupplierPayment::method, QStringLiteral("转账")},
                                 {Schema::SupplierPayment::time, QStringLiteral("2026-12-31 10:00:00")},
                                 {Schema::SupplierPayment::kind, QStringLiteral("raw")}},
                                Schema::SupplierPayment::id);
    // Paid purchases stay in the table, so the supplier has 50 records more after each
    // buyOnCredit. The limit keeps the writing at 50 shares, however many records were read.
    for (size_t i = 0; i < records.size() && i < 50; ++i)
        db.insert(Schema::SupplierPaymentItem::table,
                  {{Schema::SupplierPaymentItem::payment, id},
                   {Schema::SupplierPaymentItem::stock, records[i].first},
                   {Schema::SupplierPaymentItem::amount, 0.0}},
                  Schema::SupplierPaymentItem::id);
    tx.commit();
}

// The raw reading of the suppliers' window: the sums by supplier of the purchases, the stocktakes' adjustments,
// the returns and the payments, as the window reads them.
void rawTotals(Database& db) {
    // Adjustments and returns are summed by stock record first and the supplier is looked up once
    // per sum, so the rows read are one per record, not one per supplier.
    for (const char* sql :
         {"select [g], sum([3]), max([day1]) from [data] group by [g]",
          "select (select d.[g] from [data] d where d.[rowkey] = a.[stock]), a.total from (select [stock], "
          "sum([amount]) as total from [stock_adjustments] group by [stock]) a",
          "select (select d.[g] from [data] d where d.[rowkey] = r.[stock]), r.total from (select [stock], "
          "sum([amount]) as total from [supplier_returns] group by [stock]) r",
          "select [supplier], sum([amount]), max([day1]) from [supplier_payments] group by [supplier]"}) {
        Statement st = db.prepare(Sql(sql));
        while (st.step()) {
        }
    }
}

// The raw reading of a statement: her purchases, returns and payments.
void rawStatement(Database& db, const QString& supplier) {
    // Each statement has exactly one placeholder, the supplier, which lets one bind serve all
    // three.
    for (const char* sql : {"select [day1], [rowkey], [a], [b], [2], [1], [3] from [data] where trim([g]) = ?",
                            "select r.[day1], r.[id], r.[quantity], r.[amount] from [supplier_returns] r join [data] "
                            "d on d.[rowkey] = r.[stock] where trim(d.[g]) = ?",
                            "select [day1], [id], [method], [remark], [kind], [amount] from [supplier_payments] where "
                            "[supplier] = ?"}) {
        Statement st = db.prepare(Sql(sql));
        st.bind({supplier});
        while (st.step()) {
        }
    }
}

} // namespace

void supplierRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    spreadSuppliers(db);
    // Events queued by the rewriting of the records are handled here, so that they do not fall
    // into the first timed opening.
    QApplication::processEvents();
    SupplierWindow& window = shop.suppliers();
    row(QStringLiteral("opening the suppliers' window (300 suppliers)"), interleaved(
                                                                             runs,
                                                                             [&] {
                                                                                 window.show();
                                                                                 // show() alone leaves the painting to the event
                                                                                 // loop; repaint() paints at once, inside the timed
                                                                                 // function.
                                                                                 window.repaint();
                                                                             },
                                                                             [&] { rawTotals(db); },
                                                                             [&] {
                                                                                 // Without hiding it again, the next show() would
                                                                                 // find the window already open and measure nothing
                                                                                 // of the opening.
                                                                                 window.hide();
                                                                                 QApplication::processEvents();
                                                                             }));
    // The step above hides the window, so it is shown again for the payment row, which measures a
    // payment with the window open.
    window.show();
    QApplication::processEvents();
    row(QStringLiteral("a payment settling 50 purchases (window open and up to date)"),
        interleaved(
            runs,
            [&] {
                SupplierAccounts::pay(db, allOwed(db), QDateTime::currentDateTime());
                // Events queued by the payment are handled before the repaint, so the window's
                // reaction to it is timed as well.
                QApplication::processEvents();
                window.repaint();
            },
            [&] { rawPayment(db); },
            [&] {
                // Buys the next 50 purchases outside the two timed functions and lets the window
                // handle them there, so a payment is charged only for its own changes.
                buyOnCredit(db);
                QApplication::processEvents();
            }));
    // Read once for the number of rows in the label; the timed function has the window refresh
    // itself.
    const SupplierAccounts::AccountStatement st = SupplierAccounts::statement(db, kStatementSupplier, {}, {});
    auto* statement = new SupplierStatementWindow(data, shop, kStatementSupplier, &window);
    statement->show();
    row(QStringLiteral("a statement of %1 rows (window)").arg(st.rows.size()),
        interleaved(
            runs,
            [&] {
                statement->refresh();
                statement->repaint();
            },
            [&] { rawStatement(db, kStatementSupplier); }));
    // Deleted by hand, since the suppliers' window it was given belongs to the shop and lives on
    // after this function.
    delete statement;
    window.hide();
}

// Here the second timed function is the same call on the file engine, not raw statements, so the
// two times compare the engines. Both databases are rewritten by the same steps first.
void supplierServerRows(Database& onServer, Database& onFile, int runs) {
    spreadSuppliers(onServer);
    spreadSuppliers(onFile);
    row(QStringLiteral("the suppliers' totals (300 suppliers)"),
        interleaved(
            runs, [&] { SupplierAccounts::totals(onServer); }, [&] { SupplierAccounts::totals(onFile); }));
    row(QStringLiteral("a payment settling 50 purchases"),
        interleaved(
            runs, [&] { SupplierAccounts::pay(onServer, allOwed(onServer), QDateTime::currentDateTime()); },
            [&] { SupplierAccounts::pay(onFile, allOwed(onFile), QDateTime::currentDateTime()); },
            [&] {
                // Each engine has its own debt to settle, so both need 50 new purchases; a payment
                // on one leaves the other untouched.
                buyOnCredit(onServer);
                buyOnCredit(onFile);
            }));
    row(QStringLiteral("a statement of 1000 purchases"),
        interleaved(
            runs, [&] { SupplierAccounts::statement(onServer, kStatementSupplier, {}, {}); },
            [&] { SupplierAccounts::statement(onFile, kStatementSupplier, {}, {}); }));
}
