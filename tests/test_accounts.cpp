/*
 * Checks that what customers owe and have paid comes out the same wherever the program tells it:
 * in the stored sales, the payment shares, the customer list, the statement, the day report and
 * the summaries. The tests fill the database through plain SQL, act through PaymentActions,
 * SaleActions or the windows themselves, and compare with figures worked out by hand or summed by
 * SQL. Extra Database connections play another till; catchUp on the DataModule then brings in
 * their writes, and the QTRY checks wait for the windows to follow. Dialog answers are queued on
 * the fixture before the click that raises them.
 */
#include "support/ShopTest.h"

#include "accounts/CustomerWindow.h"
#include "accounts/DayReport.h"
#include "accounts/DayReportWindow.h"
#include "accounts/PaymentActions.h"
#include "app/core/Passwords.h"
#include "app/frame/MainForm.h"
#include "app/ui/DateBox.h"
#include "app/ui/ListGrid.h"
#include "counter/CounterWindow.h"
#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "sales/SalesBarChart.h"
#include "sales/SalesCharts.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SalesRecordPanel.h"
#include "sales/SummaryWindow.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Qt Test runs the private slots as tests and takes the rows for a slot from the one named like it
// with _data, so the helpers stay in the plain private section above. As the queries here use the
// sales table data1, g is the customer, i the contact, [3] the quantity, [4] the amount, [6] the
// arrears and day1 the day of the sale.
class AccountsTest : public ShopTest {
    Q_OBJECT

    // A sale of `owed` arrears for a customer; answers its key.
    qint64 addSale(const QString& customer, const QVariant& contact, const QString& day, double owed) {
        // The amount [4] is 100 whatever is owed, so totals of amounts in the tests below are
        // simply 100 for each sale made here. The bound values follow the column order of the
        // question marks: customer, contact, arrears, day.
        fixture->exec(
            QStringLiteral("insert into data1 (a,g,i,[2],[3],[4],[6],day1) values ('衬衫',?,?,100,1,100,?,?)"),
            {customer, contact, owed, day});
        // The key is read back as the highest ID over a connection of its own. That is the new
        // sale only as long as nobody else inserts in between, so call this before another till or
        // a loading thread is at work.
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select max(ID) from data1"));
        st.step();
        return st.integer(0);
    }

    // Ten shirts in stock (key 1) at 20 each, bought in at 10.
    void addShirts() {
        // The stock record must be the first one in its table, because sellShirts names it by key
        // 1.
        fixture->exec(QStringLiteral("insert into data (a,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫',10,10,100,20,0,0,10,100,'2026-01-01')"));
    }
    // Shirts sold by this till at 20 each.
    static void sellShirts(DataModule& data, const QString& customer, const QString& contact, const QString& day,
                           const QString& quantity, const QString& owed) {
        // Goes through the program's own way of recording a sale, unlike addSale, so it needs
        // addShirts first. The input takes numbers as typed text: a quantity of "2" at the price
        // "20" makes a sale of 40, of which `owed` stays unpaid.
        SaleInput input;
        input.stockKey = 1;
        input.price = QStringLiteral("20");
        input.quantity = quantity;
        input.owed = owed;
        input.day = day;
        input.customer = customer;
        input.contact = contact;
        SaleActions::recordSale(data, input);
    }

    // The arrears of these sales as "a|b|…" ("-" for one that is gone).
    QString arrears(const std::vector<qint64>& sales) {
        // Reads the stored figures over a fresh connection, so the answer does not depend on what
        // a DataModule keeps in memory. The order is that of the keys given: for sales owing 0, 35
        // and one deleted it gives "0|35|-".
        Database db;
        fixture->openDatabase(db);
        QStringList out;
        for (qint64 id : sales) {
            Statement st = db.prepare(QStringLiteral("select [6] from data1 where ID=?"));
            st.bind({id});
            out << (st.step() ? Texts::general(st.number(0)) : QStringLiteral("-"));
        }
        return out.join(QLatin1Char('|'));
    }

    // What payment_items holds, as "sale:amount" in key order, and the number of payments.
    QString items(const std::map<qint64, QString>& names) {
        // A payment of 45 shared over two sales reads "s1:30 s2:15 (1)", and an empty table reads
        // " (0)" with its leading space, which the expected texts must keep. A share of a sale
        // that is not in `names` makes at() throw, so a payment that touches a foreign sale cannot
        // go unnoticed.
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select sale, amount from payment_items order by id"));
        QStringList out;
        while (st.step())
            out << names.at(st.integer(0)) + QLatin1Char(':') + Texts::general(st.number(1));
        Statement n = db.prepare(QStringLiteral("select count(*) from payments"));
        n.step();
        return out.join(QLatin1Char(' ')) + QStringLiteral(" (%1)").arg(n.integer(0));
    }

    // Every customer as the engine counts her, "name|contact|sales|amount|owed|last sale", sorted.
    QStringList engineCustomers() {
        // The yardstick for keptCustomers, counted from the sales alone. Names and contacts are
        // trimmed before grouping, so "王女士 " and " 王女士" are one customer, and a missing contact
        // counts as an empty one. Negative arrears add nothing, and sales without a customer name
        // are left out.
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral(
            "select trim(g), coalesce(trim(i),''), count(*), coalesce(sum([4]),0), coalesce(sum(case when [6]>0 then "
            "[6] else 0 end),0), max(day1) from data1 where trim(g)<>'' group by trim(g), coalesce(trim(i),'')"));
        // The day is cut to ten characters, so a stored time of day would not make it differ from
        // the yyyy-MM-dd of keptCustomers. Both lists are sorted as plain text, which lets them be
        // compared whole without agreeing on an order first.
        QStringList out;
        while (st.step())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(st.text(0), st.text(1), QString::number(st.integer(2)), Texts::general(st.number(3)),
                            Texts::general(st.number(4)), st.text(5).left(10));
        out.sort();
        return out;
    }
    static QStringList keptCustomers(DataModule& data) {
        QStringList out;
        // Same fields in the same layout as engineCustomers, but taken from the totals the
        // DataModule keeps up to date. A field added to one of the two must be added to the other,
        // and to the sorting by position in customerTotalsFollowEveryWrite.
        for (const DataModule::CustomerTotals& c : data.customerTotals())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                       .arg(c.name, c.contact, QString::number(c.sales), Texts::general(c.amount),
                            Texts::general(c.owed), c.lastSale.toString(QStringLiteral("yyyy-MM-dd")));
        out.sort();
        return out;
    }

