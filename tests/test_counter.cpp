/*
 * Sells stock through the counter and compares the sale records and the stock columns left behind
 * with exact values: one basket at a time, from threads and processes at once, and through the
 * real windows. Most tests put their goods in with addCoded, at purchase price 6 and sale price
 * 10, and many read the outcome back with sales and figures, which open connections of their own
 * and so see what another till would see. Receipts and labels are printed to PDF and read back
 * with command-line tools; where a tool is missing, the test is skipped. Dialogs have to be
 * announced to the fixture, in the order they appear, before the step that raises them.
 */
#include "support/ShopTest.h"

#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/print/Receipt.h"
#include "counter/CounterActions.h"
#include "counter/CounterWindow.h"
#include "counter/Labels.h"
#include "program/Shop.h"
#include "stock/StockInPanel.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/text/Texts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

class CounterTest : public ShopTest {
    Q_OBJECT

    // A stock record: code, stock-in day, stock, purchase price 6, sale price 10; answers its key.
    qint64 addCoded(const QString& name, const QString& code, const QString& day, double stock,
                    const QString& model = QStringLiteral("M")) {
        // Nothing is sold yet, so [5] and [6] start at 0 and [7] and [8] repeat the quantity and
        // cost of [2] and [3]. With a stock of 5 the record reads 5, 30, 10, 0, 0, 5, 30 from [2]
        // on.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "(?,?,?,'上衣',6,?,?,10,0,0,?,?,?)"),
                      {name, model, code, stock, stock * 6, stock, stock * 6, day});
        Database db;
        fixture->openDatabase(db);
        // The highest key belongs to the row just written, provided that no other till inserts at
        // the same moment; the tests add their goods before they start any.
        Statement st = db.prepare(QStringLiteral("select max(rowkey) from data"));
        st.step();
        return st.integer(0);
    }

    // Each sale record as "a|b|c|[3]|[2]|[4]|[6]|a5|z|g|[9]|day1" (quantity, price, amount, arrears, profit,
    // customer number and name, stock key), in key order.
    QStringList sales() {
        Database db;
        fixture->openDatabase(db);
        Statement st =
            db.prepare(QStringLiteral("select a,b,c,[3],[2],[4],[6],a5,z,g,[9],day1 from data1 order by ID"));
        QStringList out;
        while (st.step()) {
            QStringList cells;
            // Numbers go through Texts::general, so that 2 and 2.0 read the same whichever way the
            // engine keeps them. The numeric columns are 3 to 7 and the stock key at 10; a changed
            // select list has to be matched here and wherever the cells are taken by index. Null
            // is written out to tell it from an empty text.
            for (int i = 0; i < 12; ++i)
                cells << (st.kind(i) == Statement::Kind::Null ? QStringLiteral("null")
                          : (i >= 3 && i <= 7) || i == 10     ? Texts::general(st.number(i))
                                                              : st.text(i));
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // The stock record's 5..8 as "5|6|7|8".
    QString figures(qint64 key) {
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(QStringLiteral("select [5],[6],[7],[8] from data where rowkey=?"));
        st.bind({key});
        // A deleted record answers "gone" instead of failing, since one case deletes a purchase
        // before the checkout.
        if (!st.step())
            return QStringLiteral("gone");
        return QStringList{Texts::general(st.number(0)), Texts::general(st.number(1)), Texts::general(st.number(2)),
                           Texts::general(st.number(3))}
            .join(QLatin1Char('|'));
    }

    // Builds a basket line that names a single purchase. Tests of a code bought several times add
    // the others to morePurchases themselves.
    static BasketLine line(qint64 key, const QString& name, const QString& quantity,
                           const QString& price = QStringLiteral("10")) {
        BasketLine l;
        l.stockKey = key;
        l.name = name;
        l.price = price;
        l.quantity = quantity;
        return l;
    }

private slots:
    // A checkout against the engine: every line one sale record as the sale panel writes it, the arrears
    // from the first line on, or nothing at all.
    void checkout_data() {
        // The stock behind the letters is a: 5, b: 2, c: 1, and the lines and messages below are
        // worked out from it. An empty paid stands for the exact sum, so the change is then 0.
        QTest::addColumn<QString>("lines"); // "record:quantity[:price]" separated by spaces; records a, b, c
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("refusal");  // empty: saved
        QTest::addColumn<QStringList>("sold"); // quantity|price|arrears of each sale record
        QTest::addColumn<QString>("change");
        QTest::newRow("one line") << "a:2"
                                  << "0"
                                  << "50"
                                  << "" << QStringList{"2|10|0"} << "30";
        QTest::newRow("several lines of one record") << "a:2 b:1 a:3"
                                                     << "0"
                                                     << ""
                                                     << "" << QStringList{"2|10|0", "1|10|0", "3|10|0"} << "0";
        // The third line is refused although 2 is less than the 5 in stock: the second line
        // already takes 4, which leaves 1. The message counts lines as the cashier does, from 1.
        QTest::newRow("a line over stock, counting the lines before it")
            << "b:1 a:4 a:2"
            << "0"
            << ""
            << "第 3 行“衬衫”库存只有 1" << QStringList{} << "";
        // The lines come to 12.5, 20 and 10. The 30 owed fill the first line whole, put 17.5 on
        // the second and leave nothing for the third. Of the total of 42.5 that leaves 12.5 to pay
        // now, so the change is 0.
        QTest::newRow("arrears over several lines") << "a:1:12.5 b:2 c:1"
                                                    << "30"
                                                    << "12.5"
                                                    << "" << QStringList{"1|12.5|12.5", "2|10|17.5", "1|10|0"} << "0";
        QTest::newRow("paid short") << "a:1"
                                    << "0"
                                    << "9.99"
                                    << "实收不足：应收 10，实收 9.99。" << QStringList{} << "";
        QTest::newRow("arrears above the total") << "a:1"
                                                 << "11"
                                                 << ""
                                                 << "欠款金额 11 超过了合计金额 10。" << QStringList{} << "";
        // The price is the digit 1 followed by the letter O, which has to be refused and not read
        // as 1.
        QTest::newRow("a price that is no number") << "a:1:1O"
                                                   << "0"
                                                   << ""
                                                   << "第 1 行“衬衫”的售价“1O”不是有效的数字。" << QStringList{} << "";
        QTest::newRow("arrears of three decimals")
            << "a:1"
            << "0.005"
            << ""
            << "欠款金额“0.005”最多只能有两位小数（到分）。" << QStringList{} << "";
        // 1e308 is still a finite number and would pass a check that asks only whether the text is
        // numeric, so it is the upper limit that has to stop it.
        QTest::newRow("paid more than a shop has")
            << "a:1"
            << "0"
            << "1e308"
            << "实收金额“1e308”太大了，最多只能是 100000000。" << QStringList{} << "";
        QTest::newRow("a price more than a shop has")
            << "a:1:1e308"
            << "0"
            << ""
            << "第 1 行“衬衫”的售价“1e308”太大了，最多只能是 100000000。" << QStringList{} << "";
        QTest::newRow("a quantity too small")
            << "b:1 a:1e-300"
            << "0"
            << ""
            << "第 2 行“衬衫”的数量“1e-300”太小了，不能小于 0.0001。" << QStringList{} << "";
        // 20.05 less 12.5 gives 7.55, a change that keeps its cents.
        QTest::newRow("paid with fen") << "a:1:12.5"
                                       << "0"
                                       << "20.05"
                                       << "" << QStringList{"1|12.5|0"} << "7.55";
        QTest::newRow("a quantity of 0") << "a:0"
                                         << "0"
                                         << ""
                                         << "第 1 行“衬衫”的数量必须大于0。" << QStringList{} << "";
    }
    void checkout() {
        QFETCH(QString, lines);
        QFETCH(QString, owed);
        QFETCH(QString, paid);
        QFETCH(QString, refusal);
        QFETCH(QStringList, sold);
        QFETCH(QString, change);
        // Made afresh for each data row, so that no case finds stock already sold by the one
        // before. The stock figures 5, 2 and 1 are those the data rows count on.
        const std::map<QString, std::pair<qint64, QString>> records{
            {"a", {addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), QStringLiteral("2026-01-05"), 5), "衬衫"}},
            {"b",
             {addCoded(QStringLiteral("牛仔裤"), QStringLiteral("B1"), QStringLiteral("2026-01-06"), 2), "牛仔裤"}},
            {"c", {addCoded(QStringLiteral("帽子"), QStringLiteral("C1"), QStringLiteral("2026-01-07"), 1), "帽子"}}};
        Basket basket;
        // Splits "a:1:12.5" into record, quantity and price; without a third part the price is 10.
        // Quantities and prices stay as typed, because the checkout itself has to refuse texts
        // such as 1O.
        for (const QString& l : lines.split(QLatin1Char(' '))) {
            const QStringList parts = l.split(QLatin1Char(':'));
            const auto& [key, name] = records.at(parts[0]);
            basket.lines.push_back(line(key, name, parts[1], parts.size() > 2 ? parts[2] : QStringLiteral("10")));
        }
        basket.owed = owed;
        basket.paid = paid;
        basket.day = QStringLiteral("2026-03-15");
        basket.customerNumber = QStringLiteral("20263150001");
        basket.customer = QStringLiteral(" 王女士 ");
        const QString before = figures(records.at("a").first);
        Database db;
        fixture->openDatabase(db);
        try {
            const CheckoutResult r = CounterActions::checkout(db, basket);
            // Reached only when the checkout went through, so a case that names a refusal fails
            // here. The other way round, an unexpected refusal fails in the handler, where its
            // text is compared with an empty one.
            QVERIFY2(refusal.isEmpty(), "saved, but should have been refused");
            QCOMPARE(Texts::general(r.change), change);
        } catch (const CheckoutRefused& e) {
            QCOMPARE(e.text(), refusal);
            // A refused basket leaves nothing behind, not even its good lines: no sale record, and
            // the stock of record a as it was.
            QVERIFY(sales().isEmpty());
            QCOMPARE(figures(records.at("a").first), before);
            return;
        }
        const QStringList written = sales();
        QCOMPARE(written.size(), sold.size());
        for (int i = 0; i < written.size(); ++i) {
            const QStringList cells = written[i].split(QLatin1Char('|'));
            // Cells 3, 4 and 6 are quantity, price and arrears. The sale records come in key order
            // and are matched with the basket's lines by position.
            QCOMPARE(QStringList({cells[3], cells[4], cells[6]}).join(QLatin1Char('|')), sold[i]);
            // As the sale panel writes it: the stock record's texts and key, profit, the customer trimmed.
            const auto& [key, name] = records.at(lines.split(QLatin1Char(' '))[i].left(1));
            QCOMPARE(cells[0], name);
            QCOMPARE(cells[10].toLongLong(), key);
            // The basket's customer was given with a blank on either side and has to be stored
            // without them.
            QCOMPARE(cells[9], QStringLiteral("王女士"));
            QCOMPARE(cells[8], QStringLiteral("20263150001"));
            // Only the date part is compared, so a time after it would not matter.
            QCOMPARE(cells[11].left(10), QStringLiteral("2026-03-15"));
            // Profit is quantity times price less the purchase price of 6: 2 pieces at 10 make 8,
            // and 1 piece at 12.5 makes 6.5.
            QCOMPARE(cells[7].toDouble(), cells[3].toDouble() * (cells[4].toDouble() - 6));
        }
        // In this case the two lines of record a take 2 and 3, all 5 pieces, which leaves 5 sold
        // for 50 and nothing in stock, in pieces or in cost.
        if (lines == QStringLiteral("a:2 b:1 a:3"))
            QCOMPARE(figures(records.at("a").first), QStringLiteral("5|50|0|0"));
    }

    // A code bought in three purchases (7, 5 and 3 pieces, oldest first): a line takes from the oldest with
    // stock on, one sale record each, and is refused only above what they hold together. Another till may
    // sell from them or delete one between the scan and the checkout.
    void checkoutAcrossPurchases_data() {
        // The purchases hold 7, 5 and 3 pieces under the keys 1, 2 and 3, so "1:7:0 2:1:0" means 7
        // from the oldest and 1 from the next, with no arrears.
        QTest::addColumn<QString>("quantities"); // the basket's lines of the code, separated by spaces
        QTest::addColumn<QString>("meanwhile");  // what another till does first
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("sold"); // purchase:quantity:arrears of each sale record, in order
        QTest::newRow("within the oldest") << "4"
                                           << ""
                                           << "0"
                                           << ""
                                           << "1:4:0";
        QTest::newRow("on into the next") << "8"
                                          << ""
                                          << "0"
                                          << ""
                                          << "1:7:0 2:1:0";
        QTest::newRow("exactly all three") << "15"
                                           << ""
                                           << "0"
                                           << ""
                                           << "1:7:0 2:5:0 3:3:0";
        QTest::newRow("one over") << "16"
                                  << ""
                                  << "0"
                                  << "第 1 行“上衣甲”库存只有 15"
                                  << "";
        // The second line goes on where the first stopped: 6 of the oldest 7 are gone, so it takes
        // the last 1 and then 5 from the next purchase.
        QTest::newRow("two lines share the purchases") << "6 6"
                                                       << ""
                                                       << "0"
                                                       << ""
                                                       << "1:6:0 1:1:0 2:5:0";
        // Together the purchases hold 15. The first line takes 6, so the second is told of the 9
        // left, not of the 15.
        QTest::newRow("the second line one over") << "6 10"
                                                  << ""
                                                  << "0"
                                                  << "第 2 行“上衣甲”库存只有 9"
                                                  << "";
        // A line of 8 becomes sale records of 70 and 10. The 75 owed fill the first with 70 and
        // leave 5 on the second, as if they were two lines of the basket.
        QTest::newRow("arrears over the parts") << "8"
                                                << ""
                                                << "75"
                                                << ""
                                                << "1:7:70 2:1:5";
        // With 2 sold elsewhere the oldest has 5 left, and 13 is then exactly 5 + 5 + 3. The stock
        // at the time of the checkout counts, not that at the time of the scan.
        QTest::newRow("another till sold 2 of the oldest") << "13"
                                                           << "update data set [7]=[7]-2 where rowkey=1"
                                                           << "0"
                                                           << ""
                                                           << "1:5:0 2:5:0 3:3:0";
        QTest::newRow("another till sold, one over") << "14"
                                                     << "update data set [7]=[7]-2 where rowkey=1"
                                                     << "0"
                                                     << "第 1 行“上衣甲”库存只有 13"
                                                     << "";
        // The basket still names the deleted record as its first choice; the checkout has to pass
        // over it and take 5 and 3 from the other two.
        QTest::newRow("another till deleted the oldest") << "8"
                                                         << "delete from data where rowkey=1"
                                                         << "0"
                                                         << ""
                                                         << "2:5:0 3:3:0";
    }
    void checkoutAcrossPurchases() {
        QFETCH(QString, quantities);
        QFETCH(QString, meanwhile);
        QFETCH(QString, owed);
        QFETCH(QString, refusal);
        QFETCH(QString, sold);
        const QString name = QStringLiteral("上衣甲");
        // Added from oldest to newest, so that the keys rise with the days. The third code is in
        // lower case with a blank at the end, as another stock-in might have entered it.
        const qint64 keys[3] = {addCoded(name, QStringLiteral("SY1"), QStringLiteral("2026-01-05"), 7),
                                addCoded(name, QStringLiteral("SY1"), QStringLiteral("2026-01-20"), 5),
                                addCoded(name, QStringLiteral("sy1 "), QStringLiteral("2026-02-01"), 3)};
        QCOMPARE(keys[0], 1); // the rows of `meanwhile`
        Basket basket;
        basket.day = QStringLiteral("2026-03-15");
        basket.owed = owed;
        basket.customer = QStringLiteral("王女士");
        for (const QString& q : quantities.split(QLatin1Char(' '))) {
            // The line carries the oldest purchase as its own key and the rest, oldest first, in
            // morePurchases.
            BasketLine l = line(keys[0], name, q);
            l.morePurchases = {keys[1], keys[2]};
            basket.lines.push_back(l);
        }
        // The other till acts after the basket is built and before the figures are noted, so what
        // it took is not counted as taken by this checkout.
        if (!meanwhile.isEmpty())
            fixture->exec(meanwhile);
        QStringList before;
        for (qint64 key : keys)
            before << figures(key);
        Database db;
        fixture->openDatabase(db);
        try {
            CounterActions::checkout(db, basket);
            QVERIFY2(refusal.isEmpty(), "saved, but should have been refused");
        } catch (const CheckoutRefused& e) {
            QCOMPARE(e.text(), refusal);
            // A refusal must undo all three purchases, including those an earlier line of the
            // basket could have been served from.
            QVERIFY(sales().isEmpty());
            for (int i = 0; i < 3; ++i)
                QCOMPARE(figures(keys[i]), before[i]);
            return;
        }
        QStringList written;
        std::map<qint64, double> taken;
        for (const QString& sale : sales()) {
            const QStringList cells = sale.split(QLatin1Char('|'));
            const qint64 key = cells[10].toLongLong();
            written << QStringLiteral("%1:%2:%3").arg(key).arg(cells[3], cells[6]);
            // Adds up the pieces by purchase, since two lines may draw on the same one, as the 6
            // and the 1 from the oldest in the case of two lines.
            taken[key] += cells[3].toDouble();
        }
        QCOMPARE(written.join(QLatin1Char(' ')), sold);
        // Each purchase gave exactly what its sale records took: 5 = sold, 7 = what it had less that.
        for (int i = 0; i < 3; ++i) {
            // A purchase deleted beforehand has no figures left to check.
            if (before[i] == QLatin1String("gone"))
                continue;
            // Position 2 of the figures is [7], the stock left, and position 0 is [5], the pieces
            // sold. The other till's update changes [7] alone, so [5] starts from 0 in these cases
            // too.
            const double had = before[i].split(QLatin1Char('|'))[2].toDouble();
            const QStringList now = figures(keys[i]).split(QLatin1Char('|'));
            QCOMPARE(now[0].toDouble(), taken[keys[i]]);
            QCOMPARE(now[2].toDouble(), had - taken[keys[i]]);
        }
    }

    // Three tills as processes of their own check out lines of one code over its three purchases at once: the
    // pieces sold are exactly what the purchases held, each purchase gave what its sale records took, and the
    // rest is refused for want of stock, never failed.
    void tillsSellOneCodeAcrossPurchasesAtOnce() {
        const qint64 keys[3] = {
            addCoded(QStringLiteral("上衣甲"), QStringLiteral("SY1"), QStringLiteral("2026-01-05"), 20),
            addCoded(QStringLiteral("上衣甲"), QStringLiteral("SY1"), QStringLiteral("2026-01-20"), 20),
            addCoded(QStringLiteral("上衣甲"), QStringLiteral("SY1"), QStringLiteral("2026-02-01"), 20)};
        // 3 tills with 15 baskets of 2 pieces ask for 90, while the three purchases hold 60, so
        // some baskets have to be refused.
        constexpr int tills = 3, baskets = 15;
        std::vector<pid_t> running;
        for (int t = 0; t < tills; ++t) {
            // The child opens its own connection after the fork, because a database connection
            // must not be shared between processes. It reports through its exit code alone, as a
            // failed check inside it would not reach the parent's test run.
            const pid_t child = fork();
            if (child == 0) {
                int failed = 0;
                try {
                    Database db;
                    fixture->openDatabase(db);
                    for (int i = 0; i < baskets; ++i) {
                        Basket basket;
                        basket.day = QStringLiteral("2026-03-15");
                        // Each till names a different purchase first and the other two after it,
                        // so the tills come to the same records in different orders, where
                        // careless locking would end in a deadlock.
                        BasketLine l = line(keys[t % 3], QStringLiteral("上衣甲"), QStringLiteral("2"));
                        for (int k = 0; k < 3; ++k)
                            if (k != t % 3)
                                l.morePurchases.push_back(keys[k]);
                        basket.lines = {l};
                        try {
                            CounterActions::checkout(db, basket);
                        } catch (const CheckoutRefused& e) {
                            // Running out of stock is the one refusal expected here. A refusal for
                            // another reason, or an error from the engine such as a lock that
                            // could not be had, counts as a failure.
                            if (!e.text().contains(QStringLiteral("库存只有")))
                                ++failed;
                        }
                    }
                } catch (...) {
                    ++failed;
                }
                // _exit leaves without running the destructors of static objects and the exit
                // handlers that the child inherited from the test program, and without writing out
                // the parent's buffered output a second time.
                _exit(failed == 0 ? 0 : 1);
            }
            running.push_back(child);
        }
        // The exit codes are collected before the records are read, so that no till is still
        // selling when the sums are made.
        QCOMPARE(exitCodesOf(running), std::vector<int>(running.size(), 0));
        double sold = 0;
        std::map<qint64, double> taken;
        for (const QString& sale : sales()) {
            const QStringList cells = sale.split(QLatin1Char('|'));
            sold += cells[3].toDouble();
            taken[cells[10].toLongLong()] += cells[3].toDouble();
        }
        // Stock and lines are both even, so no single piece is left over that a line of 2 could
        // not take: the sum has to be exactly 60.
        QCOMPARE(sold, 60.0); // 90 pieces asked for, 60 held
        // How the pieces spread over the purchases depends on timing, so the figures are worked
        // out from what the sale records took: pieces sold, their amount at 10, pieces left and
        // their cost at 6.
        for (qint64 key : keys)
            QCOMPARE(figures(key), QStringLiteral("%1|%2|%3|%4")
                                       .arg(Texts::general(taken[key]), Texts::general(taken[key] * 10),
                                            Texts::general(20 - taken[key]), Texts::general((20 - taken[key]) * 6)));
    }

    // The cashier scans one code 8 times: one line of 8 over two purchases, sold as 7 and 1.
    void scansOverTwoPurchasesInTheWindow() {
        const qint64 old = addCoded(QStringLiteral("上衣甲"), QStringLiteral("SY1"), QStringLiteral("2026-01-05"), 7);
        const qint64 newer = addCoded(QStringLiteral("上衣甲"), QStringLiteral("SY1"), QStringLiteral("2026-01-20"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        CounterWindow& counter = shop->counter();
        // The eighth scan goes beyond the 7 of the older purchase and must raise the same line
        // instead of starting a second one.
        for (int i = 0; i < 8; ++i)
            QVERIFY(counter.scan(QStringLiteral("SY1"), &shop->mainForm()));
        auto* grid = child<QTableWidget>(counter, "CounterGrid");
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("8"));
        // Typed above what both hold: refused with their sum.
        fixture->dialogs().expectInformation(QStringLiteral("“上衣甲”库存只有 12。"));
        // Changing the cell's text is what a typed quantity comes down to, and the refusal appears
        // during the call. The limit is 7 + 5 = 12, and the cell then has to show the former 8
        // again.
        grid->item(0, 5)->setText(QStringLiteral("13"));
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("8"));
        // The day of the first purchase to take from, shown whole.
        auto* days = qobject_cast<QComboBox*>(grid->cellWidget(0, 3));
        QVERIFY(days);
        QCOMPARE(days->currentText(), QStringLiteral("2026-01-05（库存 7）"));
        // The column has to be at least 20 pixels wider than the text, so that the box around it
        // does not cut the day or the stock.
        QVERIFY(grid->columnWidth(3) >= days->fontMetrics().horizontalAdvance(days->currentText()) + 20);
        // A scan the basket cannot take keeps the code selected for the next scan, like any refusal.
        QLineEdit* scanBox = child<QLineEdit>(shop->mainForm(), "ScanEdit");
        // 12 is everything both purchases hold, so the next scan asks for a thirteenth piece and
        // is refused.
        grid->item(0, 5)->setText(QStringLiteral("12"));
        fixture->dialogs().expectInformation(QStringLiteral("“上衣甲”库存只有 12。"));
        QTest::keyClicks(scanBox, QStringLiteral("SY1"));
        QTest::keyClick(scanBox, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(scanBox->selectedText(), QStringLiteral("SY1"));
        scanBox->clear();
        // Back to 8 before the checkout, so that it has to split the line into 7 and 1.
        grid->item(0, 5)->setText(QStringLiteral("8"));
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        child<QPushButton>(counter, "CheckoutButton")->click();
        VERIFY_DIALOGS(*fixture);
        // The older purchase is sold out, 7 for 70. The newer gave 1 for 10 and keeps 4 at a cost
        // of 24.
        QCOMPARE(figures(old), QStringLiteral("7|70|0|0"));
        QCOMPARE(figures(newer), QStringLiteral("1|10|4|24"));
        // One line in the basket has become two sale records, one for each purchase.
        QCOMPARE(shop->data().salesList().rowCount(), 2);
    }

    // Two tills checking out baskets that share records in opposite orders, at once: no deadlock, no lost
    // line, the stock exact.
    void tillsCheckingOutAtOnce() {
        // 400 pieces are more than the tills can sell together, 80 of a and 160 of b, so a refusal
        // would be an error in this test.
        const qint64 a = addCoded(QStringLiteral("衬衫"), QStringLiteral("A1"), QStringLiteral("2026-01-05"), 400);
        const qint64 b = addCoded(QStringLiteral("牛仔裤"), QStringLiteral("B1"), QStringLiteral("2026-01-06"), 400);
        constexpr int baskets = 40;
        std::atomic<int> failures{0};
        QStringList errors;
        std::mutex lock;
        // Works through the baskets of one till in its own thread, over its own connection. Errors
        // are gathered under the lock, as both threads may add to the list, and are judged in the
        // main thread once both have ended. The first error ends the till, and the checks below
        // would then miss its sales.
        auto till = [&](bool reversed) {
            try {
                Database db;
                fixture->openDatabase(db);
                for (int i = 0; i < baskets; ++i) {
                    Basket basket;
                    basket.day = QStringLiteral("2026-03-15");
                    basket.lines = {line(a, QStringLiteral("衬衫"), QStringLiteral("1")),
                                    line(b, QStringLiteral("牛仔裤"), QStringLiteral("2"))};
                    // One till sells a before b and the other b before a. If the checkout locked
                    // the records in the basket's order, each could hold what the other waits for.
                    if (reversed)
                        std::swap(basket.lines[0], basket.lines[1]);
                    CounterActions::checkout(db, basket);
                }
            } catch (const AppError& e) {
                ++failures;
                std::lock_guard<std::mutex> hold(lock);
                errors << e.text();
            }
        };
        std::thread one(till, false), two(till, true);
        one.join();
        two.join();
        QVERIFY2(failures == 0, qPrintable(errors.join(QLatin1Char('\n'))));
        // 2 tills with 40 baskets of 2 lines each make 160 sale records.
        QCOMPARE(sales().size(), 2 * 2 * baskets);
        // a sold 80 for 800 and keeps 320 at a cost of 1920; b went by twos and sold 160 for 1600,
        // which leaves 240 at 1440.
        QCOMPARE(figures(a), QStringLiteral("80|800|320|1920"));
        QCOMPARE(figures(b), QStringLiteral("160|1600|240|1440"));
    }

    // What a scan finds: the oldest stock-in that still has stock, the code trimmed and its ASCII letters
    // in either case.
    void scanLookUp_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found"); // "none", "no stock", or the names of the records with stock
        // The oldest record of this code is sold out and is left out. The other two share a
        // stock-in day, so the one entered first, 新款, comes first.
        QTest::newRow("same code, several purchases") << "SX-1"
                                                      << "新款 老款";
        QTest::newRow("case and blanks") << "  sx-1\t"
                                         << "新款 老款";
        QTest::newRow("none") << "SX-2"
                              << "none";
        QTest::newRow("only records without stock") << "OUT9"
                                                    << "no stock";
        // The record is stored as äb and typed as ÄB. Only ASCII letters are matched in either
        // case, so this must find nothing, although the B alone would match.
        QTest::newRow("a code not folded beyond ASCII") << "ÄB"
                                                        << "none";
    }
    void scanLookUp() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        addCoded(QStringLiteral("售完"), QStringLiteral("SX-1"), QStringLiteral("2025-01-01"), 0);
        addCoded(QStringLiteral("新款"), QStringLiteral("sx-1 "), QStringLiteral("2025-06-01"), 3);
        addCoded(QStringLiteral("老款"), QStringLiteral("Sx-1"), QStringLiteral("2025-06-01"), 1);
        addCoded(QStringLiteral("无货"), QStringLiteral("OUT9"), QStringLiteral("2025-01-01"), 0);
        addCoded(QStringLiteral("大写"), QStringLiteral("äb"), QStringLiteral("2025-01-01"), 4);
        std::unique_ptr<DataModule> data = fixture->openData();
        // Looks the code up twice, first with the stock list not yet loaded and then with it
        // loaded, and both have to give the same records in the same order.
        for (bool loaded : {false, true}) {
            if (loaded)
                data->loadStock(ZeroStock::Shown);
            const CounterActions::ScanFound f = CounterActions::lookUp(*data, typed);
            QString names;
            for (const DataModule::CodedStock& s : f.withStock)
                names += (names.isEmpty() ? QString() : QStringLiteral(" ")) + s.name;
            // Tells a code nobody has from one whose records are all sold out, because the cashier
            // needs a different answer for each.
            const QString got = f.kind == CounterActions::ScanFound::Kind::None      ? QStringLiteral("none")
                                : f.kind == CounterActions::ScanFound::Kind::NoStock ? QStringLiteral("no stock")
                                                                                     : names;
            QCOMPARE(got, found);
        }
    }

    void scanRefusals() {
        std::unique_ptr<DataModule> data = fixture->openData();
        // A scan of nothing but blanks and one with a control character in it. The second literal
        // is split because \x takes all the hex digits that follow, and the B would otherwise
        // become part of the character's number.
        for (const QString& typed : {QStringLiteral("  "), QStringLiteral("A\x01"
                                                                          "B")}) {
            try {
                CounterActions::lookUp(*data, typed);
                QFAIL("accepted");
            } catch (const CheckoutRefused& e) {
                QVERIFY(!e.text().isEmpty());
            }
        }
    }

    // A scanner typing into the real window: every character lands in the scan box, the basket fills, F12
    // checks it out, and the scan box has the focus again.
    void scannerIntoTheRealWindow() {
        const QString code = QStringLiteral("PELLORA-2026-ABCDE12"); // 20 characters
        const qint64 key = addCoded(QStringLiteral("风衣"), code, QStringLiteral("2026-02-01"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QLineEdit* scan = child<QLineEdit>(form, "ScanEdit");
        QCOMPARE(scan->placeholderText(), QStringLiteral("扫码或输入商品编码，回车"));
        // The window gets the focus some time after it is shown, so this waits for it instead of
        // checking once.
        QTRY_COMPARE(QApplication::focusWidget(), scan);
        CounterWindow& counter = shop->counter();
        QElapsedTimer typing;
        typing.start();
        for (int i = 0; i < 2; ++i) {
            // Typed in lower case while the record has capitals, so both scans also have to pass
            // the matching of letters. The Return ends a scan, as it does with a scanner.
            QTest::keyClicks(scan, code.toLower());
            QTest::keyClick(scan, Qt::Key_Return);
        }
        // Two scans of 20 characters and a Return each have to be done within 5 seconds, so slow
        // work on every keystroke would show here.
        QVERIFY(typing.elapsed() < 5000);
        QVERIFY(counter.isVisible());
        QCOMPARE(scan->text(), QString());
        // The counter has come up beside the main window, but the focus must stay in the scan box
        // or the next code would be typed somewhere else.
        QCOMPARE(QApplication::focusWidget(), scan);
        auto* grid = child<QTableWidget>(counter, "CounterGrid");
        QCOMPARE(grid->rowCount(), 1);
        // Column 5 is the quantity and column 7 the line's amount: two scans of a piece at 10 make
        // 20.
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("2"));
        QCOMPARE(grid->item(0, 7)->text(), QStringLiteral("20"));
        QCOMPARE(counter.totalText(), QStringLiteral("20"));

        // Not found: said, the text kept and selected for the next scan.
        fixture->dialogs().expectInformation(QStringLiteral("没有找到编码为“NOPE”的商品。"));
        QTest::keyClicks(scan, QStringLiteral("NOPE"));
        QTest::keyClick(scan, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(scan->selectedText(), QStringLiteral("NOPE"));
        scan->clear();

        // 50 paid on a total of 20 shows a change of 30 before the checkout, and the message after
        // it names the same sum.
        child<QLineEdit>(counter, "PaidEdit")->setText(QStringLiteral("50"));
        QCOMPARE(child<QLabel>(counter, "ChangeLabel")->text(), QStringLiteral("30"));
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 30 元。"));
        scan->setFocus();
        // Pressed in the scan box of the main window and not in the counter, so the cashier can
        // check out without leaving the scanner's box.
        QTest::keyClick(scan, Qt::Key_F12);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(counter.lineCount(), 0);
        QCOMPARE(figures(key), QStringLiteral("2|20|3|18"));
        // The lists follow the sale as after any sale.
        QCOMPARE(shop->data().salesList().rowCount(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), scan);
    }

    // The cashier's keys in the basket, and a receipt printer that fails after the sale is saved.
    void basketKeysAndAFailingPrinter() {
        const qint64 coat = addCoded(QStringLiteral("风衣"), QStringLiteral("FY1"), QStringLiteral("2026-02-01"), 5);
        addCoded(QStringLiteral("帽子"), QStringLiteral("MZ1"), QStringLiteral("2026-02-02"), 5);
        // Written before the shop starts, and naming a printer that does not exist, so that
        // printing fails after an otherwise good checkout.
        fixture->settings()->write(QStringLiteral("counter/receiptPrinter"), QStringLiteral("不存在的打印机"));
        auto shop = fixture->start();
        QVERIFY(shop);
        CounterWindow& counter = shop->counter();
        QVERIFY(counter.scan(QStringLiteral("FY1"), &shop->mainForm()));
        QVERIFY(counter.scan(QStringLiteral("MZ1"), &shop->mainForm()));
        auto* grid = child<QTableWidget>(counter, "CounterGrid");
        // The keys below are meant for the basket's table, so the counter has to be the active
        // window before they are sent.
        counter.open(); // the cashier works in it
        QVERIFY(QTest::qWaitForWindowActive(&counter));
        grid->setFocus();
        grid->setCurrentCell(0, 5);
        // The scan put in 1; plus, plus and minus make it 2.
        QTest::keyClick(grid, Qt::Key_Plus);
        QTest::keyClick(grid, Qt::Key_Plus);
        QTest::keyClick(grid, Qt::Key_Minus);
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("2"));
        grid->setCurrentCell(1, 5);
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(counter.lineCount(), 1);
        // A quantity typed above the stock is refused and the line keeps its own.
        fixture->dialogs().expectInformation(QStringLiteral("“风衣”库存只有 5。"));
        grid->item(0, 5)->setText(QStringLiteral("6"));
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("2"));
        // The question is answered with no, so the basket has to stay as it is.
        fixture->dialogs().expectConfirm(QStringLiteral("清空收银台里的全部商品吗？"), false);
        QTest::keyClick(grid, Qt::Key_Escape);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(counter.lineCount(), 1);

        // The sale is reported first and the printer's failure second, the order in which they
        // happen: the sale is already saved when printing is tried.
        fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
        fixture->dialogs().expectWarning(
            QStringLiteral("销售已经保存，但小票没有打印：找不到小票打印机“不存在的打印机”。可以用“补打小票”再打印。"));
        child<QPushButton>(counter, "CheckoutButton")->click();
        VERIFY_DIALOGS(*fixture);
        // The stock has gone down by 2 and the basket is empty although nothing was printed. If
        // the failure kept the basket, the cashier could sell the same goods twice.
        QCOMPARE(figures(coat), QStringLiteral("2|20|3|18"));
        QCOMPARE(counter.lineCount(), 0);
    }

    // Without a receipt printer the counter says once that nothing printed, and "补打小票" keeps the ticket as a
    // PDF named after it.
    void aReceiptWithoutPrinter() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        addCoded(QStringLiteral("风衣"), QStringLiteral("FY1"), QStringLiteral("2026-02-01"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        CounterWindow& counter = shop->counter();
        auto* notice = child<QLabel>(counter, "ReceiptNoticeLabel");
        // The second round shows that the notice is still there after another sale, and that the
        // checkout's own message is again the one dialog to answer.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(counter.scan(QStringLiteral("FY1"), &shop->mainForm()));
            fixture->dialogs().expectInformation(QStringLiteral("结账完成，找零 0 元。"));
            child<QPushButton>(counter, "CheckoutButton")->click();
            VERIFY_DIALOGS(*fixture);
            QVERIFY(!notice->isHidden());
        }
        QVERIFY(notice->text().startsWith(QStringLiteral("没有设置小票打印机，小票没有打印。")));
        const QString number = counter.lastTicketNumber();
        // Given without an ending; the file is read below as again.pdf, so the program has to add
        // it.
        const QString pdf = fixture->path(QStringLiteral("again"));
        fixture->dialogs().expectSaveFile(pdf);
        child<QPushButton>(counter, "ReprintButton")->click();
        VERIFY_DIALOGS(*fixture);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf + QStringLiteral(".pdf"), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        const QString read = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(read.contains(number), qPrintable(read));
        // The copy carries the word 补打, which tells it from the receipt printed at the sale.
        QVERIFY2(read.contains(QStringLiteral("补打")), qPrintable(read));
    }

    // The receipt printed to PDF and read back: every row there, nothing cut at 58 mm, and its barcode decodes
    // to the ticket's number.
    void receiptToPdf() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        Receipt r;
        r.ticketNumber = QStringLiteral("20260315000123");
        r.time = QDateTime(QDate(2026, 3, 15), QTime(10, 30));
        r.customerNumber = QStringLiteral("20263150001");
        // The first name is too long for one line of the roll, so it has to be wrapped and not
        // cut. The second item has no model and a price with a decimal.
        r.lines = {{QStringLiteral("加厚羊毛混纺双排扣长款大衣外套冬季新款"), QStringLiteral("XL"), QStringLiteral("1"),
                    QStringLiteral("599"), QStringLiteral("599"), QString(), false},
                   {QStringLiteral("牛仔裤"), QString(), QStringLiteral("2"), QStringLiteral("99.5"),
                    QStringLiteral("199"), QString(), false}};
        r.total = QStringLiteral("798");
        r.owed = QStringLiteral("0");
        r.paid = QStringLiteral("800");
        r.change = QStringLiteral("2");
        r.user = QStringLiteral("超级管理员");
        CounterSettings s;
        s.shopName = QStringLiteral("丽人服饰");
        s.closingLine = QStringLiteral("谢谢惠顾");
        const QString pdf = fixture->path(QStringLiteral("receipt.pdf"));
        // printToPdf answers an empty text when it worked and a message otherwise, so a failure
        // shows its reason in the test's output.
        QCOMPARE(ReceiptPrint::printToPdf(r, s, pdf), QString());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        // All white space is removed here and from the expected rows, because wrapping and the
        // layout put breaks and gaps into the text that a row does not have.
        const QString read =
            QString::fromUtf8(text.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString& row : ReceiptPrint::rows(r, s))
            QVERIFY2(read.contains(QString(row).remove(QRegularExpression(QStringLiteral("\\s")))), qPrintable(row));

        // The barcode needs two more tools. The text has been checked by this point, so without
        // them just the second half is left out.
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("zbarimg or pdftoppm is not installed");
        QCOMPARE(decodedLabels(pdf), QStringList{r.ticketNumber});
    }

    // The receipt's rules span the roll at both widths: read back from the PDF's picture, a dashed row runs
    // from one margin to the other.
    void receiptRulesSpanTheRoll() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed");
        Receipt r;
        r.time = QDateTime(QDate(2026, 3, 15), QTime(10, 30));
        r.lines = {{QStringLiteral("衬衫"), QStringLiteral("M"), QStringLiteral("1"), QStringLiteral("99"),
                    QStringLiteral("99"), QString(), false}};
        r.total = QStringLiteral("99");
        // A rule built from a fixed number of dashes could fit one of the two widths and fall
        // short on the other, so both are printed.
        for (int width : {58, 80}) {
            CounterSettings s;
            s.paperWidthMm = width;
            const QString pdf = fixture->path(QStringLiteral("roll%1.pdf").arg(width));
            QCOMPARE(ReceiptPrint::printToPdf(r, s, pdf), QString());
            const QString stem = fixture->path(QStringLiteral("roll%1").arg(width));
            QProcess pages;
            // With -singlefile the picture is named after the stem without a page number, which is
            // the name it is loaded by below.
            pages.start(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"), QStringLiteral("-png"),
                         QStringLiteral("-singlefile"), pdf, stem});
            QVERIFY(pages.waitForFinished(30000));
            const QImage page(stem + QStringLiteral(".png"));
            QVERIFY(!page.isNull());
            double widest = 0;
            // Goes through the picture line by line and notes the first and the last dark pixel; a
            // value under 128 counts as dark.
            for (int y = 0; y < page.height(); ++y) {
                int left = -1, right = -1;
                for (int x = 0; x < page.width(); ++x)
                    if (qGray(page.pixel(x, y)) < 128) {
                        if (left < 0)
                            left = x;
                        right = x;
                    }
                // Only lines that begin in the left 6 percent of the width count, so an amount
                // printed at the right edge cannot pass for a rule. For those the end is kept as a
                // share of the width, which makes both rolls comparable.
                if (left >= 0 && left < page.width() * 0.06)
                    widest = std::max(widest, double(right) / page.width());
            }
            QVERIFY2(
                widest > 0.94,
                qPrintable(QStringLiteral("%1 mm: the widest row ends at %2 of the width").arg(width).arg(widest)));
        }
    }

    // Labels printed to PDF: every barcode decodes back to its code; a code the barcode cannot hold is
    // refused before anything is printed.
    void labelsToPdf() {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("zbarimg or pdftoppm is not installed");
        CounterSettings s;
        // The first label is asked for twice and the second once, which makes three pages. The
        // codes cover digits alone as well as small letters with a hyphen, a slash and an
        // underscore, so a barcode that changed case would be found out.
        const std::vector<GoodsLabel> labels{
            {QStringLiteral("6901234567892"), QStringLiteral("加厚羊毛混纺双排扣长款大衣"), QStringLiteral("XL"),
             QStringLiteral("599"), 2},
            {QStringLiteral("ps-2026/a_01"), QStringLiteral("牛仔裤"), QString(), QStringLiteral("129.5"), 1}};
        const QString pdf = fixture->path(QStringLiteral("labels.pdf"));
        QCOMPARE(LabelPrint::printToPdf(labels, s, pdf), QString());
        QProcess pages;
        pages.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                 pdf, fixture->path(QStringLiteral("label"))});
        QVERIFY(pages.waitForFinished(30000));
        // pdftoppm numbers its pictures by page, so sorting by name gives the order of the labels.
        const QStringList images =
            QDir(fixture->path(QString())).entryList({QStringLiteral("label*.png")}, QDir::Files, QDir::Name);
        // Checked before the loop, which takes the expected codes by the same index as the
        // pictures.
        QCOMPARE(images.size(), 3);
        const QStringList expected{QStringLiteral("6901234567892"), QStringLiteral("6901234567892"),
                                   QStringLiteral("ps-2026/a_01")};
        for (int i = 0; i < images.size(); ++i) {
            QProcess zbar;
            zbar.start(QStringLiteral("zbarimg"),
                       {QStringLiteral("-q"), QStringLiteral("--raw"), fixture->path(images[i])});
            QVERIFY(zbar.waitForFinished(30000));
            QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), expected[i]);
        }
        // Here the answer must not be empty: a barcode cannot hold Chinese characters. An empty
        // code is refused as well.
        QVERIFY(!LabelPrint::printToPdf({{QStringLiteral("编码一"), QStringLiteral("x"), {}, QStringLiteral("1"), 1}},
                                        s, fixture->path(QStringLiteral("refused.pdf")))
                     .isEmpty());
        QVERIFY(!LabelPrint::refusal(QString()).isEmpty());
    }

    // The codes on the labels of a PDF, one per page.
    QStringList decodedLabels(const QString& pdf) {
        // Drops the last four characters, so the path has to end in ".pdf". The pictures are
        // written beside the PDF under its name.
        const QString stem = pdf.chopped(4);
        QProcess pages;
        pages.start(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, stem});
        pages.waitForFinished(30000);
        QStringList codes;
        const QFileInfo file(pdf);
        // Reads the pages in order. A page whose barcode cannot be read adds an empty text, and if
        // the pictures were not made the list stays empty; either way the caller's comparison
        // fails, so no result is checked here.
        for (const QString& image :
             file.dir().entryList({file.completeBaseName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name)) {
            QProcess zbar;
            zbar.start(QStringLiteral("zbarimg"),
                       {QStringLiteral("-q"), QStringLiteral("--raw"), file.dir().filePath(image)});
            zbar.waitForFinished(30000);
            codes << QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        }
        return codes;
    }

    // Labels as a user asks for them: after a stock-in (as many as received), and from the stock list for a
    // record without a code, which gets the shop's prefix and its key first — unless another record has it.
    void labelsAsAUserAsks() {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("zbarimg or pdftoppm is not installed");
        const qint64 bare = addCoded(QStringLiteral("无码衬衫"), QString(), QStringLiteral("2026-01-01"), 2);
        // The prefix is written before the shop starts, so that the code made below begins with
        // PL.
        fixture->settings()->write(QStringLiteral("counter/codePrefix"), QStringLiteral("PL"));
        auto shop = fixture->start();
        QVERIFY(shop);
        StockInPanel& panel = shop->stockInPanel();
        panel.openForNew();
        panel.nameBox()->setEditText(QStringLiteral("新到外套"));
        panel.codeBox()->setEditText(QStringLiteral("ZX-88"));
        panel.categoryBox()->setEditText(QStringLiteral("外套"));
        child<QLineEdit>(panel, "Edit15")->setText(QStringLiteral("100"));
        child<QLineEdit>(panel, "Edit1")->setText(QStringLiteral("3"));
        child<QLineEdit>(panel, "Edit9")->setText(QStringLiteral("199"));
        auto* button = child<QPushButton>(panel, "PrintLabelsButton");
        // No labels can be asked for until the stock-in is saved.
        QVERIFY(!button->isEnabled());
        fixture->dialogs().expectInformation(QStringLiteral("数据入库成功！"));
        child<QPushButton>(panel, "Button1")->click();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(button->isEnabled());
        // The count follows the 3 entered as received in Edit1, and the PDF must then hold three
        // labels with the code.
        QCOMPARE(child<QSpinBox>(panel, "LabelCountBox")->value(), 3);
        const QString received = fixture->path(QStringLiteral("received.pdf"));
        fixture->dialogs().expectSaveFile(received);
        button->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(decodedLabels(received), QStringList(3, QStringLiteral("ZX-88")));

        // From the list: the record without a code.
        Dataset& stock = shop->data().stockList();
        // Finds the record by its key, so the test does not depend on how the list is sorted.
        for (int r = 0; r < stock.rowCount(); ++r)
            if (stock.keyAt(r) == bare)
                stock.setCurrentRow(r);
        const QString code = QStringLiteral("PL%1").arg(bare);
        // Two dialogs come from one command: first the question about the new code, answered with
        // yes, and then the place for the PDF. The code is the prefix followed by the record's
        // key.
        fixture->dialogs().expectConfirm(
            QStringLiteral("“无码衬衫”还没有商品编码。生成编码“%1”并写入这条记录吗？").arg(code), true);
        const QString listed = fixture->path(QStringLiteral("listed.pdf"));
        fixture->dialogs().expectSaveFile(listed);
        shop->mainForm().items().printLabels->trigger();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(decodedLabels(listed), QStringList{code});
        QCOMPARE(stock.text("c"), code); // the list follows the write
        // Looked up in lower case to show that the new code can be found as a scanner or a cashier
        // might give it, and that just one record has it.
        QCOMPARE(shop->data().stockWithCode(code.toLower()).size(), size_t(1));

        // The same code already used elsewhere: refused, nothing written.
        const qint64 other = addCoded(QStringLiteral("又一件"), QString(), QStringLiteral("2026-01-02"), 1);
        // Gives the first record the code that the second would get, but in small letters. The
        // clash shows only if the check ignores case, as a scan does.
        fixture->exec(QStringLiteral("update data set c=? where rowkey=?"), {QStringLiteral("pl%1").arg(other), bare});
        // The change was made past the running shop, which has to read it in before the new record
        // can be chosen in its list.
        shop->data().catchUp();
        for (int r = 0; r < stock.rowCount(); ++r)
            if (stock.keyAt(r) == other)
                stock.setCurrentRow(r);
        fixture->dialogs().expectConfirm(
            QStringLiteral("“又一件”还没有商品编码。生成编码“PL%1”并写入这条记录吗？").arg(other), true);
        // The question is still asked and answered with yes; the clash is found afterwards. No
        // place for a PDF is announced, since nothing may be printed.
        fixture->dialogs().expectError(QStringLiteral("已经被另一条入库记录（无码衬衫）使用"));
        shop->mainForm().items().printLabels->trigger();
        VERIFY_DIALOGS(*fixture);
        // The code still leads to the first record, so the refused one was not put in its place.
        QVERIFY(shop->data().stockWithCode(QStringLiteral("PL%1").arg(other)).front().key == bare);
    }
};

PELLORA_TEST_ON_EACH_ENGINE(CounterTest, QApplication)
#include "test_counter.moc"
