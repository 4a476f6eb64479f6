/*
 * Drives stocktaking from opening a sheet to posting it, partly through the running windows and
 * partly by calling StocktakeActions on a database of its own. A typical test inserts stock
 * records, opens a sheet over a scope, counts codes into it, takes the differences and hands those
 * same differences to the posting, then reads the records and adjustments back. That order
 * matters: a posting is checked against the differences it is given, so records altered in between
 * make it refuse. The private slots run as separate tests, with posting_data supplying the rows
 * for posting, and all of them reach the database through the shared fixture.
 */
#include "support/ShopTest.h"
#include "support/UrlCatcher.h"

#include "app/frame/MainForm.h"
#include "app/frame/UserActions.h"
#include "app/ui/ListGrid.h"
#include "counter/CounterActions.h"
#include "program/Shop.h"
#include "sales/SummaryWindow.h"
#include "stocktake/StocktakeActions.h"
#include "stocktake/StocktakeWindow.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include "styles/StyleActions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <mutex>
#include <thread>

// Stocktaking against the engine: count sheets, counts by scan and file, differences and their posting.
class StocktakeTest : public ShopTest {
    Q_OBJECT

    const QString admin = Schema::superAdministrator;

    // A stock record of code `code`: `bought` pieces at `price`, `sold` of them sold; answers its key.
    qint64 addRecord(const QString& code, const QString& day, double bought, double sold, double price,
                     const QString& category = QStringLiteral("上衣"), const QString& name = QStringLiteral("衬衫")) {
        // The figures are worked out here so that a new record already keeps the rules the posting
        // test checks: 7 = 2 − 5 and 8 = 1 × 7. Five bought at 6 with none sold gives 2=5, 3=30,
        // 5=0, 6=0, 7=5, 8=30. Column 4 is fixed at 20, the price sell() charges, and column g is
        // the same supplier for all records made here, which the overlap test relies on.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "(?,'M',?,?,'华丰',?,?,?,20,?,?,?,?,?)"),
                      {name, code, category, price, bought, bought * price, sold, sold * 20, bought - sold,
                       (bought - sold) * price, day});
        // The highest key is the new record's only while keys grow with each insert and nobody
        // else inserts in between, so records are added before other tills start writing.
        return fixture->value(QStringLiteral("select max(rowkey) from data")).toLongLong();
    }
    // A record's 2|3|5|7|8.
    QString figures(qint64 key) {
        // The five columns come back as one text, so a single comparison covers quantities and
        // amounts together.
        const QString v = fixture->value(
            QStringLiteral("select [2]||'|'||[3]||'|'||[5]||'|'||[7]||'|'||[8] from data where rowkey=?"), {key});
        // The engines write numbers alike once read as numbers.
        QStringList out;
        for (const QString& part : v.split(QLatin1Char('|')))
            out << Texts::general(part.toDouble());
        return v == QStringLiteral("none") ? v : out.join(QLatin1Char('|'));
    }
    // The empty scope covers the whole shop, so this sheet overlaps whatever other sheet is still
    // being counted; a test can open a second one only after the first is posted or cancelled.
    qint64 openAll(Database& db, const QString& name = QStringLiteral("年终盘点")) {
        return StocktakeActions::open(db, name, {}, admin);
    }
    // Sells through the real checkout instead of updating columns, so the record's 5 and 7 and
    // whatever else a sale writes change as they would at the counter. Two sold from a record of 5
    // at 6 leaves 5|30|2|3|18.
    void sell(Database& db, qint64 key, const QString& quantity) {
        Basket b;
        BasketLine l;
        l.stockKey = key;
        l.name = QStringLiteral("衬衫");
        l.price = QStringLiteral("20");
        l.quantity = quantity;
        b.lines = {l};
        b.day = QStringLiteral("2026-06-01");
        b.seller = admin;
        CounterActions::checkout(db, b);
    }

    // Looks through all descendants for a widget with both this type and this object name. A miss
    // ends the program at once: the QVERIFY macros return without a value and so can't be used in
    // a function that returns a pointer, and a null here would crash further on with no hint of
    // which name was wrong.
    template <class W> static W* child(QWidget& parent, const char* name) {
        W* w = parent.findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no widget %s", name);
        return w;
    }
    // Fills the NewStocktakeDialog once it opens: its name, the scope's place in the list and its value.
    static void answerNewSheet(const QString& name, int scope, const QString& value) {
        // Must be called before the click that opens the dialog, since that click does not come
        // back until the dialog has been answered. The zero timer fires from the dialog's own
        // event loop; if the dialog is not visible yet, the function arms itself again with the
        // same answers. The captures are by value because the caller's arguments are gone by the
        // time the timer fires.
        QTimer::singleShot(0, [=] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("NewStocktakeDialog") && w->isVisible()) {
                    child<QLineEdit>(*w, "StocktakeNameEdit")->setText(name);
                    child<QComboBox>(*w, "StocktakeScope")->setCurrentIndex(scope);
                    child<QComboBox>(*w, "StocktakeScopeValue")->setEditText(value);
                    child<QPushButton>(*w, "StocktakeCreateButton")->click();
                    // Leaving here skips the call below, so a dialog that was answered is not
                    // waited for a second time.
                    return;
                }
            answerNewSheet(name, scope, value); // not open yet
        });
    }

