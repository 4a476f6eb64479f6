/*
 * Buys, pays, returns and deletes goods through StockActions and SupplierAccounts, then checks the
 * result against amounts worked out by hand. The tests build their input with two small helpers:
 * stock entries and payments carry amounts as text in yuan, while the account functions answer in
 * fen, so 60 yuan goes in as "60" and comes back as 6000. Most of them work straight on the
 * database; the last one drives the running shop and its widgets. Tests that open the data module
 * to prepare purchases for threads or for the shop close it first, by ending its scope.
 */
#include "support/ShopTest.h"

#include "app/core/Passwords.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "stock/StockActions.h"
#include "store/SupplierAccounts.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"
#include "suppliers/SupplierWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <thread>

// Suppliers' accounts against the engine: what is owed for purchases, payments settled oldest first, returns,
// credits, statements, two tills paying one supplier, and the window as the owner works it.
class SupplierTest : public ShopTest {
    Q_OBJECT

    const QString admin = Schema::superAdministrator;
    // The moment handed to each pay call, so results don't hang on the day the tests run. It falls
    // on the same day as the default payment date in payment(). It stays const because both till
    // threads read it.
    const QDateTime now{QDate(2026, 6, 30), QTime(10, 0)};

    // Builds a stock-in where only the fields that matter to an account vary; name, model,
    // category and sale price stay the same, and code tells the records apart. The cost is price
    // times quantity, and paidNow is the part settled on the spot: "0" buys everything on credit,
    // "30" on goods of 100 leaves 70 owed.
    static StockEntry entry(const QString& supplier, const QString& code, const QString& price, const QString& quantity,
                            const QString& day, const QString& paidNow) {
        StockEntry e;
        e.name = QStringLiteral("衬衫");
        e.model = QStringLiteral("M");
        e.code = code;
        e.category = QStringLiteral("上衣");
        e.supplier = supplier;
        e.price = price;
        e.quantity = quantity;
        e.salePrice = QStringLiteral("99");
        e.day = day;
        e.paidNow = paidNow;
        e.user = Schema::superAdministrator;
        return e;
    }
    // Fills PaymentInput by position, so the order of the values has to follow the order of its
    // fields. Both texts and the user are fixed; tests that need another method change it on a
    // copy.
    static SupplierAccounts::PaymentInput payment(const QString& supplier, const QString& amount,
                                                  const QString& day = QStringLiteral("2026-06-30")) {
        return {supplier, amount, day, QStringLiteral("转账"), QStringLiteral("月结"), Schema::superAdministrator};
    }
    // What the payments gave a stock record, in fen.
    qint64 shareOf(qint64 stock) {
        // The items hold yuan, so the sum is turned into fen to compare with the qint64 figures of
        // the cases. The coalesce makes a record without items count as 0 instead of null, which
        // the deleted payment and the unpaid purchase rely on.
        return Money::cents(
            fixture
                ->value(QStringLiteral("select coalesce(sum(amount),0) from supplier_payment_items where stock=?"),
                        {stock})
                .toDouble());
    }
    // Looks a widget up by its object name at any depth below the parent. A missing or wrongly
    // typed one ends the program through qFatal, so callers use the pointer without a check.
    template <class W> static W* child(QWidget& parent, const char* name) {
        W* w = parent.findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }

private slots:
    // Each way an account changes, with what the supplier is owed afterwards (below 0: her credit) and what
    // each of her purchases received.
    void settlement() {
        // All cases run in one database, one after the other. What keeps them apart is that each
        // gets a supplier name of its own, so no purchase or payment of one case can count in the
        // next.
        auto data = fixture->openData();
        Database& db = data->database();
        // The steps build the account and answer the stock ids to look at; shares holds the
        // expected fen in that same order and needs an entry for each id answered. The sum owed is
        // in fen too.
        struct Case {
            const char* name;
            std::function<std::vector<qint64>(const QString& supplier)> steps; // answers the purchases
            qint64 owed;
            std::vector<qint64> shares;
        };
        const std::vector<Case> cases{
            {"paid at the stock-in in full (empty)",
             [&](const QString& s) {
                 return std::vector<qint64>{
                     StockActions::addStock(*data, entry(s, "A1", "10", "10", "2026-06-01", ""))};
             },
             0,
             {10000}},
            {"bought on credit, paid exactly",
             [&](const QString& s) {
                 const qint64 a = StockActions::addStock(*data, entry(s, "B1", "10", "10", "2026-06-01", "0"));
                 SupplierAccounts::pay(db, payment(s, "100"), now);
                 return std::vector<qint64>{a};
             },
             0,
             {10000}},
            {"part paid at the stock-in, then part of the rest, oldest first",
             [&](const QString& s) {
                 // The purchase with the later day is written first, so settling by order of entry
                 // would give other shares than settling by day. The ids are answered older first,
                 // to line up with the shares below.
                 const qint64 later = StockActions::addStock(*data, entry(s, "C2", "5", "10", "2026-06-05", "0"));
                 const qint64 older = StockActions::addStock(*data, entry(s, "C1", "10", "10", "2026-06-01", "30"));
                 SupplierAccounts::pay(db, payment(s, "90.50"), now);
                 return std::vector<qint64>{older, later};
             },
             // 150 bought, 30 + 90.50 paid: the older takes 70 of the payment, the later 20.50.
             2950,
             {10000, 2050}},
            {"a return to the supplier after paying leaves a credit",
             [&](const QString& s) {
                 const qint64 a = StockActions::addStock(*data, entry(s, "D1", "10", "10", "2026-06-01", ""));
                 // The record as it stood before the edit; changeStock takes it along with the new
                 // values. Going from 10 to 8 pieces at 10 sends back 20, so 100 - 20 - 100 leaves
                 // -20. The payment's share stays at the full 100 although the goods are now worth
                 // 80.
                 const StockEntry read = entry(s, "D1", "10", "10", "2026-06-01", "");
                 StockActions::changeStock(*data, a, read, entry(s, "D1", "10", "8", "2026-06-01", ""));
                 return std::vector<qint64>{a};
             },
             -2000,
             {10000}},
            {"a price raised after paying is owed again",
             [&](const QString& s) {
                 const qint64 a = StockActions::addStock(*data, entry(s, "E1", "10", "10", "2026-06-01", ""));
                 // Here the quantity stays and the price goes from 10 to 12: the goods now cost
                 // 120, the payment still covers 100, and the 20 between them is owed.
                 const StockEntry read = entry(s, "E1", "10", "10", "2026-06-01", "");
                 StockActions::changeStock(*data, a, read, entry(s, "E1", "12", "10", "2026-06-01", ""));
                 return std::vector<qint64>{a};
             },
             2000,
             {10000}},
            {"a paid purchase deleted: its payment stays as a credit",
             [&](const QString& s) {
                 // With the first purchase gone, 50 of goods stand against 100 paid, which gives
                 // -50. The expected share of 0 for the second one shows that the freed payment
                 // counts in the balance but is not moved onto another purchase. Only the second
                 // id is answered, as the first record no longer exists.
                 const qint64 a = StockActions::addStock(*data, entry(s, "F1", "10", "10", "2026-06-01", ""));
                 const qint64 b = StockActions::addStock(*data, entry(s, "F2", "5", "10", "2026-06-02", "0"));
                 StockActions::deleteStock(*data, a);
                 return std::vector<qint64>{b};
             },
             -5000,
             {0}},
            {"a deleted payment gives its purchases back what they received",
             [&](const QString& s) {
                 const qint64 a = StockActions::addStock(*data, entry(s, "G1", "10", "10", "2026-06-01", "0"));
                 // pay answers the id of the payment it wrote, which is what deletePayment needs.
                 // Once it is gone its items must be gone too: the share falls from 60 back to 0
                 // and the full 100 is owed.
                 const qint64 p = SupplierAccounts::pay(db, payment(s, "60"), now);
                 SupplierAccounts::deletePayment(db, p, Schema::superAdministrator);
                 return std::vector<qint64>{a};
             },
             10000,
             {0}},
        };
        int n = 0;
        for (const Case& c : cases) {
            // The counter goes up before use, so the names run from 1 and none comes twice.
            const QString supplier = QStringLiteral("供应商%1").arg(++n);
            const std::vector<qint64> purchases = c.steps(supplier);
            QVERIFY2(SupplierAccounts::owed(db, supplier) == c.owed,
                     qPrintable(QStringLiteral("%1: owed %2").arg(c.name).arg(SupplierAccounts::owed(db, supplier))));
            for (size_t i = 0; i < purchases.size(); ++i)
                QVERIFY2(shareOf(purchases[i]) == c.shares[i],
                         qPrintable(QStringLiteral("%1: share %2").arg(c.name).arg(shareOf(purchases[i]))));
            // The window's row says the same.
            for (const SupplierAccounts::Totals& t : SupplierAccounts::totals(db))
                if (t.supplier == supplier)
                    QVERIFY2(t.owed == c.owed && t.bought - t.returned - t.paid == c.owed, c.name);
        }
    }

