/*
 * Drives checkouts, returns, exchanges, discounts and tenders, then reads the database back to see
 * that ledger, stock and money agree. Some tests work the real counter and ledger windows, with
 * expected message boxes declared beforehand; others hand baskets straight to
 * CounterActions::checkout, and two do so from several threads. Baskets come from small builders
 * whose defaults are a price of 10 and the day 2026-03-16. Exact row counts and stock strings
 * assume that a test function, or a data row of one, starts with empty books.
 */
#include "support/ShopTest.h"

#include "accounts/DayReport.h"
#include "accounts/PaymentActions.h"
#include "app/frame/MainForm.h"
#include "app/frame/UserActions.h"
#include "counter/CounterActions.h"
#include "counter/CounterWindow.h"
#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "sales/SalesDetailWindow.h"
#include "store/Tickets.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <mutex>
#include <thread>

// The counter's tickets against the engine: numbers, returns, exchanges, discounts and tenders.
class TicketsTest : public ShopTest {
    Q_OBJECT

    // A stock record of `stock` pieces bought at 6, sold at 10; answers its key.
    qint64 addCoded(const QString& name, const QString& code, double stock) {
        // Columns [2] and [3] are the pieces bought and their cost, [5] and [6] the pieces sold
        // and their takings, [7] and [8] the pieces left and their cost. A stock of 5 therefore
        // starts as 0|0|5|30 in the form stockOf answers, since 5 × 6 = 30.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "(?,'M',?,'上衣',6,?,?,10,0,0,?,?,'2026-01-05')"),
                      {name, code, stock, stock * 6, stock, stock * 6});
        Database db;
        fixture->openDatabase(db);
        // The insert hands back no key, so the newest record is taken to be the one with the
        // highest rowkey. That holds as long as keys grow and nothing else inserts into data in
        // between.
        Statement st = db.prepare(QStringLiteral("select max(rowkey) from data"));
        st.step();
        return st.integer(0);
    }

    // Price, quantity and discount are texts as they would be typed at the counter, so a test can
    // pass "10%", "9折" or something unreadable and leave the parsing to checkout. An empty
    // discount means none.
    static BasketLine line(qint64 key, const QString& name, const QString& quantity,
                           const QString& price = QStringLiteral("10"), const QString& discount = {}) {
        BasketLine l;
        l.stockKey = key;
        l.name = name;
        l.price = price;
        l.quantity = quantity;
        l.discount = discount;
        return l;
    }
    // Builds a line that gives back pieces of the ledger record `sale`. The quantity is passed
    // above 0; isReturn makes the checkout write it below 0. No stock key is set, because the sale
    // leads to the record; a return by code has to set stockKey itself.
    static BasketLine returnOf(qint64 sale, const QString& quantity, const QString& price = QStringLiteral("10"),
                               bool damaged = false) {
        BasketLine l;
        l.isReturn = true;
        l.returns = sale;
        l.name = QStringLiteral("衬衫");
        l.price = price;
        l.quantity = quantity;
        l.damaged = damaged;
        return l;
    }
    // Leaves paid, owed, tenders and discounts at their defaults. Such a basket counts as paid
    // exactly in cash, so tests that don't care about money needn't fill anything in.
    static Basket basketOf(std::vector<BasketLine> lines, const QString& day = QStringLiteral("2026-03-16")) {
        Basket b;
        b.lines = std::move(lines);
        b.day = day;
        b.seller = QStringLiteral("超级管理员");
        b.customer = QStringLiteral("王女士");
        return b;
    }

    // Answers the record as "pieces sold|takings|pieces left|their cost". After 3 of 5 pieces are
    // sold at 10 it reads 3|30|2|12. It reads through a connection of its own, so it sees what the
    // checkout has committed and not a state held in the tested connection.
    QString stockOf(qint64 key) {
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select [5],[6],[7],[8] from data where rowkey=?"));
        st.bind({key});
        // A deleted record answers a word instead of numbers, so a comparison fails with a
        // readable text.
        if (!st.step())
            return QStringLiteral("gone");
        QStringList out;
        for (int i = 0; i < 4; ++i)
            out << Texts::general(st.number(i));
        return out.join(QLatin1Char('|'));
    }
    // First column of the first row as a number in the program's general format, which makes 30
    // and 30.0 the same text whichever engine answers. A query without rows gives "none".
    QString number(const QString& sql, const QVariantList& values = {}) {
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(sql);
        st.bind(values);
        return st.step() ? Texts::general(st.number(0)) : QStringLiteral("none");
    }

    // Finds a widget by object name and type. qFatal ends the whole run if it is missing, so
    // callers can use the result without checking it for null.
    template <class W> static W* child(QWidget& parent, const char* name) {
        W* w = parent.findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }

    // Answers the next ManagerPasswordDialog with `password`, once it opens.
    static void answerManager(const QString& password) {
        // The checkout blocks while the password dialog is open, so the answer has to be queued
        // before checkout is called. The timer then fires inside the dialog's own event loop; if
        // the dialog isn't visible yet, the function queues itself again with the same password.
        QTimer::singleShot(0, [password] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("ManagerPasswordDialog") && w->isVisible()) {
                    w->findChild<QLineEdit*>(QStringLiteral("ManagerPasswordEdit"))->setText(password);
                    w->findChild<QPushButton*>(QStringLiteral("ManagerPasswordOk"))->click();
                    return;
                }
            answerManager(password); // not open yet
        });
    }