private slots:
    // The owner counts the tops as a user would: a new sheet on the category, scans (two at a time for one
    // code), a typed count, a scanner's file, the differences, the posting; the records read back.
    void aStocktakeAtTheWindow() {
        // Three tops and, in another category, one pair of trousers that must stay out of the
        // sheet. The prices differ so that the amounts show which record was adjusted.
        const qint64 shirt = addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        const qint64 blouse = addRecord(QStringLiteral("B1"), QStringLiteral("2026-01-10"), 3, 0, 8);
        const qint64 coat = addRecord(QStringLiteral("C1"), QStringLiteral("2026-01-10"), 2, 0, 50);
        const qint64 trousers = addRecord(QStringLiteral("K1"), QStringLiteral("2026-01-10"), 4, 0, 5,
                                          QStringLiteral("裤子"), QStringLiteral("长裤"));
        auto shop = fixture->start();
        QVERIFY(shop);
        QVERIFY(shop->mainForm().items().stocktake->isVisible());
        shop->mainForm().items().stocktake->trigger();
        StocktakeWindow& window = shop->stocktake();
        QVERIFY(window.isVisible());
        // Place 1 in the scope list is the category, as the label checked below confirms. The
        // answer is armed before the click because the click waits on the dialog.
        answerNewSheet(QStringLiteral("上衣季末盘点"), 1, QStringLiteral("上衣"));
        child<QPushButton>(window, "NewStocktakeButton")->click();
        QVERIFY(window.currentSheet() > 0);
        QVERIFY(child<QLabel>(window, "CurrentStocktakeLabel")->text().contains(QStringLiteral("类别“上衣”")));

        auto* scan = child<QLineEdit>(window, "CountScanEdit");
        // With the quantity box at its starting value a scan adds one piece, and case is ignored,
        // so A1, a1 and A1 make 3 on one line. ZZ9 belongs to no record and is still accepted,
        // which is why the edit is emptied after it too, ready for the next scan.
        for (const char* code : {"A1", "a1", "A1", "ZZ9"}) {
            scan->setText(QString::fromLatin1(code));
            QTest::keyClick(scan, Qt::Key_Return);
            QCOMPARE(scan->text(), QString());
        }
        // The box applies to the scan that follows: one scan of B1 now counts 2.
        child<QSpinBox>(window, "CountQuantityBox")->setValue(2);
        scan->setText(QStringLiteral("B1"));
        QTest::keyClick(scan, Qt::Key_Return);
        // The message appears during the key click, so it has to be expected beforehand. K1 exists
        // in the shop but is no top; the refused code stays in the edit where the user can see it,
        // unlike an accepted one.
        fixture->dialogs().expectInformation(
            QStringLiteral("编码“K1”的商品不在盘点“上衣季末盘点”的范围（类别“上衣”）里。"));
        scan->setText(QStringLiteral("K1"));
        QTest::keyClick(scan, Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(scan->text(), QStringLiteral("K1"));
        // Two lines only: K1 was refused and ZZ9 went to the grid of unknown codes. Column 4 is
        // the count and column 5 the count less the books, so A1 reads 3 and 3 − 5 = −2.
        auto* grid = child<QTableWidget>(window, "CountGrid");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("3"));
        QCOMPARE(grid->item(0, 5)->text(), QStringLiteral("-2"));
        QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("2"));
        QCOMPARE(child<QTableWidget>(window, "UnknownCodeGrid")->rowCount(), 1);
        // A count typed over the line's.
        grid->item(1, 4)->setText(QStringLiteral("4"));
        // The edit is saved at once and replaces the earlier 2; had it been added like a scan, 6
        // would stand here.
        QCOMPARE(fixture->value(QStringLiteral("select counted from stocktake_lines where code='B1'")),
                 QStringLiteral("4"));
        // The coat's count from the handheld scanner.
        const QString file = fixture->path(QStringLiteral("count.txt"));
        {
            // The inner block ends the QFile's life, which writes out and closes the file before
            // the import opens it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("C1\nC1\n");
        }
        // The two dialogs are expected in the order they come up. A line holding just a code
        // counts as one piece, so two lines of C1 make one code and two pieces, exactly the coat's
        // stock.
        fixture->dialogs().expectOpenFile(file);
        fixture->dialogs().expectInformation(QStringLiteral("已导入 2 行：1 个编码，共 2 件。"));
        child<QPushButton>(window, "ImportCountButton")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(grid->rowCount(), 3);

        // The differences, then the posting.
        child<QTabWidget>(window, "StocktakeTabs")->setCurrentIndex(1);
        // C1 was counted as the books have it and gets no row here. The totals checked next come
        // from the records' prices: one blouse over at 8 makes 8, two shirts short at 6 make 12.
        ListGrid* differences = child<ListGrid>(window, "DifferenceGrid");
        QCOMPARE(differences->dataset()->rowCount(), 3); // A1 short by 2, B1 over by 1, the unknown code
        QCOMPARE(
            child<QLabel>(window, "DifferenceTotalsLabel")->text(),
            QStringLiteral("盘盈 1 件，8 元；盘亏 2 件，12 元。范围内未盘点的编码 0 个；未知编码 1 个（不过账）。"));
        // Exported as every list is.
        UrlCatcher opened;
        // Takes over the opening of file addresses, so the exported list reaches the catcher
        // instead of a program on the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        const QString exported = fixture->path(QStringLiteral("differences"));
        fixture->dialogs().expectSaveFile(exported);
        child<QPushButton>(window, "ExportDifferencesButton")->click();
        VERIFY_DIALOGS(*fixture);
        // The handler has to be given back before the catcher, a local object, is destroyed;
        // otherwise Qt would keep pointing at it in later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The path was given without an extension, so this also checks that .xls is added to it,
        // both for the file written and for the address opened.
        QCOMPARE(opened.opened, QList<QUrl>{QUrl::fromLocalFile(exported + QStringLiteral(".xls"))});
        QVERIFY(QFileInfo(exported + QStringLiteral(".xls")).size() > 0);
        // The confirmation is answered with yes, and the report follows it. Both texts repeat the
        // totals shown above, so what the user agrees to and what was posted can be compared. Two
        // records change, the shirt's and the blouse's.
        fixture->dialogs().expectConfirm(
            QStringLiteral("过账盘点“上衣季末盘点”吗？盘盈 1 件（8 元），盘亏 2 件（12 元）。过账后不能再更改。"),
            true);
        fixture->dialogs().expectInformation(QStringLiteral(
            "盘点已过账：调整了 2 条入库记录，盘盈 1 件，盘亏 2 件。1 个未知编码没有过账，需要先入库。"));
        child<QPushButton>(window, "PostStocktakeButton")->click();
        VERIFY_DIALOGS(*fixture);
        // A posting corrects the purchase, not the sales: the shirt's 2 and 7 both drop from 5 to
        // 3 and its amounts from 30 to 18, while 5 stays 0. The blouse rises from 3 to 4 and from
        // 24 to 32. The coat had no difference and the trousers were out of scope, so both keep
        // their figures.
        QCOMPARE(figures(shirt), QStringLiteral("3|18|0|3|18"));
        QCOMPARE(figures(blouse), QStringLiteral("4|32|0|4|32"));
        QCOMPARE(figures(coat), QStringLiteral("2|100|0|2|100"));
        QCOMPARE(figures(trousers), QStringLiteral("4|20|0|4|20"));
        // Once posted, the sheet takes no more counts and can't be posted again from the window.
        QVERIFY(!scan->isEnabled());
        QVERIFY(!child<QPushButton>(window, "PostStocktakeButton")->isEnabled());
        auto* list = child<QTableWidget>(window, "StocktakeList");
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("已过账"));
        // The main list shows the new stock.
        QTRY_COMPARE(shop->data().stockList().rowCount(), 4);
        // The record is looked up by key, since its row depends on how the list is sorted; the
        // flag stays false if the key isn't in the list at all.
        bool seen = false;
        for (int r = 0; r < shop->data().stockList().rowCount(); ++r)
            if (shop->data().stockList().keyAt(r) == shirt)
                seen = shop->data().stockList().textAt(r, shop->data().stockList().fieldIndex(QStringLiteral("7"))) ==
                       QStringLiteral("3");
        QVERIFY(seen);
        // The shirt's history: its purchase as received, the shortage posted; the summary names the stocktakes'
        // part of the purchases.
        Dataset& stock = shop->data().stockList();
        // The history action works on the list's current row, so the shirt is made current before
        // the action is triggered.
        for (int r = 0; r < stock.rowCount(); ++r)
            if (stock.keyAt(r) == shirt)
                stock.setCurrentRow(r);
        shop->mainForm().items().stockHistory->trigger();
        QWidget* history = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("StockHistoryWindow") && w->isVisible())
                history = w;
        QVERIFY(history);
        auto* moves = child<QTableWidget>(*history, "StockHistoryGrid");
        // The purchase line still reads 5 although the record's column 2 now holds 3, and the
        // shortage follows as a line of its own. The columns joined below are the kind, the
        // quantity and the stock after it: 5, then −2 leaving 3.
        QCOMPARE(moves->rowCount(), 2);
        QStringList lines;
        for (int r = 0; r < 2; ++r)
            lines << moves->item(r, 1)->text() + QLatin1Char(' ') + moves->item(r, 2)->text() + QLatin1Char(' ') +
                         moves->item(r, 4)->text();
        QCOMPARE(lines, (QStringList{QStringLiteral("入库 5 5"), QStringLiteral("盘亏 -2 3")}));
        history->close();
        shop->summary().show();
        QTRY_COMPARE(child<QLabel>(shop->summary(), "AdjustmentTotalsLabel")->text(),
                     QStringLiteral("其中盘点调整：盘盈 1 件（8 元），盘亏 2 件（12 元）"));
    }

    // A user the super administrator did not allow has no stocktaking; one it allowed has it, but only the
    // super administrator posts.
    void rightsToTakeStock() {
        addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        {
            // The block closes this data module before a shop is started on the same database. The
            // new user is given no right to take stock, which is the state the first login checks.
            auto data = fixture->openData();
            QCOMPARE(UserActions::addUser(*data, QStringLiteral("小李"), QStringLiteral("123")),
                     UserActions::AddUser::Added);
        }
        {
            // The first shop is gone at the end of this block, so the second login below starts
            // afresh and sees the right granted in between.
            auto shop = fixture->startWithoutLogin();
            QVERIFY(shop);
            TestShop::logIn(*shop, QStringLiteral("小李"), QStringLiteral("123"));
            QTRY_COMPARE(shop->currentUser(), QStringLiteral("小李"));
            QVERIFY(!shop->mainForm().items().stocktake->isVisible());
            QVERIFY(!shop->mainForm().items().stocktake->isEnabled());
        }
        Database db;
        fixture->openDatabase(db);
        // Granted through a separate connection and before the sheet is opened, because opening
        // and counting both refuse a user without the right.
        StocktakeActions::allowStocktake(db, QStringLiteral("小李"), true);
        const qint64 sheet = StocktakeActions::open(db, QStringLiteral("小李的盘点"), {}, QStringLiteral("小李"));
        StocktakeActions::count(db, sheet, QStringLiteral("A1"), QStringLiteral("4"), false, QStringLiteral("小李"));
        auto shop = fixture->startWithoutLogin();
        QVERIFY(shop);
        TestShop::logIn(*shop, QStringLiteral("小李"), QStringLiteral("123"));
        QTRY_COMPARE(shop->currentUser(), QStringLiteral("小李"));
        QVERIFY(shop->mainForm().items().stocktake->isVisible());
        shop->mainForm().items().stocktake->trigger();
        StocktakeWindow& window = shop->stocktake();
        // The window comes up with the sheet opened outside it already chosen, so the two checks
        // that follow concern that sheet: counting is enabled, posting is not.
        QCOMPARE(window.currentSheet(), sheet);
        QVERIFY(child<QLineEdit>(window, "CountScanEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(window, "PostStocktakeButton")->isEnabled());
        // Calls the posting directly, past the disabled button, to show that the action itself
        // refuses the user. The differences are taken fresh, so nothing but the user can be the
        // cause.
        try {
            StocktakeActions::post(db, sheet, false, StocktakeActions::differences(db, sheet), QStringLiteral("小李"));
            QFAIL("a user posted");
        } catch (const StocktakeRefused& e) {
            QCOMPARE(e.text(), QStringLiteral("只有超级管理员可以过账盘点。"));
        }
        // The right taken away: no more counts, by scan or by file.
        StocktakeActions::allowStocktake(db, QStringLiteral("小李"), false);
        // Both calls carry a valid code and quantity on a sheet still being counted, so the
        // missing right is the one ground for refusing. The reason is compared instead of the text
        // because it tells this refusal from the others.
        for (const auto& write : std::vector<std::function<void()>>{
                 [&] {
                     StocktakeActions::count(db, sheet, QStringLiteral("A1"), QStringLiteral("1"), false,
                                             QStringLiteral("小李"));
                 },
                 [&] { StocktakeActions::importCountBytes(db, sheet, "A1,1\n", QStringLiteral("小李")); }}) {
            try {
                write();
                QFAIL("counted without the right");
            } catch (const StocktakeRefused& e) {
                QCOMPARE(e.reason(), StocktakeRefusal::NoRight);
            }
        }
    }

    // Counts posted: each case counts A1 (two purchases: 5 at 6 from January, 5 at 8 from February) and
    // perhaps B1 (4 at 5), then posts; the records' 2|3|5|7|8 and the adjustments follow.
    void posting_data() {
        QTest::addColumn<QString>("countA");  // empty: not counted
        QTest::addColumn<QString>("countB");  // empty: not counted
        QTest::addColumn<QString>("soldA");   // sold from A1 after its count
        QTest::addColumn<bool>("asZero");     // the codes not counted count as 0
        QTest::addColumn<QString>("january"); // A1's first purchase afterwards
        QTest::addColumn<QString>("february");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("moved"); // the adjustments' quantities and amounts, "q:amount" in key order
        // Three counted of ten leaves 7 short. January's 5 go first at 6 each, −30, and the other
        // 2 come from February at 8, −16. The records' columns are given as figures() joins them.
        QTest::newRow("shortage across purchases, oldest first") << "3"
                                                                 << "4"
                                                                 << "" << false << "0|0|0|0|0"
                                                                 << "3|24|0|3|24"
                                                                 << "4|20|0|4|20"
                                                                 << "-5:-30 -2:-16";
        // Two pieces too many go to February's purchase at its price of 8: 5 + 2 = 7 pieces, 40 +
        // 16 = 56, and a single adjustment.
        QTest::newRow("surplus onto the newest purchase") << "12"
                                                          << "4"
                                                          << "" << false << "5|30|0|5|30"
                                                          << "7|56|0|7|56"
                                                          << "4|20|0|4|20"
                                                          << "2:16";
        QTest::newRow("no difference") << "10"
                                       << "4"
                                       << "" << false << "5|30|0|5|30"
                                       << "5|40|0|5|40"
                                       << "4|20|0|4|20"
                                       << "";
        // The same counts as the next case, with the uncounted codes left alone: B1 keeps its 4
        // pieces and no adjustment is written.
        QTest::newRow("not counted, left") << "10"
                                           << ""
                                           << "" << false << "5|30|0|5|30"
                                           << "5|40|0|5|40"
                                           << "4|20|0|4|20"
                                           << "";
        // Taking B1 as 0 removes its 4 pieces at 5, an adjustment of −20, and the record stays in
        // the table with zeros.
        QTest::newRow("not counted, as 0") << "10"
                                           << ""
                                           << "" << true << "5|30|0|5|30"
                                           << "5|40|0|5|40"
                                           << "0|0|0|0|0"
                                           << "-4:-20";
        // Counted 9 of 10, then 2 sold: the sale is no difference, one piece is missing.
        QTest::newRow("sold after its count") << "9"
                                              << "4"
                                              << "2" << false << "4|24|2|2|12"
                                              << "5|40|0|5|40"
                                              << "4|20|0|4|20"
                                              << "-1:-6";
        // Half a piece short comes off the oldest purchase: −0.5 at 6 is −3, leaving 4.5 pieces
        // worth 27.
        QTest::newRow("a fraction counted") << "9.5"
                                            << "4"
                                            << "" << false << "4.5|27|0|4.5|27"
                                            << "5|40|0|5|40"
                                            << "4|20|0|4|20"
                                            << "-0.5:-3";
    }
    void posting() {
        QFETCH(QString, countA);
        QFETCH(QString, countB);
        QFETCH(QString, soldA);
        QFETCH(bool, asZero);
        QFETCH(QString, january);
        QFETCH(QString, february);
        QFETCH(QString, b);
        QFETCH(QString, moved);
        // Two records share the code A1 and differ in day and price, so the order in which a
        // difference is spread over them shows in both quantities and amounts.
        const qint64 jan = addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        const qint64 feb = addRecord(QStringLiteral("A1"), QStringLiteral("2026-02-10"), 5, 0, 8);
        const qint64 bee = addRecord(QStringLiteral("B1"), QStringLiteral("2026-01-10"), 4, 0, 5,
                                     QStringLiteral("裤子"), QStringLiteral("长裤"));
        Database db;
        fixture->openDatabase(db);
        const qint64 sheet = openAll(db);
        // The spaces and the small letter check that the code is matched after trimming and
        // without regard to case. The true sets the count where false would add to it; on a first
        // count both give the same.
        if (!countA.isEmpty())
            StocktakeActions::count(db, sheet, QStringLiteral(" a1 "), countA, true, admin);
        if (!countB.isEmpty())
            StocktakeActions::count(db, sheet, QStringLiteral("B1"), countB, false, admin);
        // The sale comes after the count and before the differences. In the case with 2 sold,
        // January goes to 5|30|2|3|18; the count of 9 is set against the 10 on the books when it
        // was made, so one piece is missing and the posting leaves 4|24|2|2|12. Set against the 8
        // left after the sale, it would wrongly be a surplus of 1.
        if (!soldA.isEmpty())
            sell(db, jan, soldA);
        const StocktakeDifferences d = StocktakeActions::differences(db, sheet);
        // Codes are counted here, not records: A1 left out would add 1 although it has two
        // purchases.
        QCOMPARE(d.uncountedCodes, int(countA.isEmpty()) + int(countB.isEmpty()));
        const PostedStocktake p = StocktakeActions::post(db, sheet, asZero, d, admin);
        QCOMPARE(figures(jan), january);
        QCOMPARE(figures(feb), february);
        QCOMPARE(figures(bee), b);
        QStringList adjustments;
        {
            // Sorting by the record's key puts January, February and B1 in the order they were
            // inserted, which the expected text follows. With no adjustments the list stays empty
            // and joins to an empty text.
            Statement st = db.prepare(QStringLiteral("select quantity, amount, sheet, username from stock_adjustments "
                                                     "order by stock, id"));
            while (st.step()) {
                adjustments << Texts::general(st.number(0)) + QLatin1Char(':') + Texts::general(st.number(1));
                QCOMPARE(st.integer(2), sheet);
                QCOMPARE(st.text(3), admin);
            }
        }
        QCOMPARE(adjustments.join(QLatin1Char(' ')), moved);
        QCOMPARE(p.adjustments, int(adjustments.size()));
        // The posted sheet's differences are what was posted.
        const StocktakeDifferences after = StocktakeActions::differences(db, sheet);
        // The records have changed by now, so comparing them with the counts anew would give other
        // figures. In the first case a shortage of 7 and 46 must still be reported after the stock
        // has come down to 3.
        QCOMPARE(after.surplus, p.surplus);
        QCOMPARE(after.shortage, p.shortage);
        QCOMPARE(after.shortageAmount, p.shortageAmount);
        QCOMPARE(after.surplusAmount, p.surplusAmount);
        QCOMPARE(StocktakeActions::sheet(db, sheet).state, Schema::Stocktake::posted);
        // Every record still holds 7 = 2 − 5 and 8 = 1 × 7.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from data where abs([7]-([2]-[5]))>0.0001 or "
                                               "abs([8]-[1]*[7])>0.005")),
                 QStringLiteral("0"));
    }

    // Postings that must not happen: twice, on a sheet cancelled, after a record was deleted or changed since the
    // differences were shown — refused with nothing written.
    void postingRefused() {
        const qint64 jan = addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        const qint64 feb = addRecord(QStringLiteral("A1"), QStringLiteral("2026-02-10"), 5, 0, 8);
        Database db;
        fixture->openDatabase(db);
        const qint64 sheet = openAll(db);
        StocktakeActions::count(db, sheet, QStringLiteral("A1"), QStringLiteral("3"), false, admin);
        // Kept for the whole test and handed in again later as the view of a user who has not
        // refreshed. Three counted of ten is 7 short: 5 × 6 + 2 × 8 = 46.
        const StocktakeDifferences seen = StocktakeActions::differences(db, sheet);
        QCOMPARE(seen.counted.size(), size_t(1));
        QCOMPARE(seen.shortage, 7.0);
        QCOMPARE(seen.shortageAmount, 46.0);

        // Returns the refusal's text, or "posted" if the call went through, so an unexpected
        // success shows up plainly in the comparison.
        auto refused = [&](const StocktakeDifferences& shown) {
            try {
                StocktakeActions::post(db, sheet, false, shown, admin);
            } catch (const StocktakeRefused& e) {
                return e.text();
            }
            return QStringLiteral("posted");
        };
        // Stands in for another till receiving one more piece: 6 at 8 is 48, so the record is
        // still consistent in itself and differs only from what was shown.
        fixture->exec(QStringLiteral("update data set [2]=6, [3]=48, [7]=6, [8]=48 where rowkey=?"), {feb});
        QCOMPARE(refused(seen),
                 QStringLiteral("入库记录“衬衫 M”（编码 A1，入库日期 2026-02-10）已被修改（可能是另一台收银机），"
                                "盘点没有过账。请重新查看差异。"));
        // The record is gone from the table, yet the message still names its goods, code and day.
        fixture->exec(QStringLiteral("delete from data where rowkey=?"), {feb});
        QCOMPARE(refused(seen),
                 QStringLiteral("入库记录“衬衫 M”（编码 A1，入库日期 2026-02-10）已被删除（可能是另一台收银机），"
                                "盘点没有过账。请重新查看差异。"));
        // January would be the first to lose pieces, so its unchanged figures, with no adjustments
        // and the sheet still counting, show that a refusal over February leaves nothing half
        // written.
        QCOMPARE(figures(jan), QStringLiteral("5|30|0|5|30"));
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from stock_adjustments")), QStringLiteral("0"));
        QCOMPARE(StocktakeActions::sheet(db, sheet).state, Schema::Stocktake::counting);

        // Counted again (the deleted purchase's pieces left the books), shown again, it posts; once only.
        QVERIFY(StocktakeActions::countRows(db, sheet)[0].movedSince());
        // True replaces the earlier 3; adding would make it 6. The new count is measured against
        // the 5 pieces still on the books, so 2 are short and January ends at 3 worth 18.
        StocktakeActions::count(db, sheet, QStringLiteral("A1"), QStringLiteral("3"), true, admin);
        StocktakeActions::post(db, sheet, false, StocktakeActions::differences(db, sheet), admin);
        QCOMPARE(figures(jan), QStringLiteral("3|18|0|3|18"));
        // These differences are out of date as well, but the sheet's state is what gets reported:
        // a posted sheet is refused as posted whatever is handed in.
        QCOMPARE(refused(seen), QStringLiteral("盘点“年终盘点”已过账，不能再更改。"));
        QVERIFY_THROWS_EXCEPTION(StocktakeRefused, StocktakeActions::count(db, sheet, QStringLiteral("A1"),
                                                                           QStringLiteral("1"), false, admin));
        // Another sheet over the whole shop can be opened because the first one is posted and no
        // longer stands in the way. Cancelling then closes it for good, and empty differences
        // don't get it past the check either.
        const qint64 other = openAll(db, QStringLiteral("第二次"));
        StocktakeActions::cancel(db, other, admin);
        try {
            StocktakeActions::post(db, other, false, {}, admin);
            QFAIL("a cancelled sheet was posted");
        } catch (const StocktakeRefused& e) {
            QCOMPARE(e.text(), QStringLiteral("盘点“第二次”已作废，不能再更改。"));
        }
        QCOMPARE(figures(jan), QStringLiteral("3|18|0|3|18"));
    }

    // Sheets, their scopes and their counts: overlapping scopes refused, an unknown code apart, a code of the
    // shop outside the scope refused, bad scans refused.
    void sheetsAndScans() {
        addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        addRecord(QStringLiteral("K1"), QStringLiteral("2026-01-10"), 4, 0, 5, QStringLiteral("裤子"),
                  QStringLiteral("长裤"));
        Database db;
        fixture->openDatabase(db);
        const qint64 tops = StocktakeActions::open(db, QStringLiteral("上衣盘点"),
                                                   {StocktakeScope::Kind::Category, QStringLiteral("上衣"), {}}, admin);
        // Gives an empty text when nothing is refused, so a call that wrongly succeeds fails the
        // comparison with the expected message. Other exceptions pass through and fail the test.
        auto refusal = [](const std::function<void()>& f) {
            try {
                f();
            } catch (const StocktakeRefused& e) {
                return e.text();
            }
            return QString();
        };
        QCOMPARE(
            refusal([&] { openAll(db); }),
            QStringLiteral(
                "盘点“上衣盘点”（类别“上衣”）还在盘点中，和新盘点的范围有重叠。请先把它过账或作废，或换一个范围。"));
        // A category and a supplier are different kinds of scope, but the shirt is in both: it is
        // a top and carries the supplier addRecord gives. Two open sheets may not share a record,
        // or its difference could be posted twice.
        QCOMPARE(
            refusal([&] {
                StocktakeActions::open(db, QStringLiteral("华丰"),
                                       {StocktakeScope::Kind::Supplier, QStringLiteral("华丰"), {}}, admin);
            }),
            QStringLiteral(
                "盘点“上衣盘点”（类别“上衣”）还在盘点中，和新盘点的范围有重叠。请先把它过账或作废，或换一个范围。"));
        // Trousers and tops have no record in common, so this sheet opens beside the first.
        const qint64 trousers = StocktakeActions::open(
            db, QStringLiteral("裤子盘点"), {StocktakeScope::Kind::Category, QStringLiteral("裤子"), {}}, admin);
        QCOMPARE(StocktakeActions::sheets(db).size(), size_t(2));
        // A name of blanks counts as no name. The user in the next check was never given the
        // right, and opening a sheet needs it just as counting does.
        QCOMPARE(refusal([&] { StocktakeActions::open(db, QStringLiteral("  "), {}, admin); }),
                 QStringLiteral("请输入盘点名称！"));
        QCOMPARE(refusal([&] { StocktakeActions::open(db, QStringLiteral("x"), {}, QStringLiteral("小李")); }),
                 QStringLiteral("小李没有盘点的权限。"));

        // The line keeps the code as it was scanned, while the book stock of 5 and the name come
        // from the record it matches.
        const CountRow a = StocktakeActions::count(db, tops, QStringLiteral("a1"), QStringLiteral("1"), false, admin);
        QCOMPARE(a.code, QStringLiteral("a1"));
        QCOMPARE(a.book, 5.0);
        QCOMPARE(a.name, QStringLiteral("衬衫"));
        // A different spelling of the same code lands on the same line and is added: 1 + 2 makes
        // the 3 checked further down.
        StocktakeActions::count(db, tops, QStringLiteral("A1"), QStringLiteral("2"), false, admin);
        const CountRow unknown =
            StocktakeActions::count(db, tops, QStringLiteral("ZZ9"), QStringLiteral("1"), false, admin);
        QVERIFY(unknown.unknown);
        QCOMPARE(refusal([&] {
                     StocktakeActions::count(db, tops, QStringLiteral("K1"), QStringLiteral("1"), false, admin);
                 }),
                 QStringLiteral("编码“K1”的商品不在盘点“上衣盘点”的范围（类别“上衣”）里。"));
        // The text is split after \x01 because B is a hexadecimal digit: written together, the
        // compiler would read \x01B as one character.
        const std::vector<std::pair<QString, QString>> bad{
            {QStringLiteral(""), QStringLiteral("编码不能为空。")},
            {QStringLiteral("A\x01"
                            "B"),
             QStringLiteral("编码“A\x01"
                            "B”里有控制字符。")},
        };
        for (const auto& [code, text] : bad)
            QCOMPARE(refusal([&] { StocktakeActions::count(db, tops, code, QStringLiteral("1"), false, admin); }),
                     text);
        // The last one is a single piece over the limit. None of these refused quantities may
        // reach the line, which the count of 3 read next confirms.
        for (const auto& [quantity, text] : std::vector<std::pair<QString, QString>>{
                 {QStringLiteral("x"), QStringLiteral("数量“x”不是数字。")},
                 {QStringLiteral("-1"), QStringLiteral("数量不能小于 0（-1）。")},
                 {QStringLiteral("1000001"), QStringLiteral("数量不能超过 1000000（1000001）。")}})
            QCOMPARE(refusal([&] { StocktakeActions::count(db, tops, QStringLiteral("A1"), quantity, false, admin); }),
                     text);
        // One line for A1 and one for the unknown code, which comes last. Nothing was sold or
        // changed since the count, so the line is not marked as moved, and its difference is 3 − 5
        // = −2.
        const std::vector<CountRow> rows = StocktakeActions::countRows(db, tops);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].counted, 3.0);
        QCOMPARE(rows[0].difference(), -2.0);
        QVERIFY(!rows[0].movedSince());
        QVERIFY(rows[1].unknown);
        const StocktakeDifferences d = StocktakeActions::differences(db, tops);
        QCOMPARE(d.unknown.size(), size_t(1));
        QCOMPARE(d.unknown[0].code, QStringLiteral("ZZ9"));
        // The unknown code is not posted; the other sheet is untouched.
        const PostedStocktake p = StocktakeActions::post(db, tops, false, d, admin);
        // The unknown code is reported as left over and has no part in the shortage, which is A1's
        // 2 alone.
        QCOMPARE(p.unknownLeft, 1);
        QCOMPARE(p.shortage, 2.0);
        QCOMPARE(StocktakeActions::sheet(db, trousers).state, Schema::Stocktake::counting);
        // The refusal now names the trousers sheet: the tops sheet, being posted, no longer blocks
        // a sheet over the whole shop.
        QVERIFY(refusal([&] { openAll(db); }).startsWith(QStringLiteral("盘点“裤子盘点”")));
    }

    // Scopes by season and by chosen styles: a style's variants are counted where its season or itself is
    // chosen, refused elsewhere; sheets on different styles count side by side.
    void scopesBySeasonAndStyle() {
        auto data = fixture->openData();
        SizeGroupRecord clothes;
        for (const SizeGroupRecord& g : StyleActions::sizeGroups(data->database()))
            if (g.name == QStringLiteral("服装"))
                clothes = g;
        // Stocks in a style with one colour and one size, 3 pieces, so it has exactly one record
        // and front() is that record. The code comes from the saving, not from the test, and is
        // returned with the style's key because a scan needs the one and a scope the other.
        auto style = [&](const QString& number, const QString& season) {
            StyleStockIn in;
            in.number = number;
            in.name = QStringLiteral("棉麻衬衫");
            in.category = QStringLiteral("上衣");
            in.season = season;
            in.price = QStringLiteral("45");
            in.salePrice = QStringLiteral("99");
            in.day = QStringLiteral("2027-01-04");
            in.sizeGroup = clothes.id;
            in.colours = {QStringLiteral("黑色")};
            in.cells.push_back({0, clothes.sizeIds[0], QStringLiteral("3"), {}});
            const SavedStockIn saved = StyleActions::saveStockIn(*data, in);
            return std::pair{saved.style, saved.records.front().code};
        };
        // The two styles share name, category, prices and day, so their season or their own key
        // has to decide whether a scope takes them.
        const auto [spring, springCode] = style(QStringLiteral("A1001"), QStringLiteral("2027春"));
        const auto [autumn, autumnCode] = style(QStringLiteral("B2001"), QStringLiteral("2026秋"));
        Database& db = data->database();
        const qint64 season = StocktakeActions::open(
            db, QStringLiteral("春款"), {StocktakeScope::Kind::Season, QStringLiteral("2027春"), {}}, admin);
        QCOMPARE(StocktakeActions::count(db, season, springCode, QStringLiteral("2"), false, admin).book, 3.0);
        try {
            // The shop knows this code, so it can't be taken as unknown; it must be refused as out
            // of scope.
            StocktakeActions::count(db, season, autumnCode, QStringLiteral("1"), false, admin);
            QFAIL("a code of another season was counted");
        } catch (const StocktakeRefused& e) {
            QCOMPARE(e.reason(), StocktakeRefusal::OutOfScope);
        }
        // A scope of styles leaves the value empty and lists the styles' keys. It opens beside the
        // season's sheet because the autumn style isn't in that season.
        const qint64 chosen =
            StocktakeActions::open(db, QStringLiteral("秋款"), {StocktakeScope::Kind::Styles, {}, {autumn}}, admin);
        QCOMPARE(StocktakeActions::count(db, chosen, autumnCode, QStringLiteral("3"), false, admin).book, 3.0);
        try {
            // The spring style is already covered through its season, so choosing it by key
            // overlaps the sheet still being counted.
            StocktakeActions::open(db, QStringLiteral("又一次"), {StocktakeScope::Kind::Styles, {}, {spring}}, admin);
            QFAIL("an overlapping sheet was opened");
        } catch (const StocktakeRefused& e) {
            QCOMPARE(e.reason(), StocktakeRefusal::Overlap);
        }
        QCOMPARE(StocktakeActions::sheet(db, chosen).scope.describe(), QStringLiteral("选定的 1 个款式"));
        // Two counted of three takes one piece off the spring record. The autumn record belongs to
        // the other sheet, which is not posted, and keeps its 3.
        StocktakeActions::post(db, season, false, StocktakeActions::differences(db, season), admin);
        QCOMPARE(fixture->value(QStringLiteral("select [7] from data where c=?"), {springCode}), QStringLiteral("2"));
        QCOMPARE(fixture->value(QStringLiteral("select [7] from data where c=?"), {autumnCode}), QStringLiteral("3"));
    }

    // A handheld scanner's file: GBK with a header and blank lines is added up; a file with bad lines adds
    // nothing and names them.
    void countFiles() {
        addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        addRecord(QStringLiteral("B2"), QStringLiteral("2026-01-10"), 5, 0, 6);
        Database db;
        fixture->openDatabase(db);
        const qint64 sheet = openAll(db);
        QStringEncoder gbk("GB18030");
        // The header and the empty lines are passed over, and comma, tab and semicolon all
        // separate. That leaves four lines: A1 2, b2 3, a1 1 and ZZ without a quantity, which
        // counts as 1. A1 and a1 are one code, so there are 3 codes and 2 + 3 + 1 + 1 = 7 pieces.
        const QByteArray good = gbk.encode(QStringLiteral("编码,数量\r\n\r\nA1,2\r\nb2\t3\r\n a1 ; 1 \r\nZZ\r\n\r\n"));
        const StocktakeActions::ImportedCounts read = StocktakeActions::importCountBytes(db, sheet, good, admin);
        QCOMPARE(read.lines, 4);
        QCOMPARE(read.codes, 3);
        QCOMPARE(read.pieces, 7.0);
        const std::vector<CountRow> rows = StocktakeActions::countRows(db, sheet);
        QCOMPARE(rows.size(), size_t(3));
        QCOMPARE(rows[0].counted, 3.0);
        QCOMPARE(rows[1].counted, 3.0);
        QVERIFY(rows[2].unknown);
        // Again in UTF-8 with its mark: added to what was counted.
        StocktakeActions::importCountBytes(db, sheet, QByteArray("\xEF\xBB\xBF") + "A1,1\n", admin);
        // The 3 from the first file and the 1 from this one. Had the mark at the start been read
        // as part of the code, the line would have gone to an unknown code and A1 would still have
        // 3.
        QCOMPARE(StocktakeActions::countRows(db, sheet)[0].counted, 4.0);

        auto refusal = [&](const QByteArray& bytes) {
            try {
                StocktakeActions::importCountBytes(db, sheet, bytes, admin);
            } catch (const StocktakeRefused& e) {
                return e.text();
            }
            return QString();
        };
        // Seven lines, of which just the first can be read. The message names the first five bad
        // ones by their number in the file and ends in dots for the sixth, the line with three
        // fields. The good first line must not be added either.
        QCOMPARE(refusal(QByteArray("A1,1\n,5\nA\x01"
                                    "B,1\nA1,abc\nA1,-1\nA1,2000000\nA1,1,1\n")),
                 QStringLiteral("文件里有不能读的行，什么也没有加进盘点：\n第 2 行：编码不能为空。\n第 3 "
                                "行：编码“A\x01"
                                "B”里有控制字符。\n"
                                "第 4 行：数量“abc”不是数字。\n第 5 行：数量不能小于 0（-1）。\n第 6 行：数量不能超过 "
                                "1000000（2000000）。\n……"));
        // The length is given because the text holds zero bytes; without it the array would end at
        // the first one and be an ordinary line, A1,1.
        QCOMPARE(refusal(QByteArray("A1,1\0\0\x01", 7)), QStringLiteral("这个文件不是文本文件。"));
        QCOMPARE(refusal(QByteArray("\n\n")), QStringLiteral("文件里没有编码。"));
        // Still 4 after three refused files, two of which began with a readable A1,1 or bytes like
        // it.
        QCOMPARE(StocktakeActions::countRows(db, sheet)[0].counted, 4.0);
    }

    // Two tills counting into one sheet at once: every scan counts, exactly once.
    void tillsCountingOneSheet() {
        for (int i = 0; i < 5; ++i)
            addRecord(QStringLiteral("C%1").arg(i), QStringLiteral("2026-01-10"), 100, 0, 6);
        Database db;
        fixture->openDatabase(db);
        const qint64 sheet = openAll(db);
        // A multiple of the five codes, so both tills scan each code 150 / 5 = 30 times and the
        // expected counts come out even.
        constexpr int each = 150;
        std::mutex lock;
        QStringList errors;
        // Each thread opens a connection of its own, as separate tills would. Errors are caught
        // inside, since an exception leaving a thread ends the program, and are collected under
        // the lock for the main thread to check.
        auto till = [&](int offset) {
            try {
                Database own;
                fixture->openDatabase(own);
                for (int i = 0; i < each; ++i)
                    StocktakeActions::count(own, sheet, QStringLiteral("C%1").arg((i + offset) % 5),
                                            QStringLiteral("1"), false, admin);
            } catch (const AppError& e) {
                std::lock_guard<std::mutex> hold(lock);
                errors << e.text();
            }
        };
        // The offsets start the tills at C0 and C3, and both go round the same five codes, so they
        // keep writing to the same lines.
        std::thread one(till, 0), two(till, 3);
        one.join();
        two.join();
        // Checked only after both joins: a failed check returns from the function, and destroying
        // a thread not yet joined would end the program.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        double all = 0;
        for (const CountRow& r : StocktakeActions::countRows(db, sheet)) {
            // 2 × 150 / 5 = 60 for each code. A lost scan would show as less and one counted twice
            // as more.
            QCOMPARE(r.counted, double(2 * each / 5));
            all += r.counted;
        }
        QCOMPARE(all, double(2 * each));
        // Both tills may be the first to scan a code; they still have to end up on one line for
        // it.
        QCOMPARE(fixture->value(QStringLiteral("select count(*) from stocktake_lines")), QStringLiteral("5"));
    }

    // The running program's lists after a posting are what a full load gives.
    void listsAfterPosting() {
        addRecord(QStringLiteral("A1"), QStringLiteral("2026-01-10"), 5, 0, 6);
        addRecord(QStringLiteral("A1"), QStringLiteral("2026-02-10"), 5, 0, 8);
        addRecord(QStringLiteral("B1"), QStringLiteral("2026-01-10"), 4, 0, 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        // Another till counts and posts.
        Database other;
        fixture->openDatabase(other);
        const qint64 sheet = openAll(other);
        // Six of ten takes 4 off January's purchase, leaving 1 there and 5 in February. Nine of
        // four for B1 adds 5 pieces.
        StocktakeActions::count(other, sheet, QStringLiteral("A1"), QStringLiteral("6"), false, admin);
        StocktakeActions::count(other, sheet, QStringLiteral("B1"), QStringLiteral("9"), false, admin);
        StocktakeActions::post(other, sheet, false, StocktakeActions::differences(other, sheet), admin);
        // Writes out the rows in order with all their fields, so a wrong order or a stale cell
        // fails the comparison as much as a missing row does.
        auto shown = [](const Dataset& ds) {
            QStringList out;
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (int f = 0; f < ds.fieldCount(); ++f)
                    cells << ds.textAt(r, f);
                out << cells.join(QLatin1Char('|'));
            }
            return out.join(QLatin1Char('\n'));
        };
        // Loads the statement into a new dataset on the shop's own connection, giving the full
        // load the running list is held against. For the stock list the write target is set before
        // opening.
        auto fresh = [&](const Sql& sql, bool stock = false) {
            Dataset ds(data.database(), QStringLiteral("fresh"));
            if (stock)
                ds.setWriteTarget(QStringLiteral("data"), QStringLiteral("rowkey"), true);
            ds.setSql(sql);
            ds.open();
            return shown(ds);
        };
        // The shop picks up the other till's posting through its event loop, so the first
        // comparison waits for it; the stock list is then compared without waiting.
        QTRY_COMPARE(shown(data.summary()), fresh(DataModule::summaryStatement()));
        QCOMPARE(shown(data.stockList()), fresh(DataModule::stockStatement(ZeroStock::Shown), true));
        // B1 at 4 + 5 = 9 proves the posting really arrived, which two equally outdated lists
        // would not.
        QVERIFY(shown(data.stockList()).contains(QStringLiteral("|9|")));
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included below it.
PELLORA_TEST_ON_EACH_ENGINE(StocktakeTest, QApplication)
#include "test_stocktake.moc"