    // Payments and stock-in payments that are refused write nothing.
    void refusals() {
        auto data = fixture->openData();
        Database& db = data->database();
        // Goods for 100 with 40 paid leave 60 owed, which makes 60.01 below the smallest amount
        // that is too much.
        StockActions::addStock(*data, entry(QStringLiteral("华丰"), "R1", "10", "10", "2026-06-01", "40"));
        // Payments, their items and stock records are counted into one text such as 1/1/1, so a
        // single comparison at the end catches a row left behind in any of the three tables.
        const QString counts =
            QStringLiteral("select (select count(*) from supplier_payments)||'/'||(select "
                           "count(*) from supplier_payment_items)||'/'||(select count(*) from data)");
        // Taken after the purchase above, so that its own rows are part of the starting point.
        const QString before = fixture->value(counts);
        struct Refusal {
            SupplierAccounts::PaymentInput input;
            const char* says;
        };
        // Takes the input by value and sets one field through a member pointer, so the caller's
        // payment stays as it was and a case names only what differs.
        auto with = [](SupplierAccounts::PaymentInput in, QString SupplierAccounts::PaymentInput::*field,
                       const QString& value) {
            in.*field = value;
            return in;
        };
        const std::vector<Refusal> refused{
            {payment(QStringLiteral("华丰"), "60.01"), "付款金额超过应付欠款：现在欠华丰 60 元，付款 60.01 元。"},
            {payment(QStringLiteral("华丰"), "1.234"), "两位小数"},
            {payment(QStringLiteral("华丰"), "0"), "付款金额必须大于0。"},
            {payment(QStringLiteral("华丰"), "-5"), ""},
            {payment(QStringLiteral("华丰"), "abc"), ""},
            {with(payment(QStringLiteral("华丰"), "10"), &SupplierAccounts::PaymentInput::method, "支票"),
             "请选择付款方式。"},
            {payment(QStringLiteral("无名"), "10"), "现在不欠无名的货款，没有付款。"},
            {payment(QString(), "10"), "请先选择供应商。"},
        };
        // Each input has to throw Refused. If pay returns, QFAIL ends the test with the amount in
        // the message; an exception of another type is not caught here and fails the test as well.
        // The expected words need only be part of the text.
        for (const Refusal& r : refused) {
            try {
                SupplierAccounts::pay(db, r.input, now);
                QFAIL(qPrintable(r.input.amount));
            } catch (const SupplierAccounts::Refused& e) {
                QVERIFY2(e.text().contains(QString::fromUtf8(r.says)), qPrintable(e.text()));
            }
        }
        // At the stock-in: more than the goods cost, or credit with nobody to owe; the record is not written.
        for (const auto& [e, says] :
             {std::pair{entry(QStringLiteral("华丰"), "R2", "10", "3", "2026-06-02", "30.5"),
                        "超过了本次进货金额 30 元"},
              std::pair{entry(QString(), "R3", "10", "3", "2026-06-02", "10"), "没有填写供货商的进货不能赊账"},
              std::pair{entry(QStringLiteral("华丰"), "R4", "10", "3", "2026-06-02", "1.001"), "两位小数"}}) {
            // Three pieces at 10 cost 30, so 30.5 is half a yuan too much, and 10 paid without a
            // supplier would leave 20 owed by no one's account. These refusals are caught as
            // AppError, not as Refused. std::pair takes the literals by value, so texts of
            // different lengths still give pairs of one type.
            try {
                StockActions::addStock(*data, e);
                QFAIL(says);
            } catch (const AppError& error) {
                QVERIFY2(error.text().contains(QString::fromUtf8(says)), qPrintable(error.text()));
            }
        }
        QCOMPARE(fixture->value(counts), before);
        // Still 60 owed: neither the refused payments nor the refused stock-ins moved the account.
        QCOMPARE(SupplierAccounts::owed(db, QStringLiteral("华丰")), 6000);
    }