private slots:
    // Settlement against the engine: oldest sale first, never more than owed, nothing at all when refused.
    void settlement_data() {
        // Each row starts from the same five sales: s1 owes 30, s2 50, s3 nothing, s4 40 under
        // another contact and s5 10 for another customer. `refusal` is a part of the message, and
        // empty means the payment must be taken; a refused payment must leave 30|50|0|40|10 and no
        // payment behind.
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("before"); // "": nothing; "correct": another till sets s1's arrears to 10;
                                             // "delete": the payment is deleted afterwards
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("after"); // arrears of s1 s2 s3 s4 s5
        QTest::addColumn<QString>("settled");
        // 80 is the sum of 30 and 50, so both sales end at 0. s3 owes nothing and gets no share,
        // not even one of 0.
        QTest::newRow("exact, over two sales") << "王女士"
                                               << "138"
                                               << "80"
                                               << ""
                                               << ""
                                               << "0|0|0|40|10"
                                               << "s1:30 s2:50 (1)";
        // The spaces around name and contact must not hide the customer. 45 covers the 30 of s1
        // first, and the 15 left over bring s2 from 50 down to 35.
        QTest::newRow("partial") << " 王女士 "
                                 << "138 "
                                 << "45"
                                 << ""
                                 << ""
                                 << "0|35|0|40|10"
                                 << "s1:30 s2:15 (1)";
        // The contact is part of who the customer is: the same name with 139 reaches s4 alone. The
        // rows for 138 show the reverse, as s4 keeps its 40 there although it is the oldest sale
        // of that name.
        QTest::newRow("same name, another contact") << "王女士"
                                                    << "139"
                                                    << "40"
                                                    << ""
                                                    << ""
                                                    << "30|50|0|0|10"
                                                    << "s4:40 (1)";
        // s5 is stored with a null contact and the payment comes with an empty text; the two must
        // meet. 10 less 2.5 leaves 7.5.
        QTest::newRow("no contact") << "李"
                                    << ""
                                    << "2.5"
                                    << ""
                                    << ""
                                    << "30|50|0|40|7.5"
                                    << "s5:2.5 (1)";
        // One hundredth more than the 80 owed is enough to refuse the whole payment. Nothing is
        // taken up to the limit and no share is written.
        QTest::newRow("above the arrears") << "王女士"
                                           << "138"
                                           << "80.01"
                                           << ""
                                           << "超过"
                                           << "30|50|0|40|10"
                                           << " (0)";
        QTest::newRow("zero") << "王女士"
                              << "138"
                              << "0"
                              << ""
                              << "大于0"
                              << "30|50|0|40|10"
                              << " (0)";
        QTest::newRow("negative") << "王女士"
                                  << "138"
                                  << "-5"
                                  << ""
                                  << "大于0"
                                  << "30|50|0|40|10"
                                  << " (0)";
        // The text begins with a valid number, so this row guards against reading the 5 and
        // dropping the rest.
        QTest::newRow("not a number") << "王女士"
                                      << "138"
                                      << "5元"
                                      << ""
                                      << "不是有效的数字"
                                      << "30|50|0|40|10"
                                      << " (0)";
        QTest::newRow("three decimals") << "王女士"
                                        << "138"
                                        << "1.005"
                                        << ""
                                        << "收款金额“1.005”最多只能有两位小数（到分）。"
                                        << "30|50|0|40|10"
                                        << " (0)";
        // 0.005 is greater than 0, so the refusal expected here is the one about decimals and not
        // the one about the sign.
        QTest::newRow("half a fen") << "王女士"
                                    << "138"
                                    << "0.005"
                                    << ""
                                    << "最多只能有两位小数"
                                    << "30|50|0|40|10"
                                    << " (0)";
        // This text is a valid number in exponent form. The message must name the upper limit and
        // repeat the amount as it was typed, rather than speak of the arrears, which it exceeds as
        // well.
        QTest::newRow("more than a shop has") << "王女士"
                                              << "138"
                                              << "1e17"
                                              << ""
                                              << "收款金额“1e17”太大了，最多只能是 100000000。"
                                              << "30|50|0|40|10"
                                              << " (0)";
        // Three decimals are written but the last ones are zeros, so the value is exact to two
        // places and must pass where "1.005" does not. s1 goes from 30 to 27.5.
        QTest::newRow("trailing zeros are whole fen") << "王女士"
                                                      << "138"
                                                      << "2.500"
                                                      << ""
                                                      << ""
                                                      << "27.5|50|0|40|10"
                                                      << "s1:2.5 (1)";
        // Takes 30 from s1 and 15 from s2 first, then deletes the payment. Both sales must be back
        // at 30 and 50, and " (0)" shows that the shares are gone along with the payment.
        QTest::newRow("a deleted payment gives the arrears back") << "王女士"
                                                                  << "138"
                                                                  << "45"
                                                                  << "delete"
                                                                  << ""
                                                                  << "30|50|0|40|10"
                                                                  << " (0)";
        // 60 is just what is owed once s1 stands at 10: 10 for s1 and 50 for s2. Shares worked out
        // from the 30 it owed at first would give s1:30 s2:30 instead.
        QTest::newRow("another till corrected an arrears in between") << "王女士"
                                                                      << "138"
                                                                      << "60"
                                                                      << "correct"
                                                                      << ""
                                                                      << "0|0|0|40|10"
                                                                      << "s1:10 s2:50 (1)";
    }
    void settlement() {
        QFETCH(QString, customer);
        QFETCH(QString, contact);
        QFETCH(QString, amount);
        QFETCH(QString, before);
        QFETCH(QString, refusal);
        QFETCH(QString, after);
        QFETCH(QString, settled);
        // s2 is stored before s1 although its day is later, so key order and day order disagree. A
        // settlement that went by key would pay s2 first and fail the rows for "partial" and
        // "trailing zeros".
        const qint64 s2 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        const qint64 s1 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        const qint64 s3 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-02-01"), 0);
        const qint64 s4 = addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2025-12-01"), 40);
        const qint64 s5 = addSale(QStringLiteral("李"), QVariant(), QStringLiteral("2026-01-01"), 10);
        const std::map<qint64, QString> names{{s1, "s1"}, {s2, "s2"}, {s3, "s3"}, {s4, "s4"}, {s5, "s5"}};
        if (before == QLatin1String("correct"))
            fixture->exec(QStringLiteral("update data1 set [6]=10 where ID=?"), {s1});
        // The ledger follows the payment as it follows any write.
        std::unique_ptr<DataModule> data = fixture->openData();
        // The ledger is loaded before the payment, so the comparison at the end shows that its
        // rows were brought up to date by the payment and not merely read afterwards.
        data->loadSales();
        PaymentInput input{customer,
                           contact,
                           amount,
                           QStringLiteral("2026-03-15"),
                           QStringLiteral("现金"),
                           {},
                           Schema::superAdministrator};
        try {
            // The data module's own connection is used on purpose, as the payment is one of this
            // program. No catchUp follows, so the loaded ledger must learn of the changed arrears
            // through the write itself.
            const qint64 id =
                PaymentActions::recordPayment(data->database(), input, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
            QVERIFY2(refusal.isEmpty(), "recorded, but should have been refused");
            if (before == QLatin1String("delete"))
                PaymentActions::deletePayment(data->database(), id, Schema::superAdministrator);
        } catch (const PaymentRefused& e) {
            // The first condition matters: any text contains an empty one, so without it a payment
            // refused by mistake would pass wherever no refusal is expected.
            QVERIFY2(!refusal.isEmpty() && e.text().contains(refusal), qPrintable(e.text()));
        }
        QCOMPARE(arrears({s1, s2, s3, s4, s5}), after);
        QCOMPARE(items(names), settled);
        QStringList shown;
        const Dataset& ledger = data->salesList();
        // Rows are looked up by key in the order s1 to s5, so the ledger's own sorting plays no
        // part. A sale missing from the ledger shortens the joined text and fails the comparison.
        for (qint64 id : {s1, s2, s3, s4, s5})
            for (int r = 0; r < ledger.rowCount(); ++r)
                if (ledger.keyAt(r) == id)
                    shown << ledger.textAt(r, ledger.fieldIndex(QStringLiteral("6")));
        QCOMPARE(shown.join(QLatin1Char('|')), after);
    }

    // Only the super administrator deletes a payment; one deleted already is said so.
    void deletionRefusals() {
        addSale(QStringLiteral("王女士"), QString(), QStringLiteral("2026-01-01"), 30);
        Database db;
        fixture->openDatabase(db);
        const qint64 id = PaymentActions::recordPayment(db,
                                                        {QStringLiteral("王女士"), QString(), QStringLiteral("10"),
                                                         QStringLiteral("2026-03-15"), QStringLiteral("转账"),
                                                         QString(), QStringLiteral("小张")},
                                                        QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        // The order of the two pairs matters. The ordinary user has to be refused while the
        // payment still exists, for the second pair then deletes it.
        for (const auto& [user, reason] : {std::pair{QStringLiteral("小张"), PaymentRefusal::NotAllowed},
                                           std::pair{Schema::superAdministrator, PaymentRefusal::Gone}}) {
            // The first deletion is the proper one and must succeed; the same call repeated below
            // then finds the payment gone. Were this one refused, its exception would leave the
            // loop uncaught and fail the test.
            if (reason == PaymentRefusal::Gone)
                PaymentActions::deletePayment(db, id, user);
            try {
                PaymentActions::deletePayment(db, id, user);
                QFAIL("deleted");
            } catch (const PaymentRefused& e) {
                QCOMPARE(e.reason(), reason);
            }
        }
        // The payment of 10 had brought the 30 down to 20; after the deletion the full 30 are owed
        // again. The space before the name checks that it is trimmed here too.
        QCOMPARE(PaymentActions::outstanding(db, QStringLiteral(" 王女士"), QString()), 30.0);
    }

    // The customer window as a user works it: largest arrears first, the quick search by pinyin initials
    // and contact, "收款" refused above the arrears (the dialog stays), then taken; another till's payment
    // shows too.
    void customerWindowAsAUserWorksIt() {
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2026-01-02"), 0);
        addSale(QStringLiteral("李先生"), QVariant(), QStringLiteral("2026-02-01"), 100);
        addSale(QString(), QVariant(), QStringLiteral("2026-02-01"), 5); // nobody's account
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().customers->trigger();
        CustomerWindow& window = shop->customers();
        QVERIFY(window.isVisible());
        auto* grid = child<QTableView>(window, "CustomerGrid");
        // Reads what the grid shows rather than the data behind it, so sorting, filtering and
        // number formatting are all part of the comparison. The last of the seven columns is the
        // day of the last payment, empty until there is one.
        auto rows = [grid] {
            QStringList out;
            const QAbstractItemModel* m = grid->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        // The sale without a customer appears in no row and is missing from the footer as well:
        // 400 is four sales of 100, and 180 is 100 and 80, without the 5 that nobody owes.
        QCOMPARE(rows(), QStringList({"李先生||1|100|100|2026-02-01|", "王女士|138|2|200|80|2026-01-05|",
                                      "王女士|139|1|100|0|2026-01-02|"}));
        QCOMPARE(child<QLabel>(window, "CustomerFooter")->text(),
                 QStringLiteral("合计：3 位客户，购买金额 400，欠款 180"));
        // "wns" stands for the initials of wang nü shi and finds both customers of that name;
        // "138" narrows the list to the one with that contact. The search stays set, so the
        // payment below goes to the only row left.
        auto* search = child<QLineEdit>(window, "CustomerSearch");
        search->setText(QStringLiteral("wns"));
        QCOMPARE(grid->model()->rowCount(), 2);
        search->setText(QStringLiteral("138"));
        QCOMPARE(grid->model()->rowCount(), 1);

        // 收款: 81 is refused and the dialog stays; 45 is taken.
        fixture->dialogs().expectInformation(QStringLiteral("收款金额超过欠款：王女士 现在欠款 80 元，收款 81 元。"));
        bool refusedAndStayed = false;
        // The click on the payment button does not return while the dialog is open, so the work
        // inside it has to be queued first. The timer fires once the dialog's own event loop runs.
        // A QVERIFY in here leaves only the lambda, which is why the result is carried out in a
        // flag and checked afterwards.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PaymentDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            child<QLineEdit>(*dialog, "PaymentAmount")->setText(QStringLiteral("81"));
            child<QPushButton>(*dialog, "PaymentOk")->click();
            // Taken between the two attempts: the refused 81 must leave the dialog open, so that
            // the amount can be corrected and sent again without starting over.
            refusedAndStayed = dialog->isVisible();
            child<QLineEdit>(*dialog, "PaymentAmount")->setText(QStringLiteral("45"));
            child<QPushButton>(*dialog, "PaymentOk")->click();
        });
        child<QPushButton>(window, "PaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(refusedAndStayed);
        // 80 less the 45 taken leaves 35; the refused 81 left no trace. The number of sales, the
        // amount and the last sale stay, since a payment changes none of them.
        QTRY_COMPARE(rows(), QStringList({"王女士|138|2|200|35|2026-01-05|2026-03-15"}));

        // Another till takes the rest: the window follows.
        Database other;
        fixture->openDatabase(other);
        PaymentActions::recordPayment(other,
                                      {QStringLiteral("王女士"),
                                       QStringLiteral("138"),
                                       QStringLiteral("35"),
                                       QStringLiteral("2026-03-16"),
                                       QStringLiteral("转账"),
                                       {},
                                       QStringLiteral("小张")},
                                      QDateTime(QDate(2026, 3, 16), QTime(10, 0)));
        // Writes over another connection are unknown to the shop until it catches up. The window
        // may redraw only once events are handled, hence the waiting comparison rather than a
        // plain one.
        shop->data().catchUp();
        QTRY_COMPARE(rows(), QStringList({"王女士|138|2|200|0|2026-01-05|2026-03-16"}));

        // The current customer stays current when another till's write reorders and shortens the list.
        search->clear();
        // With the search cleared the list is 李先生 owing 100, then the two of the name 王女士 owing 0,
        // ordered by contact. Row 2 is therefore the one with 139, which the next check confirms
        // before the list is changed.
        grid->setCurrentIndex(grid->model()->index(2, 0));
        QCOMPARE(grid->currentIndex().data().toString() + grid->model()->index(2, 1).data().toString(),
                 QStringLiteral("王女士139"));
        other.execute(QStringLiteral("delete from data1 where g='李先生'"));
        shop->data().catchUp();
        QTRY_COMPARE(grid->model()->rowCount(), 2);
        // The row is asked for again after the deletion, because the customer has moved up from
        // row 2 to row 1. Keeping the old row number instead of the customer would leave the
        // selection on nobody.
        const int at = grid->currentIndex().row();
        QCOMPARE(grid->model()->index(at, 0).data().toString() + grid->model()->index(at, 1).data().toString(),
                 QStringLiteral("王女士139"));
    }

    // The customers' totals follow every write record by record, this program's and another till's, and
    // end exactly as the engine counts them.
    void customerTotalsFollowEveryWrite() {
        addShirts();
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        const qint64 last = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        const qint64 li = addSale(QStringLiteral("李先生"), QVariant(), QStringLiteral("2026-02-01"), 100);
        addSale(QStringLiteral("赵"), QStringLiteral("1"), QStringLiteral("2026-02-02"), 0);
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        QCOMPARE(keptCustomers(data), engineCustomers());
        // The customer list, open meanwhile, moves only the customers that changed; its rows in order must be
        // those of a list counted afresh: largest arrears first, then by name and contact.
        shop->mainForm().items().customers->trigger();
        const QAbstractItemModel* grid = child<QTableView>(shop->customers(), "CustomerGrid")->model();
        // Only the first six columns are read. The seventh, the day of the last payment, is not
        // among the figures engineCustomers counts from the sales.
        auto listed = [grid] {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 6; ++c)
                    cells << grid->index(r, c).data().toString();
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        auto afresh = [this] {
            QStringList rows = engineCustomers();
            // Field 4 is the arrears, compared as a number, since as text "95.5" would come before
            // "195.5". Equal arrears fall back to the name and then the contact; without those,
            // customers owing the same could stand in either order and the comparison would be
            // left to chance.
            std::sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
                const QStringList x = a.split(QLatin1Char('|')), y = b.split(QLatin1Char('|'));
                if (x[4].toDouble() != y[4].toDouble())
                    return x[4].toDouble() > y[4].toDouble();
                if (x[0] != y[0])
                    return x[0] < y[0];
                return x[1] < y[1];
            });
            return rows;
        };
        // Remembered after the list was opened and the first count was made, so that the
        // comparison at the end covers just the writes below.
        const quint64 forgotten = data.catchUpCounts().forgotten;
        Database other;
        fixture->openDatabase(other);
        // Each step builds on the one before, so they cannot be reordered or left out alone. The
        // arrears of 王女士 run 80, 95.5 after the sale, 195.5 once 李先生's sale becomes hers, 145.5
        // after a deletion and 45.1 after the payment of 100.4.
        const std::vector<std::pair<const char*, std::function<void()>>> writes{
            {"a sale of this till",
             [&] {
                 sellShirts(data, QStringLiteral(" 王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"),
                            QStringLiteral("2"), QStringLiteral("15.5"));
             }},
            {"another till's sale of a new customer",
             [&] {
                 other.execute(QStringLiteral("insert into data1 (a,g,[4],[6],day1) values ('帽子','孙',9.9,0.1,"
                                              "'2026-03-01')"));
             }},
            {"the only sale of a customer renamed to another",
             [&] { other.execute(QStringLiteral("update data1 set g='王女士 ', i='138' where ID=?"), {li}); }},
            {"the last sale of a customer deleted",
             [&] { other.execute(QStringLiteral("delete from data1 where ID=?"), {last}); }},
            {"a payment of this till",
             [&] {
                 PaymentActions::recordPayment(data.database(),
                                               {QStringLiteral("王女士"),
                                                QStringLiteral("138"),
                                                QStringLiteral("100.4"),
                                                QStringLiteral("2026-03-02"),
                                                QStringLiteral("现金"),
                                                {},
                                                Schema::superAdministrator},
                                               QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
             }},
            {"a sale moved to a later day by another till",
             [&] { other.execute(QStringLiteral("update data1 set day1='2026-04-01' where g='赵'")); }},
            {"every sale of a customer deleted",
             [&] { other.execute(QStringLiteral("delete from data1 where g='孙'")); }},
        };
        // The totals and the open list are checked after each write and not only at the end, so
        // that two errors cannot cancel out and the failure message names the step. catchUp is
        // called for this till's own writes too.
        for (const auto& [what, write] : writes) {
            write();
            data.catchUp();
            QTRY_VERIFY2(listed() == afresh(),
                         qPrintable(QLatin1String(what) + QStringLiteral(": ") + listed().join(QLatin1Char(' '))));
            QVERIFY2(keptCustomers(data) == engineCustomers(),
                     qPrintable(QStringLiteral("%1: %2 / %3")
                                    .arg(QLatin1String(what), keptCustomers(data).join(QLatin1Char(' ')),
                                         engineCustomers().join(QLatin1Char(' ')))));
        }
        QCOMPARE(data.catchUpCounts().forgotten, forgotten); // followed in place, never counted again
        // A last check against fixed figures, in case both ways of counting went wrong alike. The
        // three sales left to 王女士 are 100, 40 and 100, making 240, and her last day comes from the
        // sale that used to be 李先生's.
        QCOMPARE(keptCustomers(data), QStringList({"王女士|138|3|240|45.1|2026-02-01", "赵|1|1|100|0|2026-04-01"}));
    }

    // The customers are counted on the thread that loads the sale records; what other tills and this one wrote
    // meanwhile is applied when the rows are taken over, and the count ends as the engine's.
    void customersCountedWhileTheSalesLoadApart() {
        addShirts();
        const qint64 first = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        const qint64 second = addSale(QStringLiteral("李先生"), QVariant(), QStringLiteral("2026-01-02"), 10);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-03"), 5);
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        QSemaphore snapshotTaken, writesDone;
        // The hook runs on the loading side and holds it between two semaphores, which puts the
        // writes below exactly between its reading and the taking over of the rows. It must be set
        // before preloadLists starts the load.
        data.setApartLoadHook([&] {
            snapshotTaken.release();
            writesDone.acquire();
        });
        data.preloadLists();
        // Waits ten seconds at most, so a load that never reaches the hook fails the test instead
        // of hanging it. No write may come before this point, or it might already be part of what
        // was read.
        QVERIFY(snapshotTaken.tryAcquire(1, 10000));
        sellShirts(data, QStringLiteral("新客户"), QString(), QStringLiteral("2026-01-04"), QStringLiteral("1"),
                   QStringLiteral("20"));
        Database other;
        fixture->openDatabase(other);
        // The two writes hit sales that the load has already seen. A count that only added new
        // sales would still hold the deleted 30 and would keep 李先生 as a customer.
        other.execute(QStringLiteral("delete from data1 where ID=?"), {first});
        other.execute(QStringLiteral("update data1 set g='王女士', i='138' where ID=?"), {second});
        writesDone.release();
        QTRY_VERIFY_WITH_TIMEOUT(!data.isPreloading(), 10000);
        // First against SQL, then against the figures themselves: 王女士 keeps the renamed sale owing
        // 10 and her third owing 5, which gives 200 and 15. Plain text order puts 新客户 before her.
        QCOMPARE(keptCustomers(data), engineCustomers());
        QCOMPARE(keptCustomers(data), QStringList({"新客户||1|20|20|2026-01-04", "王女士|138|2|200|15|2026-01-03"}));
    }

    // The customer list opened while the sale records are still being read after a login: it shows at once,
    // saying it is counting, and its customers come with the records, a sale made meanwhile included.
    void customerListOpensWhileTheSalesLoad() {
        addShirts();
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        auto shop = fixture->start();
        QVERIFY(shop);
        QSemaphore snapshotTaken, goOn;
        // start() has loaded the lists already, so the hook goes in afterwards and stops only the
        // second load. While that load waits, the test's thread stays free to open the window and
        // to sell.
        shop->data().setApartLoadHook([&] {
            snapshotTaken.release();
            goOn.acquire();
        });
        shop->data().preloadLists(); // the sale records read again, as right after a login
        QVERIFY(snapshotTaken.tryAcquire(1, 10000));
        shop->mainForm().items().customers->trigger();
        CustomerWindow& window = shop->customers();
        QVERIFY(window.isVisible());
        auto* grid = child<QTableView>(window, "CustomerGrid");
        // Both checks belong to the time in which the load is held up: no customers yet, and a
        // footer saying so. They would prove nothing after goOn is released.
        QCOMPARE(grid->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>(window, "CustomerFooter")->text(), QStringLiteral("正在统计客户……"));
        sellShirts(shop->data(), QStringLiteral("新客户"), QString(), QStringLiteral("2026-01-04"), QStringLiteral("1"),
                   QStringLiteral("20"));
        goOn.release();
        // The two customers are the one from the first load and the one whose sale was made while
        // the records were being read. Losing the second would leave the list at one row for good,
        // and the wait would run out.
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 2, 10000);
        QCOMPARE(keptCustomers(shop->data()), engineCustomers());
        QVERIFY(child<QLabel>(window, "CustomerFooter")->text().startsWith(QStringLiteral("合计：2 位客户")));
    }

    // The day's report as a user works it: a checkout at the counter, sales of another user and of before
    // sales kept their user, payments by method, arrears partly paid back; against hand-computed figures.
    void dayReport() {
        fixture->clock().set(QDateTime(QDate(2026, 3, 15), QTime(18, 0)));
        // One kind of coat, bought in at 60 and sold at 100 with five in stock. Two of them at the
        // counter therefore bring an amount of 200 and a profit of 80.
        fixture->exec(QStringLiteral("insert into data (a,c,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('风衣','FY1',60,5,300,100,0,0,5,300,'2026-03-01')"));
        // The column k holds the user who sold and a5 the profit. The hat leaves k empty, as in
        // sales from before the user was kept, and the sale of 999 lies a day earlier so that it
        // shows only once the range is widened.
        const QString sale = QStringLiteral("insert into data1 (a,g,k,[3],[4],a5,[6],day1) values (?,?,?,?,?,?,?,?)");
        fixture->exec(sale, {"衬衫", "王女士", "小张", 1, 150, 50, 100, "2026-03-15"});
        fixture->exec(sale, {"帽子", QVariant(), QVariant(), 3, 90, 30, 0, "2026-03-15"});
        fixture->exec(sale, {"衬衫", QVariant(), "小张", 1, 999, 1, 0, "2026-03-14"});
        {
            Database db;
            fixture->openDatabase(db);
            // The amount is plain ASCII and may go through QLatin1String. The method and the user
            // hold Chinese characters, which that class would garble, so they are read as UTF-8.
            auto pay = [&](const char* amount, const char* method, const char* user) {
                PaymentActions::recordPayment(db,
                                              {QStringLiteral("王女士"),
                                               QString(),
                                               QLatin1String(amount),
                                               QStringLiteral("2026-03-15"),
                                               QString::fromUtf8(method),
                                               {},
                                               QString::fromUtf8(user)},
                                              QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
            };
            pay("40", "现金", "小张");
            pay("10", "转账", "超级管理员");
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        // Two coats at the counter, paid in full.
        QVERIFY(shop->counter().scan(QStringLiteral("FY1"), &shop->mainForm()));
        QVERIFY(shop->counter().scan(QStringLiteral("FY1"), &shop->mainForm()));
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        child<QPushButton>(shop->counter(), "CheckoutButton")->click();
        VERIFY_DIALOGS(*fixture);

        child<QAction>(shop->mainForm(), "DayReportAction")->trigger();
        DayReportWindow& report = shop->dayReport();
        QVERIFY(report.isVisible());
        const Dataset& rows = *report.findChild<Dataset*>(QStringLiteral("DayReportRows"));
        // All fields in the order of the dataset, not of the grid, so a field added to the report
        // shifts the expected texts below. A payment method nobody used is an empty cell rather
        // than 0.
        auto shown = [&] {
            QStringList out;
            for (int r = 0; r < rows.rowCount(); ++r) {
                QStringList cells;
                for (int f = 0; f < rows.fieldCount(); ++f)
                    cells << rows.textAt(r, f);
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        // user|sales|items|amount|profit|arrears given|returns|returned|discounts|approved|tenders|cash|transfer|
        // card|other|cash expected
        QCOMPARE(shown(),
                 QStringList(
                     {"小张|1|1|150|50|100|0|0|0|0||40||||90", "超级管理员|1|2|200|80|0|0|0|0|0|现金 200||10|||200",
                      "（未记录）|1|3|90|30|0|0|0|0|0||||||90", "合计|3|6|440|160|100|0|0|0|0|现金 200|40|10|||380"}));
        QVERIFY(report.grid()->isColumnVisible(4));
        // A range: the day before adds its sale.
        child<DateBox>(report, "DayReportFrom")->setDate(QDate(2026, 3, 14));
        child<QPushButton>(report, "DayReportShow")->click();
        // The sale of 999 with a profit of 1 joins in: 440 becomes 1439, 160 becomes 161 and the
        // cash expected rises by 999 to 1379.
        QCOMPARE(shown().last(), QStringLiteral("合计|4|7|1439|161|100|0|0|0|0|现金 200|40|10|||1379"));
        // Another till's payment shows while the report is open.
        {
            Database other;
            fixture->openDatabase(other);
            PaymentActions::recordPayment(other,
                                          {QStringLiteral("王女士"),
                                           QString(),
                                           QStringLiteral("5"),
                                           QStringLiteral("2026-03-15"),
                                           QStringLiteral("刷卡"),
                                           {},
                                           QStringLiteral("小张")},
                                          QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        }
        shop->data().catchUp();
        // The 5 paid by card get a column of their own and leave the expected cash at 1379.
        QTRY_COMPARE(shown().last(), QStringLiteral("合计|4|7|1439|161|100|0|0|0|0|现金 200|40|10|5||1379"));
        // The slip for the receipt printer tells the same, the profit only when asked for.
        const std::vector<DayReportRow> figures =
            DayReport::compute(shop->data().database(), QDate(2026, 3, 15), QDate(2026, 3, 15));
        QStringList slip;
        for (const SlipRow& row :
             DayReport::slip(figures, QDate(2026, 3, 15), QDate(2026, 3, 15), {}, false, QStringLiteral("店员")))
            slip << row.text;
        QVERIFY(slip.contains(QStringLiteral("收款（现金）：40")));
        QVERIFY(slip.contains(QStringLiteral("应有现金：380")));
        QVERIFY(!slip.join(QLatin1Char(' ')).contains(QStringLiteral("利润")));
    }

    // The summary of a period: what was bought in and sold then, per item, with its stock now; the lower
    // chart from one day to another.
    void summaryAndChartForAPeriod() {
        const QString stock = QStringLiteral("insert into data (a,b,[2],[3],[5],[6],[7],[8],day1) values "
                                             "(?,?,?,?,?,?,?,?,?)");
        // In these records [2] and [3] are the quantity and amount bought in, and [7] and [8] what
        // is left. The shirts come in two records on purpose, one before the period and one inside
        // it, so that the purchases of the period and the stock of today differ.
        fixture->exec(stock, {"衬衫", "XL", 10, 100, 4, 80, 6, 60, "2026-02-20"});
        fixture->exec(stock, {"衬衫", "XL", 5, 50, 0, 0, 5, 50, "2026-03-02"});
        fixture->exec(stock, {"长裤", QVariant(), 8, 160, 1, 30, 7, 140, "2026-01-01"});
        fixture->exec(stock, {"帽子", "M", 3, 30, 0, 0, 3, 30, "2026-01-01"}); // nothing moved in March
        const QString sale = QStringLiteral("insert into data1 (a,b,[3],[4],a5,day1) values (?,?,?,?,?,?)");
        // The sales sit on the edges of the period: 1 and 31 March must count, 28 February must
        // not.
        fixture->exec(sale, {"衬衫", "XL", 3, 60, 30, "2026-03-01"});
        fixture->exec(sale, {"衬衫", "XL", 1, 20, 10, "2026-02-28"});
        fixture->exec(sale, {"长裤", QVariant(), 1, 30, 10, "2026-03-31"});
        auto shop = fixture->start();
        QVERIFY(shop);
        SummaryWindow& summary = shop->summary();
        child<QAction>(shop->mainForm(), "N11")->trigger();
        summary.setPeriod(true, QDate(2026, 3, 1), QDate(2026, 3, 31));
        const Dataset* rows = summary.grid()->dataset();
        QCOMPARE(rows->objectName(), QStringLiteral("SummaryPeriod"));
        QStringList shown;
        for (int r = 0; r < rows->rowCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < rows->fieldCount(); ++f)
                cells << rows->textAt(r, f);
            shown << cells.join(QLatin1Char('|'));
        }
        // a|b|c|d|bought|bought amount|sold|sold amount|stock|stock amount
        QCOMPARE(shown, QStringList({"衬衫|XL|||5|50|3|60|11|110", "长裤||||0|0|1|30|7|140"}));
        // Column 6 is the quantity sold: 3 shirts and 1 pair of trousers. It is the figure watched
        // next, when the two pairs sold by another till must bring it to 6.
        QCOMPARE(summary.grid()->footerText(6), QStringLiteral("4"));
        // Another till sells in the period: the period on the screen follows.
        Database other;
        fixture->openDatabase(other);
        other.execute(sale, {"长裤", QVariant(), 2, 70, 20, "2026-03-20"});
        shop->data().catchUp();
        QTRY_COMPARE(summary.grid()->footerText(6), QStringLiteral("6"));
        // Unticked: all time again, the kept summary.
        summary.setPeriod(false, QDate(2026, 3, 1), QDate(2026, 3, 31));
        // Compares addresses: the grid must go back to the data module's own summary and not to a
        // copy or a fresh count. That one lists the hats too, hence three rows.
        QCOMPARE(summary.grid()->dataset(), &shop->data().summary());
        QCOMPARE(shop->data().summary().rowCount(), 3);

        SalesDetailWindow& sales = shop->salesDetail();
        sales.show();
        SalesCharts* charts = sales.findChild<SalesCharts*>();
        QVERIFY(charts);
        charts->setDayRange(true, QDate(2026, 2, 27), QDate(2026, 3, 1));
        charts->showDaily(SalesCharts::Measure::Amount);
        // The first value of a point is the day's place in the range, starting at 1, and not the
        // day of the month. 28 February is the second day and 1 March the third; the first day had
        // no sale and so has no point.
        QCOMPARE(charts->dailyChart()->points(), QList<QPointF>({{2, 20}, {3, 60}}));
        // So does the chart, as it was asked for, whatever the boxes hold now.
        charts->setDayRange(false, QDate(2026, 2, 1), QDate(2026, 2, 2));
        other.execute(sale, {"帽子", "M", 1, 15, 5, "2026-02-27"});
        shop->data().catchUp();
        QTest::qWait(0);
        // Its page shown.
        child<QTabWidget>(sales, "PageControl1")->setCurrentWidget(charts);
        QTRY_COMPARE(charts->dailyChart()->points(), QList<QPointF>({{1, 15}, {2, 20}, {3, 60}}));
        fixture->dialogs().expectError(QStringLiteral("起止日期最多一年（366 天），请缩短日期范围。"));
        // From 1 January 2025 to 1 March 2026 are 425 days. Setting the range alone raises
        // nothing; the refusal comes with the click.
        charts->setDayRange(true, QDate(2025, 1, 1), QDate(2026, 3, 1));
        child<QPushButton>(*charts, "Button14")->click();
        VERIFY_DIALOGS(*fixture);
    }

    // A limited user sees no purchase price or profit in any of these windows.
    void limitedUserSeesNoProfit() {
        fixture->exec(QStringLiteral("insert into userdb (username, passwd) values ('店员', ?)"),
                      {MakePasswordHash(QStringLiteral("794"))});
        // Sold on the day the clock is set to below, so that the day report has a row at all.
        // Without one the checks on the profit would have nothing to look at.
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-03-15"), 30);
        fixture->clock().set(QDateTime(QDate(2026, 3, 15), QTime(18, 0)));
        auto shop = fixture->startWithoutLogin();
        TestShop::logIn(*shop, QStringLiteral("店员"), QStringLiteral("794"));
        child<QAction>(shop->mainForm(), "DayReportAction")->trigger();
        DayReportWindow& report = shop->dayReport();
        const Dataset& rows = *report.findChild<Dataset*>(QStringLiteral("DayReportRows"));
        QVERIFY(rows.rowCount() > 0);
        // The profit column is found by its field name, not by its position, so the check still
        // holds if the columns are rearranged.
        for (int c = 0; c < report.grid()->columns().size(); ++c)
            if (report.grid()->columns()[c].field == QLatin1String("profit"))
                QVERIFY(!report.grid()->isColumnVisible(c));
        // Hiding the column is not enough: the profit must be missing from the rows themselves,
        // where an export or another view could otherwise pick it up.
        for (int r = 0; r < rows.rowCount(); ++r)
            QVERIFY(rows.isNullAt(r, rows.fieldIndex(QStringLiteral("profit"))));
        child<QAction>(shop->mainForm(), "N11")->trigger();
        shop->summary().setPeriod(true, QDate(2026, 3, 1), QDate(2026, 3, 31));
        // These are the three amounts of the period summary: bought in, sold and in stock. The
        // quantities between them remain visible.
        for (int c : {5, 7, 9})
            QVERIFY(!shop->summary().grid()->isColumnVisible(c));
        shop->mainForm().items().customers->trigger();
        const QAbstractItemModel* customers = child<QTableView>(shop->customers(), "CustomerGrid")->model();
        for (int c = 0; c < customers->columnCount(); ++c) {
            const QString title = customers->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(!title.contains(QStringLiteral("利润")) && !title.contains(QStringLiteral("进")),
                     qPrintable(title));
        }
    }

    // The statement against a hand-computed fixture: all time and a period, then a payment deleted from it.
    // Two tills at once on one customer, as processes of their own: one takes payments of 3.37, the other
    // deletes her sales one by one. Her statement's closing balance ends equal to what she owes by SQL, and
    // no sale owes more than it gave.
    void twoTillsPayAndDeleteAtOnce() {
        constexpr int sales = 30;
        // The sales differ a little from one another: the amount runs from 10 to 16 and the
        // arrears from 5 to 11, so 5 of each sale count as paid at once. The payments of 3.37
        // never fit the whole arrears evenly and keep crossing from one sale to the next.
        for (int i = 0; i < sales; ++i)
            fixture->exec(QStringLiteral("insert into data1 (a,g,i,[3],[4],[6],day1) values ('衬衫','王女士','138',1,"
                                         "?,?,?)"),
                          {10 + i % 7, 5 + i % 7, QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)});
        std::vector<pid_t> running;
        for (int till = 0; till < 2; ++till) {
            // Real processes, not threads, so that the two tills share nothing but the database.
            // Each child opens its own DataModule after the fork, because a database connection
            // must not be carried over into a child process.
            const pid_t child = fork();
            if (child == 0) {
                int failures = 0;
                try {
                    const std::unique_ptr<DataModule> data = fixture->openData();
                    for (int i = 0; i < sales; ++i) {
                        // The inner try stands inside the loop, so a till whose payment is refused
                        // goes on with the next round. Any other exception ends the loop and is
                        // reported to the parent through the exit code, since a failed check
                        // inside the child would not reach the parent's test log.
                        try {
                            if (till == 0)
                                PaymentActions::recordPayment(data->database(),
                                                              {QStringLiteral("王女士"),
                                                               QStringLiteral("138"),
                                                               QStringLiteral("3.37"),
                                                               QStringLiteral("2026-03-01"),
                                                               QStringLiteral("现金"),
                                                               {},
                                                               QStringLiteral("小张")},
                                                              QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
                            else if (i % 2 == 0)
                                SaleActions::deleteSale(*data, sales - i, SaleActions::WithoutStockRecord::Delete);
                        } catch (const PaymentRefused&) {
                            // nothing left to pay
                        }
                    }
                } catch (...) {
                    ++failures;
                }
                // _exit and not exit or return: the child must neither run on into the remaining
                // tests nor run the parent's exit handlers and static destructors. The data module
                // is already closed here, as its scope has ended.
                _exit(failures == 0 ? 0 : 1);
            }
            running.push_back(child);
        }
        QCOMPARE(exitCodesOf(running), std::vector<int>(running.size(), 0));
        Database db;
        fixture->openDatabase(db);
        // Answers in whole hundredths, so that sums of fractions can be compared exactly: 3.37
        // becomes 337. Counts come out a hundred times too large as well, which is why they are
        // divided by 100 below.
        auto sum = [&](const QString& sql) {
            Statement st = db.prepare(sql);
            st.step();
            return qint64(std::llround(st.number(0) * 100));
        };
        const qint64 owed = sum(QStringLiteral("select coalesce(sum([6]),0) from data1 where [6]>0"));
        // What she has paid less the shares that still belong to an existing sale is the credit
        // she holds. The join drops shares whose sale is gone, so their money counts as credit
        // here.
        const qint64 held =
            sum(QStringLiteral("select coalesce(sum(amount),0) from payments")) -
            sum(QStringLiteral("select coalesce(sum(pi.amount),0) from payment_items pi join data1 s on s.ID=pi.sale"));
        const PaymentActions::Balances b =
            PaymentActions::statementBalances(db, QStringLiteral("王女士"), QStringLiteral("138"), {}, {});
        QCOMPARE(Texts::general(b.closing), Texts::general(double(owed - held) / 100));
        QCOMPARE(sum(QStringLiteral("select count(*) from data1")) / 100, sales / 2);
        // Every share went with its sale; no sale owes below 0 or, with what it received, above its amount.
        QCOMPARE(sum(QStringLiteral("select count(*) from payment_items pi where not exists (select 1 from data1 s "
                                    "where s.ID=pi.sale)")) /
                     100,
                 0);
        // Arrears plus the shares received may not exceed the amount of the sale. The 0.001 only
        // allows for the inexactness of stored fractions and is well below the smallest unit of
        // money.
        QCOMPARE(sum(QStringLiteral("select count(*) from data1 s where s.[6] < 0 or s.[6] + coalesce((select "
                                    "sum(amount) from payment_items pi where pi.sale=s.ID),0) > s.[4] + 0.001")) /
                     100,
                 0);
        QCOMPARE(CustomerAccounts::credit(db, QStringLiteral("王女士"), QStringLiteral("138")), held);
        // Credit and arrears never stand side by side: what she holds has paid what she owed.
        QVERIFY(owed == 0 || held == 0);
        // The customer list tells the same.
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().customers->trigger();
        auto* grid = child<QTableView>(shop->customers(), "CustomerGrid");
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 4).data().toString(), Texts::general(b.closing));
    }

    // The correction panel opened on a sale of 10 owing 10; another till writes before the user saves. What the
    // user did not touch keeps what the other till wrote; a field both changed asks, naming both values.
    void correctionWritesWhatTheUserChanged_data() {
        QTest::addColumn<QString>("other"); // "pay 10" or an update of data1
        QTest::addColumn<QString>("owed");  // typed in the panel (its arrears box)
        QTest::addColumn<QString>("name");  // typed in the customer box
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("question"); // the clash named, empty: none
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QString>("stored"); // arrears|customer|remark afterwards
        // The arrears box still says 10 from before the payment, but the user did not touch it.
        // Writing it back would undo the settlement, so 0 must be stored and no question asked.
        QTest::newRow("only the remark, after a payment") << "pay 10"
                                                          << "10"
                                                          << "王女士"
                                                          << "已打包"
                                                          << "" << false << "0|王女士|已打包";
        // The user changes 10 to 8 while the payment has made it 0, so both changed the field and
        // the question names both values. Answered with no, nothing is saved.
        QTest::newRow("the arrears too, after a payment: kept")
            << "pay 10"
            << "8"
            << "王女士"
            << ""
            << "欠款金额：另一台收银机改为“0”，您改为“8”" << false << "0|王女士|";
        // One changes the remark, the other the name. Both must survive, without a question, as
        // the remark box was left as it was opened.
        QTest::newRow("another field each") << "update data1 set j='急'"
                                            << "10"
                                            << "王女"
                                            << ""
                                            << "" << false << "10|王女|急";
        QTest::newRow("the same field both, overwritten")
            << "update data1 set g='王太太'"
            << "10"
            << "王小姐"
            << ""
            << "客户名称：另一台收银机改为“王太太”，您改为“王小姐”" << true << "10|王小姐|";
        // Both tills arrive at the same name, so there is nothing to decide and no question may
        // appear.
        QTest::newRow("the same change on both") << "update data1 set g='王小姐'"
                                                 << "10"
                                                 << "王小姐"
                                                 << ""
                                                 << "" << false << "10|王小姐|";
    }
    void correctionWritesWhatTheUserChanged() {
        QFETCH(QString, other);
        QFETCH(QString, owed);
        QFETCH(QString, name);
        QFETCH(QString, remark);
        QFETCH(QString, question);
        QFETCH(bool, overwrite);
        QFETCH(QString, stored);
        const qint64 id = addSale(QStringLiteral("王女士"), QString(), QStringLiteral("2026-01-01"), 10);
        // addSale stores an amount of 100, so it is lowered to 10 here to make the sale owe
        // exactly what it came to.
        fixture->exec(QStringLiteral("update data1 set [4]=10"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& ledger = shop->salesDetail();
        ledger.show();
        // Opening the panel comes before the other till's write, since it is the values read at
        // this moment that the save has to compare with. No catchUp is called in between: saving
        // must notice the change by itself.
        child<QAction>(ledger, "N7")->trigger();
        SalesRecordPanel& panel = *ledger.recordPanel();
        QCOMPARE(child<QLineEdit>(panel, "Edit8")->text(), QStringLiteral("10"));
        if (other == QLatin1String("pay 10")) {
            Database db;
            fixture->openDatabase(db);
            PaymentActions::recordPayment(db,
                                          {QStringLiteral("王女士"),
                                           QString(),
                                           QStringLiteral("10"),
                                           QStringLiteral("2026-02-01"),
                                           QStringLiteral("现金"),
                                           {},
                                           QStringLiteral("小张")},
                                          QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
        } else {
            fixture->exec(other);
        }
        child<QLineEdit>(panel, "Edit8")->setText(owed);
        child<QLineEdit>(panel, "Edit9")->setText(name);
        child<QLineEdit>(panel, "Edit12")->setText(remark);
        // Answering no to the question brings a second message saying that nothing was saved. If
        // no clash is expected nothing is queued here, and VERIFY_DIALOGS then covers the case of
        // a question asked for no reason.
        if (!question.isEmpty()) {
            fixture->dialogs().expectConfirm(QStringLiteral("您打开这条销售记录以后，另一台收银机也修改了它：\n") +
                                                 question +
                                                 QStringLiteral("\n\n是否用您的修改覆盖另一台收银机的修改？"),
                                             overwrite);
            if (!overwrite)
                fixture->dialogs().expectInformation(QStringLiteral("修改没有保存。"));
        }
        child<QPushButton>(panel, "Button12")->click();
        VERIFY_DIALOGS(*fixture);
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select [6],g,j from data1 where ID=?"));
        st.bind({id});
        QVERIFY(st.step());
        QCOMPARE(QStringList({Texts::general(st.number(0)), st.text(1), st.text(2)}).join(QLatin1Char('|')), stored);
        // Only one row was read, so the query is let go before the same connection is used for the
        // statement.
        st = Statement();
        // What the sale gave stays what it was: 10, owed or settled.
        const std::vector<PaymentActions::StatementRow> rows =
            PaymentActions::statementRows(db, stored.section(QLatin1Char('|'), 1, 1), QString(), {}, {}, 0);
        QVERIFY(!rows.empty());
        QCOMPARE(rows.front().owed, 10.0);
    }

    // A payment of 12 settled a sale of 5 (A) and 7 of a sale of 10 (B, owing 3); then sales and payments are
    // deleted and corrected, here or by another till. The customer list, her statement and the day's books
    // tell the balance SQL counts (arrears less what her payments hold beyond her live sales).
    void accountsAgreeAfterEachChange_data() {
        QTest::addColumn<QString>("steps"); // separated by ';'
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("arrears"); // of A and B ("-": gone)
        // The 5 that had settled A become free. 3 of them pay what B still owes, and the remaining
        // 2 are her credit, shown as a balance of -2.
        QTest::newRow("the settled sale deleted") << "delete A"
                                                  << ""
                                                  << "-2"
                                                  << "-|0";
        QTest::newRow("the sale owing 3 deleted") << "delete B"
                                                  << ""
                                                  << "-7"
                                                  << "0|-";
        // Here A vanishes by a plain SQL delete, so nobody moves the freed 5 on to B, which still
        // owes 3. The balance is 3 - 5 = -2 all the same, and that sameness is the point of the
        // row.
        QTest::newRow("the settled sale deleted by another till") << "other deletes A"
                                                                  << ""
                                                                  << "-2"
                                                                  << "-|3";
        QTest::newRow("the payment deleted") << "delete payment"
                                             << ""
                                             << "15"
                                             << "5|10";
        // Correcting B to 0 waives the last 3. Deleting the payment then gives back only what it
        // had settled, 5 to A and 7 to B, and not the waived 3.
        QTest::newRow("corrected to 0, then the payment deleted") << "correct B 0;delete payment"
                                                                  << ""
                                                                  << "12"
                                                                  << "5|7";
        // B came to 10 and has received 7, so it can owe 3 at most; 4 would make 11 out of a sale
        // of 10.
        QTest::newRow("corrected above what fits") << "correct B 4"
                                                   << "欠款金额 4 太多了：这笔销售金额 10，已经收款 7，最多还能欠 3。"
                                                   << "3"
                                                   << "0|3";
        QTest::newRow("corrected with three decimals") << "correct B 2.005"
                                                       << "欠款金额“2.005”最多只能有两位小数（到分）。"
                                                       << "3"
                                                       << "0|3";
        // Deleting A leaves a credit of 2. The new sale owes 20, the credit pays 2 of it, and the
        // balance is 18.
        QTest::newRow("the credit pays the next sale") << "delete A;sell 20"
                                                       << ""
                                                       << "18"
                                                       << "-|0";
    }
    void accountsAgreeAfterEachChange() {
        QFETCH(QString, steps);
        QFETCH(QString, refusal);
        QFETCH(QString, balance);
        QFETCH(QString, arrears);
        fixture->clock().set(QDateTime(QDate(2026, 3, 15), QTime(18, 0)));
        addShirts();
        const QString sale = QStringLiteral("insert into data1 (a,g,i,k,[1],[2],[3],[4],[6],day1) values "
                                            "('衬衫','王女士','138','小张',2,?,1,?,?,?)");
        // Put in by plain SQL, so that both have a fixed amount and arrears. No stock record
        // belongs to them, which is why deleting one asks a second question about the stock that
        // cannot be returned.
        fixture->exec(sale, {5, 5, 5, "2026-01-01"});
        fixture->exec(sale, {10, 10, 10, "2026-01-05"});
        // The keys of the two sales above, which must therefore be the first ones stored. For the
        // same reason the payment recorded next is deleted as number 1 further down.
        const qint64 a = 1, b = 2;
        auto shop = fixture->start();
        QVERIFY(shop);
        Database& db = shop->data().database();
        PaymentActions::recordPayment(db,
                                      {QStringLiteral("王女士"),
                                       QStringLiteral("138"),
                                       QStringLiteral("12"),
                                       QStringLiteral("2026-02-01"),
                                       QStringLiteral("现金"),
                                       {},
                                       QStringLiteral("小张")},
                                      QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
        SalesDetailWindow& ledger = shop->salesDetail();
        ledger.show();
        // The ledger's commands work on its current record, so the sale has to be made current
        // first. The check at the end fails if the sale was not in the ledger at all, where a
        // wrong record would otherwise be corrected or deleted.
        auto choose = [&](qint64 id) {
            Dataset& sales = shop->data().salesList();
            for (int r = 0; r < sales.rowCount(); ++r)
                if (sales.keyAt(r) == id)
                    sales.setCurrentRow(r);
            QCOMPARE(sales.keyAt(sales.currentRow()), id);
        };
        QString refused;
        for (const QString& step : steps.split(QLatin1Char(';'))) {
            const QStringList words = step.split(QLatin1Char(' '));
            // Tested before the plain "delete", whose branch would otherwise take the word
            // "payment" for sale B.
            if (words[0] == QLatin1String("delete") && words[1] == QLatin1String("payment")) {
                const qint64 id = 1;
                PaymentActions::deletePayment(db, id, Schema::superAdministrator);
            } else if (words[0] == QLatin1String("delete")) {
                // Through the ledger as a user: asked first, naming the payment.
                choose(words[1] == QLatin1String("A") ? a : b);
                child<QAction>(ledger, "N2")->trigger();
                const QString share = words[1] == QLatin1String("A") ? QStringLiteral("5") : QStringLiteral("7");
                // Three dialogs in the order in which they appear: the payment the sale has
                // received, the missing stock record, and the closing message. The share named is
                // 5 for A and 7 for B, out of the same payment of 12.
                fixture->dialogs().expectConfirm(
                    QStringLiteral(
                        "这笔销售已经收到收款：\n2026-02-01 现金收款 12 元（冲抵这笔销售 %1 元）\n删除后，已冲抵"
                        "的 %1 元留给这位客户，用来冲抵其他欠款（没有欠款时记为客户的余款）。确实要删除这条销售"
                        "记录吗？")
                        .arg(share),
                    true);
                fixture->dialogs().expectConfirm(
                    QStringLiteral(
                        "没有找到这条销售记录所对应的入库记录（可能已被删除或修改），删除后货品不会退回库存。确实要"
                        "删除这条销售记录吗？"),
                    true);
                fixture->dialogs().expectInformation(
                    QStringLiteral("销售记录已删除。没有找到对应的入库记录，库存没有退回。"));
                child<QPushButton>(*ledger.recordPanel(), "Button6")->click();
                VERIFY_DIALOGS(*fixture);
            } else if (words[0] == QLatin1String("other")) {
                fixture->exec(QStringLiteral("delete from data1 where ID=?"), {a});
                shop->data().catchUp();
            } else if (words[0] == QLatin1String("correct")) {
                choose(b);
                child<QAction>(ledger, "N7")->trigger();
                child<QLineEdit>(*ledger.recordPanel(), "Edit8")->setText(words[2]);
                // Queued only where the row expects a refusal. In the other rows an error message
                // would be an unexpected dialog.
                if (!refusal.isEmpty())
                    fixture->dialogs().expectError(refusal);
                child<QPushButton>(*ledger.recordPanel(), "Button12")->click();
                VERIFY_DIALOGS(*fixture);
            } else if (words[0] == QLatin1String("sell")) {
                // One shirt at 20 with the step's number as arrears, so "sell 20" is a sale for
                // which nothing is paid at once.
                sellShirts(shop->data(), QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-03-15"),
                           QStringLiteral("1"), words[1]);
            }
        }
        // The fetched column `arrears` hides the helper of the same name, hence the call through
        // `this`.
        QCOMPARE(this->arrears({a, b}), arrears);
        // SQL's count: arrears above 0, less what her payments hold beyond her live sales.
        Database side;
        fixture->openDatabase(side);
        auto sum = [&](const char* sql) {
            Statement st = side.prepare(QString::fromUtf8(sql));
            st.step();
            return qint64(std::llround(st.number(0) * 100));
        };
        const qint64 owed = sum("select coalesce(sum([6]),0) from data1 where trim(g)='王女士' and [6]>0");
        // This comes out negative-free only as a credit: shares of deleted sales leave the second
        // sum and so remain in `held`. After "delete B" the payment holds 12 and A keeps 5 of it,
        // so 7 are held and the balance is -7.
        const qint64 held = sum("select coalesce(sum(amount),0) from payments") -
                            sum("select coalesce(sum(pi.amount),0) from payment_items pi join data1 s on s.ID=pi.sale");
        QCOMPARE(Texts::general(double(owed - held) / 100), balance);
        // The customer list.
        shop->mainForm().items().customers->trigger();
        CustomerWindow& customers = shop->customers();
        auto* grid = child<QTableView>(customers, "CustomerGrid");
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->index(0, 4).data().toString(), balance);
        // Her statement.
        StatementWindow* statement = customers.openStatement();
        QVERIFY(statement);
        QCOMPARE(child<QLabel>(*statement, "ClosingBalance")->text(), QStringLiteral("期末欠款：") + balance);
        statement->close();
        // The day's books over every day: the arrears her sales gave less what she paid.
        const std::vector<DayReportRow> books = DayReport::compute(db, QDate(2026, 1, 1), QDate(2026, 3, 15));
        const DayReportRow& total = books.back();
        double paid = 0;
        for (const auto& [method, amount] : total.payments)
            paid += amount;
        // Rounded to two places before it becomes text, since differences of fractions may carry a
        // tiny remainder that would otherwise show up in the comparison.
        QCOMPARE(Texts::general(Texts::roundTwo(total.owed - paid)), balance);
    }

    void statementBalances() {
        const qint64 s2 = addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-05"), 50);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-01"), 30);
        addSale(QStringLiteral("王女士"), QStringLiteral("138"), QStringLiteral("2026-01-03"), 0);  // gave no arrears
        addSale(QStringLiteral("王女士"), QStringLiteral("139"), QStringLiteral("2026-01-02"), 70); // another customer
        {
            Database db;
            fixture->openDatabase(db);
            // The day of the payment varies, while the time at which it was recorded is the same
            // for both. The statement has to go by the day.
            auto pay = [&](const char* amount, const char* day, const char* method) {
                PaymentActions::recordPayment(db,
                                              {QStringLiteral("王女士"),
                                               QStringLiteral("138"),
                                               QLatin1String(amount),
                                               QLatin1String(day),
                                               QString::fromUtf8(method),
                                               {},
                                               Schema::superAdministrator},
                                              QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
            };
            // 30 settle the sale of 1 January and 15 go to s2, which then owes 35. The later 10 go
            // to s2 again, as it is older than the hat of February, and leave it at 25.
            pay("45", "2026-01-10", "现金");
            fixture->exec(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values ('帽子','王女士','138',100,20,"
                                         "'2026-02-01')"));
            pay("10", "2026-02-10", "转账");
        }
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().items().customers->trigger();
        CustomerWindow& customers = shop->customers();
        // Leaves the customer with contact 138 as the only row, so that the statement opens for
        // her and not for her namesake with 139, whose 70 would otherwise appear.
        child<QLineEdit>(customers, "CustomerSearch")->setText(QStringLiteral("138"));
        StatementWindow* statement = customers.openStatement();
        QVERIFY(statement);
        const Dataset& rows = *statement->findChild<Dataset*>(QStringLiteral("StatementRows"));
        // Days are cut to ten characters to drop a time of day; the other cells are short enough
        // not to be affected.
        auto shown = [&] {
            QStringList out;
            for (int r = 0; r < rows.rowCount(); ++r) {
                QStringList cells;
                for (const char* f : {"day1", "kind", "owed", "paid", "balance"})
                    cells << rows.textAt(r, rows.fieldIndex(QLatin1String(f))).left(10);
                out << cells.join(QLatin1Char('|'));
            }
            return out;
        };
        auto balances = [&] {
            return child<QLabel>(*statement, "OpeningBalance")->text() + QLatin1Char(' ') +
                   child<QLabel>(*statement, "ClosingBalance")->text();
        };
        // The balance runs 30, 80, 35, 55, 45. The sale of 3 January gave no arrears and has no
        // line.
        QCOMPARE(shown(), QStringList({"2026-01-01|销售|30||30", "2026-01-05|销售|50||80", "2026-01-10|收款||45|35",
                                       "2026-02-01|销售|20||55", "2026-02-10|收款||10|45"}));
        QCOMPARE(balances(), QStringLiteral("期初欠款：0 期末欠款：45"));
        // The days are set before the box is ticked, so that the range takes effect in one go. The
        // two sales before 6 January go into the opening balance of 80, and the payment of 10
        // February falls outside, so the closing balance is 55.
        statement->findChild<DateBox*>(QStringLiteral("StatementFrom"))->setDate(QDate(2026, 1, 6));
        statement->findChild<DateBox*>(QStringLiteral("StatementTo"))->setDate(QDate(2026, 2, 5));
        child<QCheckBox>(*statement, "StatementRange")->setChecked(true);
        QCOMPARE(shown(), QStringList({"2026-01-10|收款||45|35", "2026-02-01|销售|20||55"}));
        QCOMPARE(balances(), QStringLiteral("期初欠款：80 期末欠款：55"));

        // The last payment deleted: its sale owes again what it received.
        child<QCheckBox>(*statement, "StatementRange")->setChecked(false);
        // The delete button works on the current row, and the last row is the payment of 10
        // February.
        const_cast<Dataset&>(rows).last();
        fixture->dialogs().expectConfirm(
            QStringLiteral("删除 2026-02-10 的这笔收款（10 元）吗？它冲抵的欠款会全部恢复。"), true);
        child<QPushButton>(*statement, "DeletePaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        QTRY_COMPARE(balances(), QStringLiteral("期初欠款：0 期末欠款：55"));
        // s2 had been brought down to 25 by this payment and now owes 35 again, still less the 15
        // of the first payment.
        QCOMPARE(arrears({s2}), QStringLiteral("35"));
        // Another till deletes the payment chosen while the question is open: said so, nothing else deleted.
        const_cast<Dataset&>(rows).last();
        QCOMPARE(rows.text(QStringLiteral("kind")), QStringLiteral("销售"));
        // With the payment of February gone the last row is a sale, so the remaining payment is
        // looked for from the bottom up.
        for (int r = rows.rowCount() - 1; r >= 0; --r)
            if (rows.textAt(r, rows.fieldIndex(QStringLiteral("kind"))) == QStringLiteral("收款")) {
                const_cast<Dataset&>(rows).setCurrentRow(r);
                break;
            }
        // The function given last runs while the question is open, which is the moment between
        // choosing and deleting. Only one payment is left by then, so the first id found is the
        // one on the screen.
        fixture->dialogs().expectConfirm(
            QStringLiteral("删除 2026-01-10 的这笔收款（45 元）吗？它冲抵的欠款会全部恢复。"), true, [&] {
                Database other;
                fixture->openDatabase(other);
                Statement id = other.prepare(QStringLiteral("select id from payments"));
                QVERIFY(id.step());
                PaymentActions::deletePayment(other, id.integer(0), Schema::superAdministrator);
            });
        fixture->dialogs().expectInformation(QStringLiteral("这笔收款已不存在（可能已被另一台收银机删除）。"));
        child<QPushButton>(*statement, "DeletePaymentButton")->click();
        VERIFY_DIALOGS(*fixture);
        // All three sales owe in full again: 30, 50 and 20. The 45 must be given back once, by the
        // other till, and not a second time by the refused deletion.
        QTRY_COMPARE(balances(), QStringLiteral("期初欠款：0 期末欠款：100"));
        QCOMPARE(arrears({s2}), QStringLiteral("50"));
        // Another till deletes a payment whose settled sale was deleted before: the open statement follows,
        // though no sale or stock record changed.
        Database other;
        fixture->openDatabase(other);
        // The oldest sale, so that the payment settles it alone.
        other.execute(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values ('手套','王女士','138',20,20,"
                                     "'2025-12-01')"));
        const qint64 paid = PaymentActions::recordPayment(other,
                                                          {QStringLiteral("王女士"),
                                                           QStringLiteral("138"),
                                                           QStringLiteral("20"),
                                                           QStringLiteral("2026-03-01"),
                                                           QStringLiteral("现金"),
                                                           {},
                                                           Schema::superAdministrator},
                                                          QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        // The sale is removed by plain SQL, so the payment of 20 stays. The statement must go on
        // showing it, which is checked before the payment is deleted.
        other.execute(QStringLiteral("delete from data1 where a='手套'"));
        shop->data().catchUp();
        QTRY_VERIFY(shown().join(QLatin1Char(' ')).contains(QStringLiteral("2026-03-01|收款")));
        PaymentActions::deletePayment(other, paid, Schema::superAdministrator);
        shop->data().catchUp();
        QTRY_VERIFY(!shown().join(QLatin1Char(' ')).contains(QStringLiteral("2026-03-01|收款")));
    }
};

// The tests open real windows, so they need QApplication. The class with Q_OBJECT is declared in a
// source file and not in a header, which is why its generated .moc has to be included below it.
PELLORA_TEST_ON_EACH_ENGINE(AccountsTest, QApplication)
#include "test_accounts.moc"