private slots:
    // A cashier sells two shirts, then takes one back against a pair of trousers paid by phone, then the other
    // for money back: the ticket found by its number, each step written as the books want it.
    void anExchangeAtTheCounter() {
        const qint64 shirt = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        const qint64 trousers = addCoded(QStringLiteral("长裤"), QStringLiteral("B1"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        CounterWindow& counter = shop->counter();
        QVERIFY(counter.scan(QStringLiteral("A1"), &shop->mainForm()));
        // The code is typed in lower case on purpose: it has to find the same record and raise the
        // quantity of the existing line. The return panel later shows one line with 2 sold, not
        // two lines with 1.
        QVERIFY(counter.scan(QStringLiteral("a1"), &shop->mainForm()));
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        child<QPushButton>(counter, "CheckoutButton")->click();
        VERIFY_DIALOGS(*fixture);
        const QString number = child<QLabel>(counter, "TicketNumberLabel")->text();
        // The number is eight digits of the day followed by six for the ticket, 14 in all.
        QCOMPARE(number.size(), 14);
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from tickets")), QStringLiteral("1"));

        // The ticket scanned into the return box: its line, one of it back, and trousers instead.
        auto* ticket = child<QLineEdit>(counter, "ReturnTicketEdit");
        ticket->setText(number);
        QTest::keyClick(ticket, Qt::Key_Return);
        auto* returns = child<QTableWidget>(counter, "ReturnGrid");
        QCOMPARE(returns->rowCount(), 1);
        QCOMPARE(returns->horizontalHeaderItem(6)->text(), QStringLiteral("退货数量"));
        QCOMPARE(returns->item(0, 3)->text(), QStringLiteral("2"));
        // In the return grid column 3 holds the pieces sold, column 4 those already returned, and
        // column 6 is where the quantity to give back is typed.
        returns->item(0, 6)->setText(QStringLiteral("1"));
        child<QPushButton>(counter, "AddReturnButton")->click();
        auto* grid = child<QTableWidget>(counter, "CounterGrid");
        QCOMPARE(grid->rowCount(), 1);
        // In the basket a return shows its quantity and amount below 0, so the total is a plain
        // sum over the lines: one shirt back makes -10.
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("-1"));
        QCOMPARE(grid->item(0, 7)->text(), QStringLiteral("-10"));
        QCOMPARE(counter.totalText(), QStringLiteral("-10"));
        QVERIFY(counter.scan(QStringLiteral("B1"), &shop->mainForm()));
        // Two pairs of trousers at 10 against the returned shirt: 20 - 10 = 10 is left to pay.
        grid->item(1, 5)->setText(QStringLiteral("2"));
        QCOMPARE(counter.totalText(), QStringLiteral("10"));
        auto* tenders = child<QTableWidget>(counter, "TenderGrid");
        static_cast<QComboBox*>(tenders->cellWidget(0, 0))->setCurrentText(QStringLiteral("微信"));
        tenders->item(0, 1)->setText(QStringLiteral("10"));
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        child<QPushButton>(counter, "CheckoutButton")->click();
        VERIFY_DIALOGS(*fixture);
        const QString exchange = child<QLabel>(counter, "TicketNumberLabel")->text();
        QVERIFY(exchange != number);
        // Two shirts sold and one back leaves 1 sold for 10 and 4 in stock worth 24. The trousers
        // went out twice: 2 sold for 20, 3 left worth 18.
        QCOMPARE(stockOf(shirt), QStringLiteral("1|10|4|24"));
        QCOMPARE(stockOf(trousers), QStringLiteral("2|20|3|18"));
        // The engines may write the amount as 10 or 10.0 when it is joined to a text, so the
        // comparison stops after the first four characters, the method, the colon and the first
        // digit.
        QCOMPARE(fixture
                     ->value(QStringLiteral("select method||':'||amount from tenders where ticket=(select max(id) "
                                            "from tickets)"))
                     .left(4),
                 QStringLiteral("微信:1"));

        // More than is left is refused in the panel; the last shirt goes back for money.
        ticket->setText(number);
        QTest::keyClick(ticket, Qt::Key_Return);
        QCOMPARE(returns->item(0, 4)->text(), QStringLiteral("1"));
        returns->item(0, 6)->setText(QStringLiteral("2"));
        fixture->dialogs().expectInformation(QStringLiteral("“衬衫”最多还能退 1（卖出 2，已退 1）。"));
        child<QPushButton>(counter, "AddReturnButton")->click();
        VERIFY_DIALOGS(*fixture);
        // The refused quantity must not leave a line behind in the basket, or the next checkout
        // would return it as well.
        QCOMPARE(counter.lineCount(), 0);
        returns->item(0, 6)->setText(QStringLiteral("1"));
        child<QPushButton>(counter, "AddReturnButton")->click();
        fixture->dialogs().expectInformation(QStringLiteral("退货完成，退款 10 元（现金）。"));
        // With nothing but a return in the basket the checkout pays out instead of taking money,
        // in cash because no other refund method was chosen.
        counter.checkout();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(stockOf(shirt), QStringLiteral("0|0|5|30"));
        // The lists follow: the ledger holds the sale, both returns and the trousers.
        QTRY_COMPARE(shop->data().salesList().rowCount(), 4);
        // Not a ticket: said.
        ticket->setText(QStringLiteral("20990101000001"));
        fixture->dialogs().expectInformation(QStringLiteral("没有找到小票号为“20990101000001”的小票。"));
        QTest::keyClick(ticket, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
    }

    // A clerk's discount above her limit and her returns need the super administrator's password, once per
    // ticket; three wrong ones and the ticket gets no override until it is emptied.
    void aClerkAsksTheManager() {
        addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        {
            // The user is added through a data module of the test's own, in a block, so that it is
            // destroyed before the shop starts.
            auto data = fixture->openData();
            QCOMPARE(UserActions::addUser(*data, QStringLiteral("小李"), QStringLiteral("123")),
                     UserActions::AddUser::Added);
        }
        auto shop = fixture->startWithoutLogin();
        QVERIFY(shop);
        TestShop::logIn(*shop, QStringLiteral("小李"), QStringLiteral("123"));
        QTRY_COMPARE(shop->currentUser(), QStringLiteral("小李"));
        CounterWindow& counter = shop->counter();
        QVERIFY(counter.scan(QStringLiteral("A1"), &shop->mainForm()));
        auto* grid = child<QTableWidget>(counter, "CounterGrid");
        // 9折 means that nine tenths of the price are paid, so 10 becomes 9. That is a discount of
        // 10 %, which this new clerk may not give by herself.
        grid->item(0, 6)->setText(QStringLiteral("9折"));
        QCOMPARE(counter.totalText(), QStringLiteral("9"));
        for (int i = 1; i <= 3; ++i) {
            // A wrong password, queued anew in each round because one call answers one dialog. The
            // third failure brings a different message and locks the ticket.
            answerManager(QStringLiteral("999"));
            fixture->dialogs().expectInformation(
                i < 3 ? QStringLiteral("密码不正确！")
                      : QStringLiteral("密码不正确！已经输错三次，这一单不能再打折或退货。"));
            counter.checkout();
            VERIFY_DIALOGS(*fixture);
        }
        fixture->dialogs().expectInformation(QStringLiteral("超级管理员的密码已经输错三次，这一单不能再打折或退货。"
                                                            "请清空收银台后重新开始。"));
        // No answer is queued this time: a locked ticket has to be refused before the password
        // dialog opens. If the dialog did open, the checkout would wait in it.
        counter.checkout();
        VERIFY_DIALOGS(*fixture);
        // None of the four refused checkouts may have written a sale.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from data1")), QStringLiteral("0"));
        // Emptying the basket is what resets the count of wrong passwords, so the same discount
        // can be approved on the next ticket.
        counter.emptyBasket();
        QVERIFY(counter.scan(QStringLiteral("A1"), &shop->mainForm()));
        grid->item(0, 6)->setText(QStringLiteral("9折"));
        answerManager(fixture->install().defaultPassword());
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        counter.checkout();
        VERIFY_DIALOGS(*fixture);
        // The ticket keeps who approved it, while its line keeps who gave the discount. The two
        // differ here, and the sale record holds the price paid, 9, not the list price.
        QCOMPARE(fixture->value(QStringLiteral("select approved_by from tickets")), QStringLiteral("超级管理员"));
        QCOMPARE(fixture->value(QStringLiteral("select [2] from data1")), QStringLiteral("9"));
        QCOMPARE(fixture->value(QStringLiteral("select discount_user from ticket_lines")), QStringLiteral("小李"));
    }

    // Returns against the sale of three shirts at 10 on one ticket (the customer owing `owed` of it, of which
    // `paidLater` was paid afterwards): each return basket in turn, refused or written.
    void returns_data() {
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("paidLater");
        QTest::addColumn<QStringList>("returns"); // each a basket: "quantity[:price][:damaged|:code]"
        QTest::addColumn<QString>("refusal");     // of the last basket; empty: every one saved
        QTest::addColumn<QString>("refunds");     // each basket's refund, "|"
        QTest::addColumn<QString>("stock");       // the record's 5|6|7|8 at the end
        QTest::addColumn<QString>("outstanding"); // what the customer still owes at the end
        QTest::newRow("whole") << "0"
                               << "0" << QStringList{"3"} << ""
                               << "30"
                               << "0|0|5|30"
                               << "0";
        // The counterpart of "whole": one of three shirts comes back, so 2 stay sold for 20 and 3
        // are in stock, worth 18.
        QTest::newRow("part") << "0"
                              << "0" << QStringList{"1"} << ""
                              << "10"
                              << "2|20|3|18"
                              << "0";
        QTest::newRow("twice up to what was sold") << "0"
                                                   << "0" << QStringList{"2", "1"} << ""
                                                   << "20|10"
                                                   << "0|0|5|30"
                                                   << "0";
        // The first basket returns 2 of the 3 and is saved; the second asks for 2 more where 1 is
        // left and is refused whole. Refunds and stock show the first basket alone.
        QTest::newRow("one over") << "0"
                                  << "0" << QStringList{"2", "2"} << "第 1 行“衬衫”最多还能退 1（卖出 3，已退 2）。"
                                  << "20"
                                  << "1|10|4|24"
                                  << "0";
        // The refund is paid, but the stock record stays as the sale left it, 3|30|2|12, because
        // the damaged piece can't be sold again.
        QTest::newRow("damaged, not back to stock") << "0"
                                                    << "0" << QStringList{"1:10:damaged"} << ""
                                                    << "10"
                                                    << "3|30|2|12"
                                                    << "0";
        // A return without its ticket, found by the code of the goods. The takings fall by the 8
        // refunded, 30 - 8 = 22, while the piece goes back into stock at its cost of 6.
        QTest::newRow("by code only") << "0"
                                      << "0" << QStringList{"1:8:code"} << ""
                                      << "8"
                                      << "2|22|3|18"
                                      << "0";
        // Without a ticket there is no sold price to hold the refund to, so the record's sale
        // price of 10 is the upper limit.
        QTest::newRow("by code above its sale price")
            << "0"
            << "0" << QStringList{"1:12:code"} << "第 1 行“衬衫”的退货单价 12 超过了“衬衫”的售价 10。"
            << ""
            << "3|30|2|12"
            << "0";
        // Of 30 she paid 5 and owes 25. The first shirt lowers the arrears to 15 and refunds
        // nothing; the other two are worth 20, of which 15 clears the arrears and 5 is paid out.
        QTest::newRow("an owing sale: its arrears go first") << "25"
                                                             << "0" << QStringList{"1", "2"} << ""
                                                             << "0|5"
                                                             << "0|0|5|30"
                                                             << "0";
        // The sale was owed in full and paid afterwards. No arrears are left to set off, so the
        // later payment counts like money paid at the counter and the whole 30 goes back.
        QTest::newRow("a settled sale: paid back in full") << "30"
                                                           << "30" << QStringList{"3"} << ""
                                                           << "30"
                                                           << "0|0|5|30"
                                                           << "0";
        // She owed 30 and paid 10 later, so 20 is open. Two shirts back are worth exactly those
        // 20, which clears the debt; the 10 she paid covers the shirt she keeps, and no money is
        // handed out.
        QTest::newRow("a part-settled sale: what she paid stays with what she keeps") << "30"
                                                                                      << "10" << QStringList{"2"} << ""
                                                                                      << "0"
                                                                                      << "1|10|4|24"
                                                                                      << "0";
    }
    void returns() {
        QFETCH(QString, owed);
        QFETCH(QString, paidLater);
        QFETCH(QStringList, returns);
        QFETCH(QString, refusal);
        QFETCH(QString, refunds);
        QFETCH(QString, stock);
        QFETCH(QString, outstanding);
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        Database db;
        fixture->openDatabase(db);
        // The sale is dated a day before the returns, so the checks below can tell the two days'
        // books apart by day1 alone.
        Basket sale = basketOf({line(a, QStringLiteral("衬衫"), QStringLiteral("3"))}, QStringLiteral("2026-03-15"));
        sale.owed = owed;
        const CheckoutResult sold = CounterActions::checkout(db, sale);
        // Three pieces at one undiscounted price make a single ledger record, whose ID the returns
        // refer to.
        QCOMPARE(sold.saleIds.size(), size_t(1));
        if (paidLater != QStringLiteral("0")) {
            PaymentInput p;
            p.customer = QStringLiteral("王女士");
            p.amount = paidLater;
            p.day = QStringLiteral("2026-03-15");
            p.method = QStringLiteral("现金");
            PaymentActions::recordPayment(db, p, QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
        }
        QStringList refunded;
        for (int i = 0; i < returns.size(); ++i) {
            const QStringList parts = returns[i].split(QLatin1Char(':'));
            // Price defaults to 10 when the data gives none. For "1:10:damaged" the parts are
            // quantity 1, price 10 and the damaged mark.
            BasketLine back = returnOf(sold.saleIds[0], parts[0], parts.size() > 1 ? parts[1] : QStringLiteral("10"),
                                       parts.size() > 2 && parts[2] == QStringLiteral("damaged"));
            if (parts.size() > 2 && parts[2] == QStringLiteral("code")) {
                // A return by code names no sale, which is written as -1, and so has to name its
                // stock record directly.
                back.returns = -1;
                back.stockKey = a;
            }
            try {
                const CheckoutResult r = CounterActions::checkout(db, basketOf({back}));
                // Reaching this line means that the basket was saved. That is right for the
                // baskets before the last, and for the last one if the row expects no refusal.
                QVERIFY2(i + 1 < returns.size() || refusal.isEmpty(), "saved, but should have been refused");
                refunded << Texts::general(r.refund);
                // The printed number is derived from the basket's day and the ticket's id, so it
                // can be rebuilt from both at any time.
                QCOMPARE(r.ticketNumber, Tickets::number(QDate(2026, 3, 16), r.ticket));
            } catch (const CheckoutRefused& e) {
                QCOMPARE(e.text(), refusal);
                // A refusal is expected for the last basket of a row; an earlier one would mean
                // that the steps leading up to it went wrong.
                QCOMPARE(i, returns.size() - 1);
            }
        }
        QCOMPARE(refunded.join(QLatin1Char('|')), refunds);
        QCOMPARE(stockOf(a), stock);
        // A sale's arrears must not fall below what the returns take off them: in the rows here
        // nothing is left owing at the end, nor does the shop owe her anything.
        QCOMPARE(Texts::general(PaymentActions::outstanding(db, QStringLiteral("王女士"), {})), outstanding);
        // The books of the sale's day stay; the return day holds the returns, below 0.
        QCOMPARE(number(QStringLiteral("select sum([4]) from data1 where day1='2026-03-15'")), QStringLiteral("30"));
        const int saved = refunded.size();
        // Where the only basket was refused, the return day has no records and there is nothing to
        // sum.
        if (saved > 0) {
            const QString back = number(QStringLiteral("select -sum([3]) from data1 where day1='2026-03-16'"));
            // Each saved basket makes one record, with both quantity and profit below 0.
            QCOMPARE(number(QStringLiteral("select count(*) from data1 where day1='2026-03-16' and [3]<0 and a5<0")),
                     QString::number(saved));
            // Each piece back takes its profit back (4 at 10, 2 at 8); a damaged piece does not come back, so
            // its whole refund is lost.
            const double perPiece = returns[0].contains(QLatin1String(":8"))        ? 2
                                    : returns[0].contains(QLatin1String("damaged")) ? 10
                                                                                    : 4;
            QCOMPARE(number(QStringLiteral("select -sum(a5) from data1 where day1='2026-03-16'")),
                     Texts::general(Texts::toNumber(back) * perPiece));
        }
        // The statement agrees with what she owes.
        const PaymentActions::Balances b = PaymentActions::statementBalances(db, QStringLiteral("王女士"), {}, {}, {});
        QCOMPARE(Texts::general(b.closing), outstanding);
        // The ticket as the counter finds it again.
        const std::optional<Tickets::Ticket> t = Tickets::find(db, Tickets::number(QDate(2026, 3, 15), sold.ticket));
        QVERIFY(t);
        QCOMPARE(t->lines.size(), size_t(1));
        // coalesce gives 0 when no ticket line refers to a sale, since the sum over no rows would
        // be null.
        QCOMPARE(Texts::general(t->lines[0].returned),
                 number(QStringLiteral("select coalesce(-sum(s.[3]),0) from data1 s join ticket_lines l on "
                                       "l.sale=s.ID where l.returns is not null")));
    }

    // A sale with returns is never deleted quietly; a ticket that does not exist is said so.
    void ticketsThatAreNot() {
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        Database db;
        fixture->openDatabase(db);
        const CheckoutResult sold = CounterActions::checkout(db, basketOf({line(a, QStringLiteral("衬衫"), "2")}));
        const QString number = Tickets::number(QDate(2026, 3, 16), sold.ticket);
        QVERIFY(Tickets::find(db, number));
        // The ticket's id exists, but the day in the number isn't its own. Both parts have to
        // match, so a mistyped day doesn't open another ticket.
        QVERIFY(!Tickets::find(db, Tickets::number(QDate(2026, 3, 17), sold.ticket))); // another day's
        QVERIFY(!Tickets::find(db, QStringLiteral("20260316999999")));
        QVERIFY(!Tickets::find(db, QStringLiteral("abc")));
        // Empties the ledger but leaves the ticket. The ticket is still found, with no lines to
        // return, and a basket that names the lost sale directly must be refused as well.
        fixture->exec(QStringLiteral("delete from data1"));
        QVERIFY(Tickets::find(db, number)->lines.empty());
        try {
            CounterActions::checkout(db, basketOf({returnOf(sold.saleIds[0], "1")}));
            QFAIL("a deleted sale was returned");
        } catch (const CheckoutRefused& e) {
            QCOMPARE(e.text(),
                     QStringLiteral("“衬衫”要退的那笔销售已不存在（可能已在销售明细中删除），退货没有保存。"));
        }
        // Still the first ticket alone: the refused return has not left a ticket of its own
        // behind.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from tickets")), QStringLiteral("1"));
    }

    // The ledger finds a ticket by its number; a sale with returns is not deleted without saying which; a
    // damaged return's deletion takes nothing from stock.
    void theLedgerAndReturnedSales() {
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        // Uses the shop's own connection, since the deletions below work through the same data
        // module.
        Database& db = shop->data().database();
        const CheckoutResult sold = CounterActions::checkout(db, basketOf({line(a, QStringLiteral("衬衫"), "3")}));
        const CheckoutResult damaged =
            CounterActions::checkout(db, basketOf({returnOf(sold.saleIds[0], "1", QStringLiteral("10"), true)}));
        const CheckoutResult back = CounterActions::checkout(db, basketOf({returnOf(sold.saleIds[0], "1")}));
        // The sale leaves 3|30|2|12. The damaged return doesn't touch it, and the sound one brings
        // a piece back: 2|20|3|18.
        QCOMPARE(stockOf(a), QStringLiteral("2|20|3|18"));
        SalesDetailWindow& ledger = shop->salesDetail();
        ledger.show();
        auto* search = child<QLineEdit>(ledger, "TicketSearchEdit");
        search->setText(back.ticketNumber);
        QTest::keyClick(search, Qt::Key_Return);
        // The search narrows the ledger to the records of that ticket, here the one return.
        QCOMPARE(shop->data().salesList().rowCount(), 1);
        search->setText(QStringLiteral("20260316999999"));
        fixture->dialogs().expectInformation(QStringLiteral("没有找到小票号为“20260316999999”的小票。"));
        QTest::keyClick(search, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
        try {
            // Deleting the sale first would leave two returns referring to a record that is gone.
            // The exception lists them, so the user knows what has to be deleted before it.
            SaleActions::deleteSale(shop->data(), sold.saleIds[0], SaleActions::WithoutStockRecord::Keep);
            QFAIL("a sale with returns was deleted");
        } catch (const SaleActions::SaleHasReturns& e) {
            QCOMPARE(e.text(),
                     QStringLiteral("这笔销售已经有退货：\n2026-03-16 退货 1，金额 -10\n2026-03-16 退货 1，金额 "
                                    "-10\n请先删除这些退货记录，再删除这笔销售。"));
        }
        // Undoing a damaged return must mirror what it did: it put nothing into stock, so its
        // deletion takes nothing out and the figures stay as they are.
        QCOMPARE(SaleActions::deleteSale(shop->data(), damaged.saleIds[0], SaleActions::WithoutStockRecord::Keep),
                 SaleActions::SaleDeletion::GaveBack);
        QCOMPARE(stockOf(a), QStringLiteral("2|20|3|18"));
        // The sound return did put a piece into stock, so deleting it sells that piece again:
        // 2|20|3|18 goes back to 3|30|2|12.
        SaleActions::deleteSale(shop->data(), back.saleIds[0], SaleActions::WithoutStockRecord::Keep);
        QCOMPARE(stockOf(a), QStringLiteral("3|30|2|12"));
        // With both returns gone the same call succeeds, and the three shirts return to stock.
        SaleActions::deleteSale(shop->data(), sold.saleIds[0], SaleActions::WithoutStockRecord::Keep);
        QCOMPARE(stockOf(a), QStringLiteral("0|0|5|30"));
        // A ledger record takes its ticket line with it when it is deleted; otherwise ticket lines
        // would refer to sales that no longer exist.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from ticket_lines")), QStringLiteral("0"));
    }

    // The super administrator keeps the shop's payment methods; 现金 stays; the counter offers what is kept.
    void paymentMethodsKept() {
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().findChild<QAction*>(QStringLiteral("PaymentMethodsAction"))->trigger();
        QWidget* window = nullptr;
        // The action opens a top-level window that isn't a child of the main form, so it is looked
        // for among the application's windows by name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("PaymentMethodsWindow") && w->isVisible())
                window = w;
        QVERIFY(window);
        auto* list = child<QListWidget>(*window, "PaymentMethodList");
        QCOMPARE(list->count(), 5);
        // Typed with spaces around it: the name has to be trimmed before it is stored, or the
        // counter would show a method that looks the same but compares differently.
        child<QLineEdit>(*window, "PaymentMethodNameEdit")->setText(QStringLiteral(" 云闪付 "));
        child<QPushButton>(*window, "AddPaymentMethodButton")->click();
        QCOMPARE(list->item(5)->text(), QStringLiteral("云闪付"));
        child<QLineEdit>(*window, "PaymentMethodNameEdit")->setText(QStringLiteral("微信"));
        fixture->dialogs().expectError(QStringLiteral("付款方式“微信”已经有了。"));
        child<QPushButton>(*window, "AddPaymentMethodButton")->click();
        VERIFY_DIALOGS(*fixture);
        list->setCurrentRow(0);
        // The question comes first and the refusal after it, so both dialogs are expected, in that
        // order.
        fixture->dialogs().expectConfirm(QStringLiteral("删除付款方式“现金”吗？"), true);
        fixture->dialogs().expectError(QStringLiteral("“现金”不能删除。"));
        child<QPushButton>(*window, "RemovePaymentMethodButton")->click();
        VERIFY_DIALOGS(*fixture);
        list->setCurrentRow(1);
        fixture->dialogs().expectConfirm(QStringLiteral("删除付款方式“微信”吗？"), true);
        child<QPushButton>(*window, "RemovePaymentMethodButton")->click();
        VERIFY_DIALOGS(*fixture);
        // Five to begin with, one added and one removed; the failed duplicate and the failed
        // removal of 现金 change nothing.
        QCOMPARE(list->count(), 5);
        window->close();
        CounterWindow& counter = shop->counter();
        counter.open();
        auto* refund = child<QComboBox>(counter, "RefundMethodBox");
        // The counter fills its refund box from the stored methods after it opens, so the count is
        // waited for. The removed method must be gone from it and the added one offered.
        QTRY_COMPARE(refund->count(), 5);
        QCOMPARE(refund->findText(QStringLiteral("微信")), -1);
        QVERIFY(refund->findText(QStringLiteral("云闪付")) >= 0);
    }

    // The day's report counts the tickets' tenders and refunds by method as the tenders hold them, the returns
    // and discounts per user, and the cash the drawer should hold.
    void theDayReportCountsTenders() {
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 9);
        Database db;
        fixture->openDatabase(db);
        // Three shirts at 10 less 1 make 29. As 29 doesn't divide by 3 in whole fen, the sale
        // becomes two records, 1 × 9.66 and 2 × 9.67.
        Basket sale = basketOf({line(a, QStringLiteral("衬衫"), "3", QStringLiteral("10"), QStringLiteral("1"))});
        sale.paid = QStringLiteral("50");
        sale.tenders = {{QStringLiteral("微信"), QStringLiteral("10")}};
        const CheckoutResult sold = CounterActions::checkout(db, sale); // 29: 10 by phone, 19 cash of 50
        // Takes back the single piece of the first record at exactly what was paid for it, 9.66.
        Basket back = basketOf({returnOf(sold.saleIds[0], "1", QStringLiteral("9.66"))}); // 1 × 9.66, 2 × 9.67
        back.seller = QStringLiteral("小李");
        back.approvedBy = QStringLiteral("超级管理员");
        back.refundMethod = QStringLiteral("微信");
        CounterActions::checkout(db, back);
        const std::vector<DayReportRow> rows = DayReport::compute(db, QDate(2026, 3, 16), QDate(2026, 3, 16));
        // One row for the clerk, one for the super administrator and the total as the last.
        QCOMPARE(rows.size(), size_t(3));
        const DayReportRow& clerk = rows[0];
        QCOMPARE(clerk.user, QStringLiteral("小李"));
        // The return belongs to the clerk who took it back, not to the seller of the original
        // ticket, and counts as approved because approvedBy is set.
        QCOMPARE(clerk.returns, 1);
        QCOMPARE(Texts::general(clerk.returned), QStringLiteral("9.66"));
        QCOMPARE(clerk.approved, 1);
        QCOMPARE(clerk.tendersText(), QStringLiteral("微信 -9.66"));
        const DayReportRow& total = rows.back();
        Statement st = db.prepare(QStringLiteral("select method, sum(amount) from tenders group by method"));
        // The report is held against the tenders table itself. The engine's sum is rounded first,
        // since 10 - 9.66 in floating point isn't exactly 0.34.
        while (st.step())
            QCOMPARE(Texts::general(total.tenders.at(st.text(0))), Texts::general(Texts::roundTwo(st.number(1))));
        st = Statement();
        // Of the 50 handed over, 31 went back as change, so 19 stays in the drawer. The refund
        // went out by 微信 and doesn't lower the cash. The amount is 29 - 9.66 = 19.34.
        QCOMPARE(Texts::general(total.cashExpected()), QStringLiteral("19"));
        QCOMPARE(Texts::general(total.discounts), QStringLiteral("1"));
        QCOMPARE(Texts::general(total.amount), QStringLiteral("19.34"));
    }

    // An exchange: returns and new lines on one ticket, paid or refunded as the difference.
    void exchanges_data() {
        QTest::addColumn<QString>("newQuantity");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("message"); // the refund, or what was paid
        QTest::newRow("even") << "1"
                              << "0"
                              << "0";
        QTest::newRow("paid") << "2"
                              << "10"
                              << "10";
        // An empty quantity means no new line, so the ticket is a pure return.
        QTest::newRow("refunded") << ""
                                  << "-10"
                                  << "10";
    }
    void exchanges() {
        QFETCH(QString, newQuantity);
        QFETCH(QString, total);
        QFETCH(QString, message);
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        // A second record with the same name but another code, so the new pieces don't mix with
        // the returned one in the stock figures.
        const qint64 b = addCoded(QStringLiteral("衬衫"), QStringLiteral("A2"), 5);
        Database db;
        fixture->openDatabase(db);
        const CheckoutResult sold = CounterActions::checkout(db, basketOf({line(a, QStringLiteral("衬衫"), "1")}));
        std::vector<BasketLine> lines{returnOf(sold.saleIds[0], "1")};
        if (!newQuantity.isEmpty())
            lines.push_back(line(b, QStringLiteral("衬衫"), newQuantity));
        Basket exchange = basketOf(lines);
        exchange.refundMethod = QStringLiteral("微信");
        const CheckoutResult r = CounterActions::checkout(db, exchange);
        QCOMPARE(Texts::general(r.total), total);
        // Refund and payment are both reported above 0; the sign of the total tells which of the
        // two applies. An even exchange reports a payment of 0.
        QCOMPARE(Texts::general(r.total < 0 ? r.refund : r.paid), message);
        QCOMPARE(stockOf(a), QStringLiteral("0|0|5|30"));
        // Stored tenders carry the sign of the money: a refund is written below 0, so their sum
        // equals the ticket's total. An even exchange sums to 0, with coalesce covering the case
        // of no tender at all.
        QCOMPARE(
            fixture->value(QStringLiteral("select coalesce(sum(amount),0) from tenders where ticket=?"), {r.ticket}),
            total);
        if (r.total < 0)
            QCOMPARE(fixture->value(QStringLiteral("select method from tenders where ticket=?"), {r.ticket}),
                     QStringLiteral("微信"));
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from ticket_lines where ticket=?"), {r.ticket}),
                 QString::number(lines.size()));
    }

    // Discounts: the sale record holds the price actually paid, whole fen; above the user's limit the super
    // administrator's password is needed.
    void discounts_data() {
        QTest::addColumn<QString>("lines"); // "quantity:discount" per line, all at 10
        QTest::addColumn<QString>("ticketDiscount");
        QTest::addColumn<int>("roundOff");
        QTest::addColumn<QString>("limit"); // the seller's largest discount; "admin": the super administrator
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("prices"); // each sale record's "quantity×price"
        QTest::addColumn<QString>("total");
        // 10 less 10 % is 9 a piece, so both pieces fit into one record.
        QTest::newRow("percent") << "2:10%"
                                 << "" << 0 << "admin"
                                 << ""
                                 << "2×9"
                                 << "18";
        // 9折 leaves nine tenths and 95折 leaves 95 %, so the two lines come to 9 and 9.5.
        QTest::newRow("zhe") << "1:9折 1:95折"
                             << "" << 0 << "admin"
                             << ""
                             << "1×9 1×9.5"
                             << "18.5";
        // 30 - 5 = 25 doesn't divide by 3 in whole fen. Two pieces at 8.33 and one at 8.34 give
        // exactly 25, which a single rounded price couldn't.
        QTest::newRow("an amount over pieces") << "3:5"
                                               << "" << 0 << "admin"
                                               << ""
                                               << "2×8.33 1×8.34"
                                               << "25";
        // The 10 off the ticket is shared over lines of 10 and 20. The records come to 6.66 +
        // 13.34 = 20, so the shares add up without a fen lost.
        QTest::newRow("ticket discount spread") << "1: 2:"
                                                << "10" << 0 << "admin"
                                                << ""
                                                << "1×6.66 2×6.67"
                                                << "20";
        // 30 - 1.5 = 28.5, rounded down to 28, then split as 2 × 9.33 + 9.34.
        QTest::newRow("rounded off to the yuan") << "3:1.5"
                                                 << "" << 1 << "admin"
                                                 << ""
                                                 << "2×9.33 1×9.34"
                                                 << "28";
        // 10 - 0.3 = 9.7, rounded down to the next half yuan, 9.5.
        QTest::newRow("rounded off to 5 jiao") << "1:0.3"
                                               << "" << 2 << "admin"
                                               << ""
                                               << "1×9.5"
                                               << "9.5";
        QTest::newRow("within a clerk's limit") << "1:10%"
                                                << "" << 0 << "10"
                                                << ""
                                                << "1×9"
                                                << "9";
        // Line and ticket discounts are judged together: 10 less 10 % is 9, less 5 % is 8.55,
        // which is 14.5 % off the list price. Neither of the two would be over the limit alone.
        QTest::newRow("above it") << "1:10%"
                                  << "5%" << 0 << "10"
                                  << "折扣 14.5% 超过了您的最大折扣 10%，需要超级管理员的密码。"
                                  << ""
                                  << "";
        QTest::newRow("above it, approved") << "1:20%"
                                            << "" << 0 << "10+ok"
                                            << ""
                                            << "1×8"
                                            << "8";
        // 0.5 off 10 is 5 %, just the limit. Rounding 9.5 down to 9 makes it 10 % in effect, but
        // the clerk isn't charged with that part.
        QTest::newRow("rounding-off is not held against the limit") << "1:0.5"
                                                                    << "" << 1 << "5"
                                                                    << ""
                                                                    << "1×9"
                                                                    << "9";
        QTest::newRow("above 100 %") << "1:101%"
                                     << "" << 0 << "admin"
                                     << "第 1 行“衬衫”的折扣不能超过100%，也不能小于0。"
                                     << ""
                                     << "";
        QTest::newRow("above the line") << "2:21"
                                        << "" << 0 << "admin"
                                        << "第 1 行“衬衫”的优惠 21 超过了这一行的金额 20。"
                                        << ""
                                        << "";
        QTest::newRow("no number") << "1:九折"
                                   << "" << 0 << "admin"
                                   << "第 1 行“衬衫”的折扣“九折”不是有效的折扣（可以输入 10%、9折 或优惠金额）。"
                                   << ""
                                   << "";
    }
    void discounts() {
        QFETCH(QString, lines);
        QFETCH(QString, ticketDiscount);
        QFETCH(int, roundOff);
        QFETCH(QString, limit);
        QFETCH(QString, refusal);
        QFETCH(QString, prices);
        QFETCH(QString, total);
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 9);
        Database db;
        fixture->openDatabase(db);
        std::vector<BasketLine> basketLines;
        // Splits "quantity:discount" at the first colon; "1: 2:" gives two lines with empty
        // discounts. The lines share one stock record, so the checkout also has to cope with the
        // same goods twice on a ticket.
        for (const QString& l : lines.split(QLatin1Char(' ')))
            basketLines.push_back(line(a, QStringLiteral("衬衫"), l.section(QLatin1Char(':'), 0, 0),
                                       QStringLiteral("10"), l.section(QLatin1Char(':'), 1)));
        Basket b = basketOf(basketLines);
        b.ticketDiscount = ticketDiscount;
        b.roundOff = RoundOff(roundOff);
        if (limit != QStringLiteral("admin")) {
            b.seller = QStringLiteral("小李");
            // The part before "+" is the limit in percent. "+ok" stands for a password already
            // given, which the basket carries as the approver's name.
            CounterActions::setMaxDiscount(db, b.seller, limit.section(QLatin1Char('+'), 0, 0).toDouble());
            if (limit.endsWith(QLatin1String("+ok")))
                b.approvedBy = QStringLiteral("超级管理员");
        }
        try {
            const CheckoutResult r = CounterActions::checkout(db, b);
            QVERIFY2(refusal.isEmpty(), "saved, but should have been refused");
            QCOMPARE(Texts::general(r.total), total);
        } catch (const CheckoutRefused& e) {
            QCOMPARE(e.text(), refusal);
            // needsApproval tells the counter whether asking for the password can help. It must be
            // set for the limit and not for an impossible discount, which no approval mends.
            QCOMPARE(e.needsApproval(), refusal.contains(QStringLiteral("密码")));
            QCOMPARE(fixture->value(QStringLiteral("select count(*) from data1")), QStringLiteral("0"));
            QCOMPARE(fixture->value(QStringLiteral("select count(*) from tickets")), QStringLiteral("0"));
            return;
        }
        // Joins the ledger records with their ticket lines, in the order written, which is the
        // order the "prices" column expects.
        Statement st = db.prepare(QStringLiteral("select s.[3], s.[2], s.[4], s.a5, l.list_price, l.discount, "
                                                 "l.discount_user from data1 s join ticket_lines l on l.sale=s.ID "
                                                 "order by s.ID"));
        QStringList written;
        double discounts = 0;
        while (st.step()) {
            written << Texts::general(st.number(0)) + QStringLiteral("×") + Texts::general(st.number(1));
            // The profit follows from the price actually paid: 2 × (8.33 - 6) = 4.66, not from the
            // list price of 10, which the ticket line keeps separately.
            QCOMPARE(st.number(3), Texts::roundTwo(st.number(0) * (st.number(1) - 6))); // the profit stays true
            QCOMPARE(st.number(4), 10.0);
            discounts += st.number(5);
            // The user is noted on discounted lines alone; elsewhere the column reads as an empty
            // text.
            QCOMPARE(st.text(6), st.number(5) > 0 ? b.seller : QString());
        }
        st = Statement();
        QCOMPARE(written.join(QLatin1Char(' ')), prices);
        // The ticket's discount has to be the sum over its lines, so reports may use either.
        QCOMPARE(fixture->value(QStringLiteral("select discount from tickets")),
                 Texts::general(Texts::roundTwo(discounts)));
        QCOMPARE(fixture->value(QStringLiteral("select approved_by from tickets")), b.approvedBy);
    }

    // Tenders: several methods, change only from cash, a method the shop no longer takes.
    void tenders_data() {
        QTest::addColumn<QString>("paid");    // the cash handed over
        QTest::addColumn<QString>("tenders"); // "method:amount" separated by spaces
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored"); // "method:amount" as stored
        QTest::addColumn<QString>("change");
        // 20 in cash and 15 by phone are 35 for 30. The 5 too much goes back in cash, so the cash
        // tender is stored as 15, what stays in the drawer, not the 20 handed over.
        QTest::newRow("cash and phone") << "20"
                                        << "微信:15"
                                        << ""
                                        << "现金:15 微信:15"
                                        << "5";
        QTest::newRow("all by phone") << ""
                                      << "支付宝:30"
                                      << ""
                                      << "支付宝:30"
                                      << "0";
        // With no cash amount given, whatever the other methods leave open is taken as paid in
        // cash: 30 - 10 = 20.
        QTest::newRow("the rest in cash") << ""
                                          << "刷卡:10"
                                          << ""
                                          << "现金:20 刷卡:10"
                                          << "0";
        // Change is given on cash alone, so anything above the total by another method has to be
        // refused instead of being paid back.
        QTest::newRow("phone above the total") << ""
                                               << "微信:31"
                                               << "非现金付款合计 31 超过了应收金额 30（只有现金可以找零）。"
                                               << ""
                                               << "";
        // Once a cash amount is typed, it is taken at its word: 10 + 10 = 20 falls short of 30.
        QTest::newRow("short") << "10"
                               << "微信:10"
                               << "实收不足：应收 30，实收 20。"
                               << ""
                               << "";
        QTest::newRow("a removed method") << ""
                                          << "银联:30"
                                          << "付款方式“银联”已经不能使用（可能已被删除），请重新选择。"
                                          << ""
                                          << "";
        QTest::newRow("below 0") << ""
                                 << "微信:-5"
                                 << "“微信”的付款金额不能小于0。"
                                 << ""
                                 << "";
    }
    void tenders() {
        QFETCH(QString, paid);
        QFETCH(QString, tenders);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        QFETCH(QString, change);
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        Database db;
        fixture->openDatabase(db);
        Basket b = basketOf({line(a, QStringLiteral("衬衫"), "3")});
        b.paid = paid;
        for (const QString& t : tenders.split(QLatin1Char(' ')))
            b.tenders.push_back({t.section(QLatin1Char(':'), 0, 0), t.section(QLatin1Char(':'), 1)});
        try {
            const CheckoutResult r = CounterActions::checkout(db, b);
            QVERIFY2(refusal.isEmpty(), "saved, but should have been refused");
            QCOMPARE(Texts::general(r.change), change);
        } catch (const CheckoutRefused& e) {
            QCOMPARE(e.text(), refusal);
            // A refusal has to come before the first tender is stored, or it must be undone.
            QCOMPARE(fixture->value(QStringLiteral("select count(*) from tenders")), QStringLiteral("0"));
            return;
        }
        Statement st = db.prepare(QStringLiteral("select method, amount from tenders order by id"));
        QStringList out;
        while (st.step())
            out << st.text(0) + QLatin1Char(':') + Texts::general(st.number(1));
        QCOMPARE(out.join(QLatin1Char(' ')), stored);
    }

    // Two tills returning the same ticket at once: one gets it, the other is refused; the stock took it once.
    void tillsReturningOneTicketAtOnce() {
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 5);
        Database db;
        fixture->openDatabase(db);
        const CheckoutResult sold = CounterActions::checkout(db, basketOf({line(a, QStringLiteral("衬衫"), "3")}));
        // The first round decides who gets the return; the later ones repeat the race on a ticket
        // with 1 piece left, where both tills have to be refused.
        for (int round = 0; round < 5; ++round) {
            std::mutex lock;
            QStringList refusals;
            int saved = 0;
            auto till = [&] {
                // Each till opens its own connection inside its thread, as separate machines
                // would. The two meet in the database and not in a shared object.
                Database own;
                fixture->openDatabase(own);
                try {
                    CounterActions::checkout(own, basketOf({returnOf(sold.saleIds[0], "2")}));
                    std::lock_guard<std::mutex> hold(lock);
                    ++saved;
                } catch (const AppError& e) {
                    // The test macros are kept out of the threads: results are gathered under the
                    // lock and checked once both have been joined.
                    std::lock_guard<std::mutex> hold(lock);
                    refusals << e.text();
                }
            };
            std::thread one(till), two(till);
            one.join();
            two.join();
            // Of 3 sold, the winner returns 2. The loser then finds 1 left and is refused, so
            // round 0 gives one saved and one refusal.
            QCOMPARE(saved, round == 0 ? 1 : 0);
            QCOMPARE(refusals.size(), round == 0 ? 1 : 2);
            // The tills catch AppError, so another kind of failure, such as a locked database,
            // would land in this list too. Comparing the text makes sure that the loser was
            // refused for the right reason.
            for (const QString& r : refusals)
                QVERIFY2(r.startsWith(QStringLiteral("第 1 行“衬衫”最多还能退 1")), qPrintable(r));
        }
        // Ten attempts to return 2 pieces have moved the stock once: 3 - 2 = 1 still sold, 2 + 2 =
        // 4 in stock.
        QCOMPARE(stockOf(a), QStringLiteral("1|10|4|24"));
    }

    // Ticket numbers: three tills checking out at once never draw the same one.
    void ticketNumbersUniqueAcrossTills() {
        // Enough stock for the 3 × 200 = 600 single sales, so no till is refused for lack of
        // goods.
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), 1000);
        constexpr int each = 200;
        std::mutex lock;
        QStringList numbers, errors;
        auto till = [&] {
            // An exception leaving a thread would end the whole process, so an AppError is caught
            // here and its text reported after the threads are joined.
            try {
                Database own;
                fixture->openDatabase(own);
                for (int i = 0; i < each; ++i) {
                    const CheckoutResult r =
                        CounterActions::checkout(own, basketOf({line(a, QStringLiteral("衬衫"), "1")}));
                    std::lock_guard<std::mutex> hold(lock);
                    numbers << r.ticketNumber;
                }
            } catch (const AppError& e) {
                std::lock_guard<std::mutex> hold(lock);
                errors << e.text();
            }
        };
        std::thread one(till), two(till), three(till);
        one.join();
        two.join();
        three.join();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        // A set drops duplicates, so a size of 600 proves that no number was drawn twice. A till
        // that stopped early would already have failed the check on errors above.
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 3 * each);
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from tickets")), QString::number(3 * each));
        // Each ticket must also have got its own line; a line written under another till's ticket
        // would make the count of distinct tickets fall short.
        QCOMPARE(fixture->value(QStringLiteral("select count(distinct ticket) from ticket_lines")),
                 QString::number(3 * each));
        // 600 sold for 6000 and 400 left worth 2400: no till's change to the shared record was
        // overwritten by another's.
        QCOMPARE(stockOf(a), QStringLiteral("600|6000|400|2400"));
    }
};

// The tests create real widgets, which need a QApplication. The moc output is included after the
// class because a Q_OBJECT class declared in a .cpp has no header to generate it from.
PELLORA_TEST_ON_EACH_ENGINE(TicketsTest, QApplication)
#include "test_tickets.moc"