    // A statement of a period against figures worked out by hand.
    void statement() {
        auto data = fixture->openData();
        Database& db = data->database();
        const QString s = QStringLiteral("鸿运服饰");
        const qint64 may =
            StockActions::addStock(*data, entry(s, "S1", "20", "10", "2026-05-20", "50"));               // 200, 50 paid
        const qint64 june = StockActions::addStock(*data, entry(s, "S2", "15", "4", "2026-06-03", "0")); // 60
        // One piece goes back on 5 June: 15.
        fixture->clock().set(QDateTime(QDate(2026, 6, 5), QTime(9, 0)));
        // Both entries carry the purchase day, 3 June, so the day of the return can't come from
        // them. The clock set just above supplies it, and the statement is expected to show the
        // return on 5 June.
        StockActions::changeStock(*data, june, entry(s, "S2", "15", "4", "2026-06-03", "0"),
                                  entry(s, "S2", "15", "3", "2026-06-03", "0"));
        SupplierAccounts::pay(db, payment(s, "100", QStringLiteral("2026-06-10")), now);
        // Dated after the period and even after the moment passed in, yet accepted. It must not
        // show in the June statement but does count in what is owed overall.
        SupplierAccounts::pay(db, payment(s, "20", QStringLiteral("2026-07-02")), now);
        Q_UNUSED(may)
        const SupplierAccounts::AccountStatement st =
            SupplierAccounts::statement(db, s, QDate(2026, 6, 1), QDate(2026, 6, 30));
        QCOMPARE(st.opening, 15000); // 200 − 50
        QStringList rows;
        // Each row becomes one line of day, kind, bought/returned/paid and running balance, so a
        // mismatch shows the whole statement. The balance starts from the opening: 15000 + 6000 =
        // 21000, less 1500 is 19500, less 10000 is 9500. The kinds come out as 0 for a purchase, 1
        // for a return and 2 for a payment.
        for (const SupplierAccounts::StatementRow& r : st.rows)
            rows << QStringLiteral("%1 %2 %3/%4/%5 = %6")
                        .arg(r.day.toString(Qt::ISODate))
                        .arg(int(r.kind))
                        .arg(r.bought)
                        .arg(r.returned)
                        .arg(r.paid)
                        .arg(r.balance);
        // The June purchase as bought (4 pieces), the piece back, the payment; July's payment is after.
        QCOMPARE(rows, (QStringList{QStringLiteral("2026-06-03 0 6000/0/0 = 21000"),
                                    QStringLiteral("2026-06-05 1 0/1500/0 = 19500"),
                                    QStringLiteral("2026-06-10 2 0/0/10000 = 9500")}));
        QCOMPARE(st.closing, 9500);
        // All time closes at what she is owed.
        QCOMPARE(SupplierAccounts::statement(db, s, {}, {}).closing, SupplierAccounts::owed(db, s));
        // Bought 260, returned 15, paid 50 at the stock-in and 120 later: 75 is left. That is the
        // June closing of 95 less the 20 paid in July.
        QCOMPARE(SupplierAccounts::owed(db, s), 26000 - 1500 - 5000 - 12000);
    }

    // Stock records of before suppliers' accounts count as paid in full once the shop is upgraded.
    void earlierPurchasesArePaid() {
        // Written by plain SQL and not through addStock, so no payment comes with the goods. This
        // one has blanks around the supplier's name.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','M','U1','上衣',' 老供应商 ',10,3,30,20,0,0,3,30,'2025-01-05')"));
        // The same supplier without the blanks and with no day at all; the upgrade has to cope
        // with the null day and still settle the goods.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','L','U2','上衣','老供应商',10,2,20,20,0,0,2,20,null)"));
        Database db;
        fixture->openDatabase(db);
        // Puts the recorded schema number back to 5, so that the upgrade has its later steps to do
        // again, now with the two purchases in place.
        db.execute(QStringLiteral("update pellora_meta set value='5' where name='schema'"));
        Schema::upgrade(db);
        QCOMPARE(SupplierAccounts::owed(db, QStringLiteral("老供应商")), 0);
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from supplier_payments where kind='opening'")),
                 QStringLiteral("2")); // one per stock-in day
        // Once only.
        db.execute(QStringLiteral("update pellora_meta set value='5' where name='schema'"));
        // The number is back at 5 but the opening payments are already there. Running the step
        // again must leave them at 2; a second set would make 4 and turn the paid purchases into a
        // credit.
        Schema::upgrade(db);
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from supplier_payments")), QStringLiteral("2"));
    }

    // Two tills pay one supplier at once, each more than half of what is owed: one payment goes through, the
    // other is refused; she is never paid more than she is owed, whichever commits first.
    void twoTillsPayOneSupplier() {
        // A race may happen to run in order, so it is repeated: twelve suppliers give twelve
        // rounds, each on an untouched account of 10.
        const int suppliers = 12;
        {
            auto data = fixture->openData();
            for (int i = 0; i < suppliers; ++i)
                StockActions::addStock(*data, entry(QStringLiteral("双人%1").arg(i), QStringLiteral("T%1").arg(i), "10",
                                                    "1", "2026-06-01", "0"));
        }
        for (int i = 0; i < suppliers; ++i) {
            const QString supplier = QStringLiteral("双人%1").arg(i);
            // Atomic because both threads may count at the same moment.
            std::atomic<int> paid{0}, refused{0};
            // Each till opens a database of its own inside its thread, as two separate machines
            // would. Only Refused is caught: any other exception leaving the thread function would
            // end the program through std::terminate, so the loser of the race has to come out as
            // a refusal and not as, say, a locking error.
            auto till = [&] {
                Database db;
                fixture->openDatabase(db);
                try {
                    SupplierAccounts::pay(db, payment(supplier, "6"), now);
                    ++paid;
                } catch (const SupplierAccounts::Refused&) {
                    ++refused;
                }
            };
            // Both threads hold references to the supplier and the counters of this round, so they
            // are joined before the round ends and before anything is compared.
            std::thread a(till), b(till);
            a.join();
            b.join();
            QCOMPARE(int(paid), 1);
            QCOMPARE(int(refused), 1);
            Database db;
            fixture->openDatabase(db);
            // 10 less one payment of 6 leaves 4. Had both gone through, 12 would have been paid
            // and the account would stand at -200.
            QCOMPARE(SupplierAccounts::owed(db, supplier), 400);
        }
        // Every payment here is smaller than its purchase, so all of it must be shared out: twelve
        // times 6 makes 72 on both sides. A refused payment that left a row in one table would
        // upset this.
        QCOMPARE(
            fixture->value(QStringLiteral("select coalesce(sum(amount),0) from supplier_payment_items")).toDouble(),
            fixture->value(QStringLiteral("select coalesce(sum(amount),0) from supplier_payments")).toDouble());
    }

    // The owner at the window: the suppliers largest owed first, found by pinyin, a payment through the dialog
    // (a refused one keeps it open), the statement; a limited user sees none of it.
    void theWindowAsTheOwnerWorksIt() {
        {
            // The three accounts owe 60, 200 and 0 in the order they are written, so the order
            // expected in the window can't come from the order of entry.
            auto data = fixture->openData();
            StockActions::addStock(*data, entry(QStringLiteral("华丰"), "W1", "10", "10", "2026-06-01", "40"));
            StockActions::addStock(*data, entry(QStringLiteral("鸿运"), "W2", "20", "10", "2026-06-02", "0"));
            StockActions::addStock(*data, entry(QStringLiteral("百货"), "W3", "5", "2", "2026-06-03", ""));
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        QVERIFY(shop->mainForm().items().suppliers->isVisible());
        shop->mainForm().buttons().suppliers->click();
        SupplierWindow& window = shop->suppliers();
        QVERIFY(window.isVisible());
        Dataset& rows = *window.grid()->dataset();
        // Reads the named fields of a row and joins them with single blanks, so an empty cell
        // shows as two blanks in a row. The dataset is the grid's own and follows the search,
        // which means row 0 is the first supplier found, not a fixed one.
        auto row = [&](int r) {
            QStringList cells;
            for (const char* f : {"supplier", "bought", "returned", "paid", "owed"})
                cells << rows.textAt(r, rows.fieldIndex(QLatin1String(f)));
            return cells.join(QLatin1Char(' '));
        };
        QCOMPARE(window.rowCount(), 3);
        // Nothing returned and nothing paid leave empty cells, hence three blanks between 200 and
        // 200. A balance of nothing is still written as 0, as the last row shows.
        QCOMPARE(row(0), QStringLiteral("鸿运 200   200"));
        QCOMPARE(row(1), QStringLiteral("华丰 100  40 60"));
        QCOMPARE(row(2), QStringLiteral("百货 10  10 0"));
        auto* search = child<QLineEdit>(window, "SupplierSearchEdit");
        // The first letters of the pinyin, hua feng. The other two suppliers don't match, and with
        // one row left the payment button has only this supplier to act on.
        search->setText(QStringLiteral("hf"));
        QCOMPARE(window.rowCount(), 1);
        QCOMPARE(row(0), QStringLiteral("华丰 100  40 60"));

        // A payment above what is owed is refused and the dialog stays; then 60 goes through.
        QTimer::singleShot(0, [&] {
            // Runs from the event loop, so it is queued before the click that opens the dialog and
            // finds the dialog on screen by its object name. It captures locals by reference and
            // relies on them living until it has run.
            QWidget* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("SupplierPaymentDialog") && w->isVisible())
                    dialog = w;
            QVERIFY(dialog);
            auto* amount = child<QLineEdit>(*dialog, "SupplierPaymentAmount");
            amount->setText(QStringLiteral("61"));
            // The expected message is registered before the click that brings it up, so it can be
            // matched and answered when it appears.
            fixture->dialogs().expectInformation(
                QStringLiteral("付款金额超过应付欠款：现在欠华丰 60 元，付款 61 元。"));
            child<QPushButton>(*dialog, "SupplierPaymentOk")->click();
            QVERIFY(dialog->isVisible());
            amount->setText(QStringLiteral("60"));
            child<QPushButton>(*dialog, "SupplierPaymentOk")->click();
        });
        child<QPushButton>(window, "SupplierPaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        // Waits with the event loop running until the row has been read again: paid goes from 40
        // to 100 and owed from 60 to 0.
        QTRY_COMPARE(row(0), QStringLiteral("华丰 100  100 0"));
        search->clear();
        QCOMPARE(window.rowCount(), 3);
        // The footer sums what the rows hold.
        QCOMPARE(window.grid()->footerText(4), QStringLiteral("200"));

        // Her statement: the purchase, the payment at the stock-in and this one.
        search->setText(QStringLiteral("华丰"));
        SupplierStatementWindow* statement = window.openStatement();
        QVERIFY(statement);
        Dataset& lines = *statement->grid()->dataset();
        QCOMPARE(lines.rowCount(), 3);
        QCOMPARE(child<QLabel>(*statement, "SupplierClosingBalance")->text(), QStringLiteral("期末应付：0"));
        statement->close();

        // A limited user sees neither the window nor its button.
        shop.reset();
        // The new user gets only a name and a password hash, no rights of any kind. The first shop
        // is closed just before, so that this login starts in a fresh one.
        fixture->exec(QStringLiteral("insert into userdb (username, passwd) values ('店员', ?)"),
                      {MakePasswordHash(QStringLiteral("794"))});
        auto limited = fixture->startWithoutLogin();
        TestShop::logIn(*limited, QStringLiteral("店员"), QStringLiteral("794"));
        // The menu entry must be both hidden and disabled, while the button on the main form is
        // checked for being disabled.
        QVERIFY(!limited->mainForm().items().suppliers->isVisible());
        QVERIFY(!limited->mainForm().items().suppliers->isEnabled());
        QVERIFY(!limited->mainForm().buttons().suppliers->isEnabled());
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included here, after
// the class is complete.
PELLORA_TEST_ON_EACH_ENGINE(SupplierTest, QApplication)
#include "test_suppliers.moc"
