// The stock list with its quick search and display options, and the stock-in panel, driven through
// the real main window by object names; results are read back from the database file.
#include "support/ShopTest.h"

#include "app/core/Edition.h"
#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/ui/DateBox.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "stock/StockActions.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "store/live/DataModule.h"
#include "store/live/Mylib.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// The keys of the shown rows, in their order.
QList<qint64> keys(const Dataset& ds) {
    // Row order is part of the result, so two lists holding the same records in a different order
    // compare as unequal.
    QList<qint64> out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.keyAt(r);
    return out;
}

} // namespace

// The slots ending in _data feed rows to the slot of the same name, which then runs once for each
// row. The tests count and compare whole tables, so each one relies on starting with no records
// but those it inserts itself. Dialogs are announced to the fixture before the action that opens
// them, because the message or question appears while the click or keystroke is still being
// handled.
class StockTest : public ShopTest {
    Q_OBJECT

    // A shop whose records try the search: cases, wildcards in the data, quotes, nulls, Chinese, zero and
    // negative quantities, dates on both sides of a range. Inserted out of date order, so that key order
    // and date order differ.
    void seedSearchShop() {
        // The column names made of digits stand in brackets, since a bare 2 or 7 would be read as
        // a number in the statement. Here [2] takes the purchase quantity and [7] the quantity in
        // stock, and the two zero-stock modes depend on that difference.
        const QString sql =
            QStringLiteral("insert into data (a,b,c,d,e,f,g,[2],[7],day1) values (?,?,?,?,?,?,?,?,?,?)");
        // A default QVariant is bound as a database null. 牛仔裤 has a null supplier while 样品 has an
        // empty text there, so both kinds of missing value meet the search.
        const QVariant null;
        // Stock quantities are 8, 0, null, 0, -2, 3 and 1, so hiding zero stock leaves four of the
        // seven records. Purchase quantities are 10, 5, 4, 0, -2, 3 and null, so four are above
        // zero, but not the same four. A changed or added row shifts the expected lists in
        // searchBoxesOnTheWindow and zeroStockMode.
        const QList<QVariantList> rows{
            {"男装衬衫", "XL", "C001", "上衣", "nzcs", "XL", "华达服饰", 10.0, 8.0, "2024-03-01"},
            {"女装T恤", "M", "c002", "上衣", "nzTx", "M", "华达服饰", 5.0, 0.0, "2024-01-15"},
            {"牛仔裤", "32", "K_01", "裤装", "nzk", "32", null, 4.0, null, "2025-07-09"},
            {"样品", null, "X%1", null, "yp", null, "", 0.0, 0.0, "2023-12-31"},
            {"退货", "S", "R'1", "裤装", "th", "S", "O'Brien [批发]", -2.0, -2.0, "2024-03-01"},
            {"运动鞋", "42码", "S100", "鞋帽", "ydx", "42m", "晋江鞋厂", 3.0, 3.0, null},
            {"羊毛衫", "均码", "W9", "上衣", "yms", "jm", "濮院", null, 1.0, "2024-02-29"},
        };
        for (const QVariantList& r : rows)
            fixture->exec(sql, r);
    }

private slots:
    // The figures a stock-in or a change stores, from purchase price, quantity and the quantity sold.
    void stockFigures_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("sold");
        QTest::addColumn<QString>("stored"); // amount, stock quantity, stock amount
        // The amount is price times quantity, the stock quantity is quantity less sold, and the
        // stock amount is price times that difference. Here 12.5 × 4 gives 50 and, with nothing
        // sold, the stock figures equal the bought ones.
        QTest::newRow("new entry") << 12.5 << 4.0 << 0.0 << "50,4,50";
        // In binary 0.1 × 3 comes out slightly above 0.3. The general form of the number drops
        // that tail, so the text reads 0.3.
        QTest::newRow("general form") << 0.1 << 3.0 << 0.0 << "0.3,3,0.3";
        // The quantity passed in is what remains bought after the return: 8 × 5 = 40 for the
        // purchase, 8 - 3 = 5 left in stock, and 5 × 5 = 25 for their value.
        QTest::newRow("a return: 2 of 10 back, 3 sold") << 5.0 << 8.0 << 3.0 << "40,5,25";
        // The stock may go below zero and isn't held at 0: 2 - 3 = -1 piece, worth -5.
        QTest::newRow("returned below what was sold") << 5.0 << 2.0 << 3.0 << "10,-1,-5";
        // In binary 0.3 - 0.1 falls just short of 0.2. The stock amount is worked out from that
        // difference and not from its displayed form, and both still read as 0.2 and 0.02.
        QTest::newRow("fractions, from the unrounded difference") << 0.1 << 0.3 << 0.1 << "0.03,0.2,0.02";
        QTest::newRow("nothing bought") << 7.0 << 0.0 << 0.0 << "0,0,0";
    }
    void stockFigures() {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(double, sold);
        QFETCH(QString, stored);
        const StockFigures f = StockActions::figures(price, quantity, sold);
        // The figures are compared as text in the general form, so the test checks the digits a
        // user would read and is not upset by the last bits of a double.
        QCOMPARE(QStringList({Texts::general(f.amount), Texts::general(f.stockQuantity), Texts::general(f.stockAmount)})
                     .join(QLatin1Char(',')),
                 stored);
    }

    void stockListColumns() {
        // The helper's record has 10 bought and 4 left, so 6 count as sold. The amounts expected
        // below follow from that: 100 for 10 bought, 72 for 6 sold and 40 for 4 in stock, while
        // both unit price cells are empty.
        fixture->addStock(QStringLiteral("衬衫"), 10, 4, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        QStringList titles, cells;
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            titles << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            cells << grid->model()->index(0, c).data().toString();
        }
        // The caption of the first four columns depends on the edition being built, so it is taken
        // from the edition's texts. The purchase, sale, stock and remark captions are the same
        // fixed words in this test.
        const QString goods = currentEditionTexts().goodsTitle;
        QCOMPARE(titles,
                 (QStringList{goods + "|名 称", goods + "|规格型号", goods + "|编 码", goods + "|类 别", "进 货|数 量",
                              "进 货|单 价", "进 货|金 额", "销 售|数 量", "销 售|单 价", "销 售|金 额", "存 货|数 量",
                              "存 货|金 额", "备 注|入库日期", "备 注|供货商", "备 注|备 注"}));
        // Each column shows its own field of the record.
        QCOMPARE(cells,
                 (QStringList{"衬衫", "", "", "", "10", "", "100", "6", "", "72", "4", "40", "2024-01-01", "", ""}));
        // The first footer cell carries the word for the total. Column 10 is the stock quantity,
        // and with a single record its total is that record's 4.
        QCOMPARE(grid->footerText(0), QStringLiteral("总计"));
        QCOMPARE(grid->footerText(10), QStringLiteral("4"));
    }

    // ---- quick search

    void searchFindsWhatTheEngineFinds_data() {
        // Each row fills one search condition and gives no expected list, because the database's
        // own answer is the expectation. A new row needs only a box name known to the branches of
        // the test and the typed text.
        QTest::addColumn<QString>("box"); // which condition: category, name, model, code, supplier, dates
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing typed") << "name"
                                       << "";
        // The name box searches the short key stored beside the name, not the name itself. In the
        // seeded shop nz occurs in nzcs, nzTx and nzk.
        QTest::newRow("name key, lower case") << "name"
                                              << "nz";
        QTest::newRow("name key, upper case matches too") << "name"
                                                          << "NZ";
        // The text may stand anywhere in the key and in either case, so tx finds nzTx.
        QTest::newRow("Latin inside a key") << "name"
                                            << "tx";
        QTest::newRow("a blank is text") << "name"
                                         << " ";
        // The typed percent sign keeps its pattern meaning: C%2 matches c002, with the two zeros
        // taken by the wildcard. Code X%1 in the seeded data holds the same sign as ordinary text.
        QTest::newRow("percent is a wildcard") << "code"
                                               << "C%2";
        QTest::newRow("underscore is one character") << "code"
                                                     << "K_0";
        // The underscore has to stand for one whole character and not one byte of its encoding, so
        // 上_ matches 上衣.
        QTest::newRow("underscore over a Chinese character") << "category"
                                                             << "上_";
        // The quote would end a text literal if the search were pasted into the statement. The
        // matching record has a purchase quantity of -2, which a search in Shown mode leaves out,
        // so a match can come only from the Hidden pass.
        QTest::newRow("quote searched as itself") << "code"
                                                  << "R'";
        QTest::newRow("bracket and quote in the supplier") << "supplier"
                                                           << "O'Brien [";
        QTest::newRow("Chinese category") << "category"
                                          << "上衣";
        QTest::newRow("model key") << "model"
                                   << "m";
        QTest::newRow("no match") << "name"
                                  << "qqq";
        // With both ends on the same day, the range still has to agree with the database about the
        // records dated exactly 2024-03-01, of which the seeded shop has two.
        QTest::newRow("date range, one day") << "dates"
                                             << "2024-03-01 2024-03-01";
        // Both ends fall on the dates of records, 样品 on the first day and 羊毛衫 on the last, so a
        // bound handled differently in memory and in the database would show.
        QTest::newRow("date range, leap day and before") << "dates"
                                                         << "2023-12-31 2024-02-29";
        // The seeded shop has records on 2024-03-01, so if one side quietly swapped the ends and
        // the other did not, the two lists would differ.
        QTest::newRow("date range, first after last") << "dates"
                                                      << "2024-03-02 2024-03-01";
    }
    // The same search is answered twice: once by the database through the search's own statement
    // and values, once by the data module filtering rows in memory. Equal keys in equal order mean
    // that the fast path can stand in for the database.
    void searchFindsWhatTheEngineFinds() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        seedSearchShop();
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        // The members not set by the branches below keep their defaults, so one condition at a
        // time is tested.
        StockSearch search;
        if (box == QLatin1String("category"))
            search.category = typed;
        else if (box == QLatin1String("name"))
            search.nameKey = typed;
        else if (box == QLatin1String("model"))
            search.modelKey = typed;
        else if (box == QLatin1String("code"))
            search.code = typed;
        else if (box == QLatin1String("supplier"))
            search.supplier = typed;
        else {
            // The dates count only with this flag set. The typed text holds both days split by a
            // blank, so 2023-12-31 2024-02-29 gives the first as the start and the second as the
            // end.
            search.dateRange = true;
            search.from = QDate::fromString(typed.section(' ', 0, 0), Qt::ISODate);
            search.to = QDate::fromString(typed.section(' ', 1, 1), Qt::ISODate);
        }
        // The reference answer has its own dataset on the same database, so opening it does not
        // disturb the stock list being compared with it.
        Dataset engine(data.database(), QStringLiteral("engine"));
        // The comparison below goes by record keys, and this call tells the dataset its table and
        // key column. The reference dataset in searchFollowsChangesOfTheFile is compared by text
        // and does without it.
        engine.setWriteTarget(Schema::Stock::table, Schema::Stock::key, true);
        for (ZeroStock mode : {ZeroStock::Shown, ZeroStock::Hidden}) {
            engine.setSql(search.statement(mode), search.values(mode));
            engine.open();
            // The list is loaded in the matching mode first, so that the search has rows to
            // filter. Without this step the second pass would start from the rows left by the
            // first.
            data.loadStock(mode);
            data.searchStock(mode, search); // filters the loaded rows
            QCOMPARE(keys(data.stockList()), keys(engine));
            // A search puts the current row on the first hit, or on -1 when nothing matched.
            // Actions that work on the current row depend on this.
            QCOMPARE(data.stockList().currentRow(), engine.rowCount() > 0 ? 0 : -1);
        }
    }

    // The search works on rows already in memory, so it has to notice when they are out of date.
    // The same search object is used throughout, which means that a changed result can come only
    // from changed data and not from changed criteria.
    void searchFollowsChangesOfTheFile() {
        seedSearchShop();
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        StockSearch search;
        search.nameKey = QStringLiteral("nz");
        data.searchStock(ZeroStock::Shown, search);
        QCOMPARE(columnText(data.stockList(), "a"), QStringLiteral("男装衬衫,女装T恤,牛仔裤"));
        // Another running copy changes the file: the next keystroke sees it.
        fixture->exec(QStringLiteral("insert into data (a,e,[2],[7],day1) values ('男童装','nzt',1,1,'2024-05-01')"));
        // The insert went through the fixture and not through this shop's data module, as from
        // another program. An unchanged search must still return the new key nzt.
        data.searchStock(ZeroStock::Shown, search);
        QCOMPARE(columnText(data.stockList(), "a"), QStringLiteral("男装衬衫,女装T恤,牛仔裤,男童装"));
        // So does a write of this program's own.
        data.database().execute(QStringLiteral("delete from data where a='牛仔裤'"));
        data.searchStock(ZeroStock::Shown, search);
        QCOMPARE(columnText(data.stockList(), "a"), QStringLiteral("男装衬衫,女装T恤,男童装"));
        // A cell the in-memory filter cannot judge (a text in a number column, as an older file may hold)
        // leaves the search to the engine. The server's columns hold numbers only.
        if (fixture->onServer())
            return;
        fixture->exec(QStringLiteral("update data set [2]='很多' where a='男装衬衫'"));
        // The text now stands in the purchase quantity, which a search in Shown mode compares with
        // zero. How a text compares there is the database's decision, so the expected list is read
        // from it.
        data.searchStock(ZeroStock::Shown, search);
        Dataset engine(data.database(), QStringLiteral("engine"));
        engine.setSql(search.statement(ZeroStock::Shown), search.values(ZeroStock::Shown));
        engine.open();
        QCOMPARE(columnText(data.stockList(), "a"), columnText(engine, "a"));
        // Two lists that both lack the changed record would compare as equal. This check makes
        // sure that the database does return it and that the case is really being tested.
        QVERIFY(columnText(engine, "a").contains(QStringLiteral("男装衬衫")));
    }

    // Follows the search boxes of one window through a whole session. Each step builds on what the
    // previous ones left in the boxes and in the list, so the steps can't be reordered.
    void searchBoxesOnTheWindow() {
        seedSearchShop();
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        Dataset& stock = shop->data().stockList();
        // All records at the start, the last one selected; a record with purchase quantity 0 is listed.
        QCOMPARE(stock.rowCount(), 7);
        // With seven records the last row has index 6. A search puts the current row on the first
        // hit instead.
        QCOMPARE(stock.currentRow(), 6);
        // The list follows the name box at each keystroke. The hits come in key order: 男装衬衫 was
        // inserted before 女装T恤 although its date is later.
        QTest::keyClicks(child<QLineEdit>(form, "Edit23"), QStringLiteral("n"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("男装衬衫,女装T恤,牛仔裤"));
        // The box now holds nzc, which only the key nzcs contains.
        QTest::keyClicks(child<QLineEdit>(form, "Edit23"), QStringLiteral("zc"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("男装衬衫"));
        // The footer totals the rows shown and not the whole table, so column 4, the purchase
        // quantity, gives the 10 of the single hit.
        QCOMPARE(shop->mainForm().grid()->footerText(4), QStringLiteral("10"));
        // The supplier waits for "查询".
        child<QLineEdit>(form, "Edit23")->clear();
        // Clearing the name box has already run a search without conditions. Such a search still
        // keeps to purchase quantities above zero, so it lists four records where the view of all
        // records lists seven.
        child<QComboBox>(form, "ComboBox8")->setEditText(QStringLiteral("华达"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("男装衬衫,女装T恤,牛仔裤,运动鞋")); // not 0, negative or null
        child<QPushButton>(form, "Button7")->click();
        QCOMPARE(columnText(stock, "a"), QStringLiteral("男装衬衫,女装T恤"));
        // Dates: an empty box with the range ticked is refused with a clear message; the list stays.
        child<QCheckBox>(form, "CheckBox5")->setChecked(true);
        child<QLineEdit>(form, "DBDateTimeEditEh3")->clear();
        // The supplier condition is still in its box, and the refused search must leave the
        // earlier result of two records standing rather than empty the list.
        fixture->dialogs().expectError(QStringLiteral("日期不能为空"));
        child<QPushButton>(form, "Button7")->click();
        QCOMPARE(columnText(stock, "a"), QStringLiteral("男装衬衫,女装T恤"));
        child<QLineEdit>(form, "DBDateTimeEditEh3")->setText(QStringLiteral("2024-01-01"));
        child<QLineEdit>(form, "DBDateTimeEditEh4")->setText(QStringLiteral("2024-01-31"));
        child<QPushButton>(form, "Button7")->click();
        // Supplier and dates apply together: 男装衬衫 has the same supplier but is dated 2024-03-01,
        // outside January.
        QCOMPARE(columnText(stock, "a"), QStringLiteral("女装T恤"));
        // "全部记录" empties the two search combo boxes and keeps the other boxes.
        QTest::keyClicks(child<QLineEdit>(form, "Edit25"), QStringLiteral("C"));
        child<QPushButton>(form, "Button12")->click();
        QCOMPARE(child<QComboBox>(form, "ComboBox8")->currentText(), QString());
        QCOMPARE(child<QComboBox>(form, "ComboBox1")->currentText(), QString());
        QCOMPARE(child<QLineEdit>(form, "Edit25")->text(), QStringLiteral("C"));
        QCOMPARE(stock.rowCount(), 7);
        // The list holds a blank entry and each category once. Three records share 上衣, and the
        // record with a null category adds no entry of its own.
        QCOMPARE(child<QComboBox>(form, "ComboBox1")->count(), 4); // "", 裤装, 上衣, 鞋帽
    }

    // The search boxes search for exactly what was typed, also a value that begins another one; Enter in a
    // box of the stock-in panel whose text is an earlier value moves on at once.
    void boxesKeepWhatWasTyped() {
        // In each pair one value begins with the typed text and another has it further in: 2024春
        // and 新2024, 广州A and 老广州. A box that completed the text by itself would turn 2024 into
        // 2024春 and lose the second record.
        const QString sql = QStringLiteral("insert into data (a,c,d,g,[2],[7],day1) values (?,?,?,?,1,1,'2024-01-01')");
        fixture->exec(sql, {"裙子", "Q1", "2024春", "广州A"});
        fixture->exec(sql, {"长裙", "Q2", "新2024", "老广州"});
        fixture->exec(sql, {"短裙", "Q3", "裙装", "深圳"});
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        // Focus and key events reach a widget reliably only in an active window, so the test waits
        // for it before setting the focus.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        Dataset& stock = shop->data().stockList();
        auto* category = child<QComboBox>(form, "ComboBox1");
        category->setFocus();
        typeText(category, QStringLiteral("2024"));
        QCOMPARE(category->currentText(), QStringLiteral("2024"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("裙子,长裙"));
        // A category left in its box would narrow the supplier search that follows.
        category->setEditText(QString());
        auto* supplier = child<QComboBox>(form, "ComboBox8");
        supplier->setFocus();
        typeText(supplier, QStringLiteral("广州"));
        child<QPushButton>(form, "Button7")->click();
        QCOMPARE(supplier->currentText(), QStringLiteral("广州"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("裙子,长裙"));

        form.buttons().newStock->click();
        StockInPanel& panel = shop->stockInPanel();
        // The test waits for the focus to arrive in the name box instead of checking at once, as
        // the typing that follows depends on it.
        QVERIFY(QTest::qWaitFor([&] { return panel.nameBox()->hasFocus(); }));
        typeText(panel.nameBox(), QStringLiteral("长裙"));
        QVERIFY(panel.nameBox()->completer()->popup()->isVisible());
        // While the list of proposals is open it receives the keys, so Enter is sent to the popup
        // as it would be by a real keyboard. The name typed is complete and equals an earlier
        // value, and this single key must both close the list and move on.
        QTest::keyClick(panel.nameBox()->completer()->popup(), Qt::Key_Return);
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("长裙"));
        QVERIFY(!panel.nameBox()->hasFocus()); // one Enter moved on
    }

    // The choice about zero stock affects the list of all records, the searches and the next start
    // of the program. The test switches it on, restarts, and switches it off again.
    void zeroStockMode() {
        seedSearchShop();
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        Dataset& stock = shop->data().stockList();
        auto* box = child<QCheckBox>(form, "CheckBox1");
        QVERIFY(!box->isChecked());
        box->click();
        // Zero and null stock quantities are gone, in the all-records view and in a search alike.
        QCOMPARE(columnText(stock, "a"), QStringLiteral("运动鞋,羊毛衫,男装衬衫,退货"));
        QTest::keyClicks(child<QLineEdit>(form, "Edit23"), QStringLiteral("y"));
        // Three name keys contain y. 样品 is left out for its stock of 0, while 羊毛衫 stays although
        // its purchase quantity is null, so in this mode the search goes by the stock quantity
        // instead of the purchase quantity.
        QCOMPARE(columnText(stock, "a"), QStringLiteral("运动鞋,羊毛衫"));
        // The stored value answers whether zero stock is shown, so a ticked box is stored as no
        // and an unticked one as yes.
        QCOMPARE(fixture->settings()->value(QStringLiteral("n0")), std::optional<QString>(QStringLiteral("no")));
        // The next start begins in the stored mode.
        shop.reset();
        shop = fixture->start();
        QVERIFY(child<QCheckBox>(shop->mainForm(), "CheckBox1")->isChecked());
        QCOMPARE(shop->stockList().zeroStockMode(), ZeroStock::Hidden);
        QCOMPARE(shop->data().stockList().rowCount(), 4);
        child<QCheckBox>(shop->mainForm(), "CheckBox1")->click();
        QCOMPARE(fixture->settings()->value(QStringLiteral("n0")), std::optional<QString>(QStringLiteral("yes")));
        QCOMPARE(shop->data().stockList().rowCount(), 7);
    }

    // ---- display options

    void lowStockColouring_data() {
        // A row turns red when its stock quantity, read as a whole number, is at or below the
        // threshold. The rows cover both sides of that limit, the rounding, missing quantities and
        // thresholds that are no whole number.
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<bool>("red");
        QTest::newRow("5 at 5") << "5" << QVariant(5.0) << true;
        QTest::newRow("6 at 5") << "5" << QVariant(6.0) << false;
        QTest::newRow("5.4 reads 5") << "5" << QVariant(5.4) << true;
        // Rounding comes before the comparison: 5.5 becomes 6, which is above 5, while 5.4 became
        // 5 and was red. With 4.5 read as 4 in the next row, halves go to the even neighbour.
        QTest::newRow("5.5 reads 6") << "5" << QVariant(5.5) << false;
        QTest::newRow("4.5 reads 4") << "5" << QVariant(4.5) << true;
        QTest::newRow("null reads 0") << "5" << QVariant() << true;
        QTest::newRow("negative at 5") << "5" << QVariant(-3.0) << true;
        // A negative threshold is valid and marks only stock that has gone below zero: 0 is above
        // -1 and stays plain, and -1 is marked.
        QTest::newRow("0 at -1") << "-1" << QVariant(0.0) << false;
        QTest::newRow("-1 at -1") << "-1" << QVariant(-1.0) << true;
        // With 5. in the box there is no threshold at all, so even a stock of 0 is not marked.
        QTest::newRow("no whole number: no threshold") << "5." << QVariant(0.0) << false;
        QTest::newRow("empty: no threshold") << "" << QVariant(0.0) << false;
    }
    void lowStockColouring() {
        QFETCH(QString, threshold);
        QFETCH(QVariant, quantity);
        QFETCH(bool, red);
        fixture->exec(QStringLiteral("insert into data (a,[2],[7],day1) values ('货',10,?,'2024-01-01')"), {quantity});
        auto shop = fixture->start();
        QVERIFY(shop);
        auto* box = child<QLineEdit>(shop->mainForm(), "Edit43");
        QCOMPARE(box->text(), QStringLiteral("5"));
        // A line edit reports a change only when its text differs. Setting 5 over the 5 already
        // there would report nothing and the setting would not be written, so the box is emptied
        // first.
        box->clear();
        box->setText(threshold);
        // The setting keeps the text just as typed, also when it is no whole number and gives no
        // threshold.
        QCOMPARE(fixture->settings()->raw(QStringLiteral("number")), std::optional<QString>(threshold));
        ListGridModel* model = shop->mainForm().grid()->model();
        // The first column, the stock quantity and the last column are sampled, because the colour
        // belongs to the whole row and not just to the quantity.
        for (int c : {0, 10, 14}) {
            const QVariant colour = model->index(0, c).data(Qt::ForegroundRole);
            // A cell without a colour of its own returns an invalid value, which counts as not
            // red.
            QCOMPARE(colour.isValid() && colour.value<QBrush>().color() == QColor(Qt::red), red);
        }
    }

    // The stock quantities are chosen so that the orders can be told apart: 2, 9, 7 by date, 9, 7,
    // 2 after the first click and 2, 7, 9 after the second.
    void titleClickSorts() {
        fixture->addStock(QStringLiteral("甲"), 10, 2, QDate(2024, 1, 1));
        fixture->addStock(QStringLiteral("乙"), 30, 9, QDate(2024, 1, 2));
        fixture->addStock(QStringLiteral("丙"), 20, 7, QDate(2024, 1, 3));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        QHeaderView* header = grid->view()->horizontalHeader();
        // The click is aimed at column 10, the stock quantity, near its left edge and close to the
        // bottom of the header. The section's viewport position is used so that a scrolled header
        // is hit correctly too.
        auto clickStock = [&] {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(10) + 5, header->height() - 5));
        };
        clickStock();
        QCOMPARE(columnText(shop->data().stockList(), "7"), QStringLiteral("9,7,2"));
        clickStock();
        QCOMPARE(columnText(shop->data().stockList(), "7"), QStringLiteral("2,7,9"));
        child<QPushButton>(shop->mainForm(), "Button12")->click(); // a reload shows the statement's order
        QCOMPARE(columnText(shop->data().stockList(), "7"), QStringLiteral("2,9,7"));
    }

    // The display options hide groups of columns and store each choice as yes or no. The test
    // switches two of them on, restarts, and checks that the grid and the ticks of the menu
    // entries agree.
    void hideTogglesAndTheirMemory() {
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        auto* amounts = child<QAction>(shop->mainForm(), "N6");
        QVERIFY(!amounts->isChecked());
        amounts->trigger();
        QVERIFY(amounts->isChecked());
        // These are the amounts of purchase, sale and stock. The quantity in column 4 must stay
        // visible, since the option hides amounts only.
        for (int c : {6, 9, 11})
            QVERIFY(!grid->isColumnVisible(c));
        QVERIFY(grid->isColumnVisible(4));
        QCOMPARE(fixture->settings()->raw(QStringLiteral("rukuyin2")), std::optional<QString>(QStringLiteral("yes")));
        child<QAction>(shop->mainForm(), "N9")->trigger();
        // The windows of the next run start with the stored choices; an odd value changes nothing.
        fixture->settings()->write(QStringLiteral("rukuyin5"), QString());
        shop.reset();
        shop = fixture->start();
        grid = shop->mainForm().grid();
        QVERIFY(child<QAction>(shop->mainForm(), "N6")->isChecked());
        QVERIFY(child<QAction>(shop->mainForm(), "N9")->isChecked());
        QVERIFY(!child<QAction>(shop->mainForm(), "N7")->isChecked());
        // Column 12 is the date of entry, hidden by the second option. Both choices have to be
        // applied together after the restart, not just the last one stored.
        for (int c : {6, 9, 11, 12})
            QVERIFY(!grid->isColumnVisible(c));
        QVERIFY(grid->isColumnVisible(14));
        // Switching the option off brings the column back at once and stores no, so the stored
        // choice is replaced and not removed.
        child<QAction>(shop->mainForm(), "N6")->trigger();
        QVERIFY(grid->isColumnVisible(9));
        QCOMPARE(fixture->settings()->raw(QStringLiteral("rukuyin2")), std::optional<QString>(QStringLiteral("no")));
    }

    void salesColumnMemorySeam() {
        // Settings written before the shop starts are what the callback is expected to read back
        // through its argument.
        fixture->settings()->write(QStringLiteral("xiaoshouyin3"), QStringLiteral("yes"));
        Shop shop(fixture->install(), fixture->settings(), fixture->dataFile());
        QStringList applied;
        // The sales list's own choices are applied by the same memory, through this seam.
        QVERIFY(shop.start());
        shop.stockList().setSalesColumnMemory(
            [&](const Settings& s) { applied << s.value(QStringLiteral("xiaoshouyin3")).value_or(QString()); });
        // The callback was set after the start, so the one entry expected below comes from this
        // click alone. A second call would add a second entry and fail the comparison.
        child<QPushButton>(shop.mainForm(), "Button13")->click();
        QCOMPARE(applied, QStringList{QStringLiteral("yes")});
    }

    // ---- the stock-in panel

    void liveCalculation_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("stockAmount");
        QTest::newRow("12.5 × 4") << "12.5"
                                  << "4"
                                  << "50"
                                  << "50";
        QTest::newRow("0.1 × 3") << "0.1"
                                 << "3"
                                 << "0.3"
                                 << "0.3";
        QTest::newRow("2.5 × 3") << "2.5"
                                 << "3"
                                 << "7.5"
                                 << "7.5";
    }
    // The amounts are recalculated while the user types, so a price such as 12.5 passes through
    // 12. on the way. That half-typed form is expected to raise no error, unlike a lone point.
    void liveCalculation() {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, stockAmount);
        auto shop = fixture->start();
        QVERIFY(shop);
        StockInPanel& panel = shop->stockInPanel();
        panel.openForNew();
        // Real keystrokes are sent instead of setting the text, so that each intermediate form
        // goes through the calculation.
        QTest::keyClicks(child<QLineEdit>(panel, "Edit15"), price);
        QTest::keyClicks(child<QLineEdit>(panel, "Edit1"), quantity);
        QCOMPARE(child<QLineEdit>(panel, "Edit2")->text(), amount);
        // A new entry has nothing sold yet, so the whole quantity counts as stock and the stock
        // amount equals the purchase amount.
        QCOMPARE(child<QLineEdit>(panel, "Edit17")->text(), quantity);
        QCOMPARE(child<QLineEdit>(panel, "Edit27")->text(), stockAmount);
        // The arrows step whole numbers between 0 and 100.
        QTest::keyClick(child<QLineEdit>(panel, "Edit1"), Qt::Key_Up);
        QCOMPARE(child<QLineEdit>(panel, "Edit1")->text(), QString::number(quantity.toInt() + 1));
        // A lone "." is no number: the error shows at once, and what was typed stays.
        child<QLineEdit>(panel, "Edit15")->clear();
        // Emptying the price box just before needed no announced error: an empty price is accepted
        // while typing, and a lone point is not.
        fixture->dialogs().expectError(QStringLiteral("“.”不是有效的数字"));
        QTest::keyClicks(child<QLineEdit>(panel, "Edit15"), QStringLiteral("."));
        QCOMPARE(child<QLineEdit>(panel, "Edit15")->text(), QStringLiteral("."));
    }

    // The value lists propose; what was typed stays unless the user picks a proposal.
    void typingKeepsWhatWasTyped() {
        // One earlier record is enough to offer proposals for every box used below, and each typed
        // text is a part of its value: 牛仔 of 牛仔裤, 3 of 32, C00 of C001 and 裤 of 裤装.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[4],[5],[6],[7],[8],day1) values "
                                     "('牛仔裤','32','C001','裤装','华达',60,4,99,0,0,4,240,'2024-01-01')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.buttons().newStock->click();
        StockInPanel& panel = shop->stockInPanel();
        for (const QString& text :
             {QStringLiteral("牛仔"), QStringLiteral("3"), QStringLiteral("C00"), QStringLiteral("裤")}) {
            // The keys go to whatever has the focus, so the loop also proves the order in which
            // Enter leads through name, model, code and category. A wrong order would put the
            // texts into the wrong boxes.
            typeText(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("牛仔"));
        QCOMPARE(panel.modelBox()->currentText(), QStringLiteral("3"));
        QCOMPARE(panel.codeBox()->currentText(), QStringLiteral("C00"));
        QCOMPARE(panel.categoryBox()->currentText(), QStringLiteral("裤"));
        // Leaving a box by a click elsewhere keeps it too.
        panel.nameBox()->setFocus();
        panel.nameBox()->setEditText(QString());
        typeText(panel.nameBox(), QStringLiteral("牛"));
        // Moving the focus away stands for a click elsewhere. A box that completed its text on
        // losing the focus would turn 牛 into 牛仔裤 here.
        child<QLineEdit>(panel, "Edit22")->setFocus();
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("牛"));
        // Picking the proposal takes it.
        panel.nameBox()->setFocus();
        typeText(panel.nameBox(), QStringLiteral("仔"));
        QAbstractItemView* proposals = panel.nameBox()->completer()->popup();
        QVERIFY(proposals->isVisible());
        // Down marks the proposal and Enter then takes it. In the loop above Enter came without
        // Down, and the typed text stayed.
        QTest::keyClick(proposals, Qt::Key_Down);
        QTest::keyClick(proposals, Qt::Key_Return);
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("牛仔裤"));
        QVERIFY(!panel.nameBox()->hasFocus()); // and moved on
    }

    // A click on a record copies its item into the hidden panel; the value lists arrive when the panel
    // opens, and what was copied stays.
    void hiddenPanelGetsItsListsWhenOpened() {
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[4],[5],[6],[7],[8],day1) values "
                                     "('牛仔裤','32','C001','裤装','华达',60,4,99,0,0,4,240,'2024-01-01'),"
                                     "('衬衫','L','C002','上衣','华达',50,2,80,0,0,2,100,'2024-01-02')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        StockInPanel& panel = shop->stockInPanel();
        QVERIFY(!panel.isVisible());
        // The start leaves the last record current, and sending the signal by hand doesn't move
        // the current row as a real click would. The first record is therefore made current before
        // the signal goes out.
        shop->data().stockList().first();
        emit form.grid()->cellClicked(0, 0);
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("牛仔裤"));
        form.buttons().newStock->click();
        QVERIFY(panel.isVisible());
        // Filling an empty editable combo box can put its first entry into the text field, so the
        // copied name is checked again after the lists have arrived.
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("牛仔裤"));
        QCOMPARE(panel.codeBox()->currentText(), QStringLiteral("C001"));
        // The two records have different codes and categories but one supplier, so the lists hold
        // two, two and one entries.
        QCOMPARE(panel.codeBox()->count(), 2);
        QCOMPARE(panel.categoryBox()->count(), 2);
        QCOMPARE(panel.supplierBox()->count(), 1);
    }

    // Enters a whole record without the mouse and then reads the stored row back field by field,
    // including those the program derives itself.
    void newEntryByKeyboard() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.buttons().newStock->click();
        StockInPanel& panel = shop->stockInPanel();
        QVERIFY(panel.isVisible());
        // This button saves changes to an existing record, so it is not shown while a new one is
        // entered.
        QVERIFY(!child<QPushButton>(panel, "Button3")->isVisible());
        // Every field in the Enter order, then Enter on the button saves.
        // The payment to the supplier last: empty pays the whole amount.
        const QStringList typed{"  男装 衬衫 ", " XL ", "C001", "上衣", "", "12.5", "4", "20", "华达", " 新款 ", ""};
        // Each text goes to the box that has the focus and Enter leads to the next one, so the
        // list must follow the panel's order exactly. An empty text stands for pressing Enter
        // without typing.
        for (const QString& text : typed) {
            typeText(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QCOMPARE(QApplication::focusWidget(), child<QPushButton>(panel, "Button1"));
        fixture->dialogs().expectInformation(QStringLiteral("数据入库成功！"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        VERIFY_DIALOGS(*fixture);

        Dataset& q = shop->data().command();
        RunSelect(q, QStringLiteral("select a,b,c,d,e,f,g,z,[1],[2],[3],[4],[5],[6],[7],[8],day1 from data"));
        QCOMPARE(q.rowCount(), 1);
        QStringList stored;
        for (int f = 0; f < q.fieldCount(); ++f)
            stored << q.textAt(0, f);
        // Blanks around the name, model and remark are cut, while the one inside the name stays.
        // The amount is 12.5 × 4 = 50, nothing is sold yet, and the stock figures repeat the
        // purchase. The date was never typed: the panel supplied it and shows it again afterwards.
        QCOMPARE(stored,
                 (QStringList{"男装 衬衫", "XL", "C001", "上衣", PinyinInitials(QStringLiteral("男装 衬衫")), "XL",
                              "华达", "新款", "12.5", "4", "50", "20", "0", "0", "4", "50", "2026-03-15"}));
        // The list shows it, the panel is blank but for the date, the value lists know the new values.
        QCOMPARE(shop->data().stockList().rowCount(), 1);
        // The panel stays open after saving so that the next record can follow, whereas a saved
        // change closes it.
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.nameBox()->currentText(), QString());
        QCOMPARE(panel.nameBox()->itemText(0), QStringLiteral("男装 衬衫"));
        QCOMPARE(child<QLineEdit>(panel, "Edit15")->text(), QString());
        QCOMPARE(panel.dateBox()->text(), QStringLiteral("2026-03-15"));
        // With no record chosen for a change, the button for saving one is disabled as well as
        // hidden.
        QVERIFY(!child<QPushButton>(panel, "Button3")->isEnabled());
    }

    // Goes through the refusals one after another on the same panel, correcting one field at a
    // time. The count of records after them shows that none of the refused saves wrote anything.
    void newEntryRefusesBadInput() {
        auto shop = fixture->start();
        QVERIFY(shop);
        StockInPanel& panel = shop->stockInPanel();
        panel.openForNew();
        auto* save = child<QPushButton>(panel, "Button1");
        // The first missing required field, one warning, the focus on it.
        panel.nameBox()->setEditText(QStringLiteral("衬衫"));
        // Text made of blanks counts as missing. The category and the amounts are missing too, but
        // the code comes first and is the only one named.
        panel.codeBox()->setEditText(QStringLiteral("   "));
        fixture->dialogs().expectWarning(QStringLiteral("商品编码必须输入！"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        panel.codeBox()->setEditText(QStringLiteral("C1"));
        panel.categoryBox()->setEditText(QStringLiteral("上衣"));
        child<QLineEdit>(panel, "Edit9")->setText(QStringLiteral("20"));
        // Price and quantity are both missing at this point. The price is checked first, so the
        // user gets one warning and not two.
        fixture->dialogs().expectWarning(QStringLiteral("进货单价必须输入！"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        // A price that is no number: the conversion error, nothing written, the text kept.
        child<QLineEdit>(panel, "Edit15")->setText(QStringLiteral("1.2.3"));
        // The bad price alone raised nothing while the quantity was empty. Filling the quantity
        // gives the live calculation both factors, and it then fails on the price.
        fixture->dialogs().expectError(QStringLiteral("“1.2.3”不是有效的数字"));
        child<QLineEdit>(panel, "Edit1")->setText(QStringLiteral("2"));
        VERIFY_DIALOGS(*fixture);
        // Saving converts the price again and reports the same error, so the text can't slip
        // through once the earlier message has been closed.
        fixture->dialogs().expectError(QStringLiteral("“1.2.3”不是有效的数字"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(child<QLineEdit>(panel, "Edit15")->text(), QStringLiteral("1.2.3"));
        // A quantity no shop has, named.
        child<QLineEdit>(panel, "Edit15")->setText(QStringLiteral("5"));
        // This text is a valid number above zero, so neither the conversion nor a test for zero
        // stops it. It is refused by the lower limit of 0.0001.
        child<QLineEdit>(panel, "Edit1")->setText(QStringLiteral("1e-300"));
        fixture->dialogs().expectError(QStringLiteral("进货数量“1e-300”太小了，不能小于 0.0001。"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        RunSelect(shop->data().command(), QStringLiteral("select count(*) as n from data"));
        QCOMPARE(shop->data().command().number("n"), 0.0);
        // A price of 16 digits is stored as it shows, and the amounts come from that.
        child<QLineEdit>(panel, "Edit15")->setText(QStringLiteral("1.234567890123456"));
        child<QLineEdit>(panel, "Edit1")->setText(QStringLiteral("3"));
        fixture->dialogs().expectInformation(QStringLiteral("数据入库成功！"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        RunSelect(shop->data().command(), QStringLiteral("select [1],[3],[8] from data"));
        const Dataset& stored = shop->data().command();
        QCOMPARE(stored.number("1"), Texts::toNumber(QStringLiteral("1.23456789012346")));
        QCOMPARE(stored.number("3"), Texts::toNumber(Texts::general(stored.number("1") * 3)));
        // Nothing is sold, so the stock amount must be the very same number as the purchase
        // amount.
        QCOMPARE(stored.number("8"), stored.number("3"));
    }

    // Every field a stock record needs is the write's own rule: a blank one refuses the stock-in and the
    // change alike, naming the field, before anything is read or written.
    void requiredFieldsAreTheWritesRule_data() {
        QTest::addColumn<int>("blank");
        QTest::addColumn<QString>("message");
        const char* messages[] = {"商品名称必须输入！", "商品编码必须输入！", "商品类别必须输入！",
                                  "进货单价必须输入！", "进货数量必须输入！", "销售单价必须输入！"};
        // The index chooses the message here and the field in the test, so both arrays have to
        // keep the same order.
        for (int i = 0; i < 6; ++i)
            QTest::newRow(messages[i]) << i << QString::fromUtf8(messages[i]);
    }
    // Calls the write functions directly, without a window, to show that the rule holds even when
    // no panel has checked the input first.
    void requiredFieldsAreTheWritesRule() {
        QFETCH(int, blank);
        QFETCH(QString, message);
        // The change needs a record to aim at, and this one also shows afterwards that neither
        // call altered the table.
        fixture->addStock(QStringLiteral("衬衫"), 10, 10, QDate(2024, 1, 1));
        const std::unique_ptr<DataModule> data = fixture->openData();
        QString StockEntry::*fields[] = {&StockEntry::name,  &StockEntry::code,     &StockEntry::category,
                                         &StockEntry::price, &StockEntry::quantity, &StockEntry::salePrice};
        // The values are assigned by position, so the order of the members in the structure
        // matters. Every required field is filled here, and exactly one is blanked in the next
        // step.
        StockEntry entry{"长裤", "32", "K1", "裤装", "", "", "50", "2", "80", "2024-02-01"};
        // A blank and a tab count as nothing entered, just like an empty text.
        entry.*fields[blank] = QStringLiteral(" \t");
        for (bool change : {false, true}) {
            try {
                if (change)
                    StockActions::changeStock(*data, 1, entry, entry);
                else
                    StockActions::addStock(*data, entry);
                // Reaching this line means that no refusal was thrown, and the test ends as
                // failed.
                QFAIL("written");
            } catch (const StockRefused& refused) {
                QCOMPARE(refused.reason(), StockRefusal::Missing);
                // The refusal names the field as a pointer to the member, which lets a caller find
                // the matching input box without reading the message text.
                QVERIFY(refused.missing() == fields[blank]);
                QCOMPARE(refused.text(), message);
            }
        }
        RunSelect(data->command(), QStringLiteral("select count(*) as n, max(a) as a from data"));
        QCOMPARE(data->command().number("n"), 1.0);
        QCOMPARE(data->command().text("a"), QStringLiteral("衬衫"));
    }

    void changeRecordsAReturn() {
        // The figures agree with each other: 10 bought at 5 make 50, 3 sold at 20 make 60, and the
        // remaining 7 are worth 35.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1,g,z) values "
                                     "('衬衫','XL','C1','上衣',5,10,50,20,3,60,7,35,'2024-01-01','华达','旧')"));
        // A second record serves as the row clicked by mistake and later proves that the change
        // touched just one record.
        fixture->addStock(QStringLiteral("裤子"), 5, 5, QDate(2024, 2, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& stock = shop->data().stockList();
        StockInPanel& panel = shop->stockInPanel();
        stock.setCurrentRow(0);
        child<QAction>(shop->mainForm(), "N2")->trigger();
        QVERIFY(panel.isVisible());
        QVERIFY(child<QPushButton>(panel, "Button3")->isVisible());
        QVERIFY(!child<QPushButton>(panel, "Button1")->isVisible());
        QCOMPARE(child<QLineEdit>(panel, "Edit21")->text(), QStringLiteral("3"));
        // Return 2 of the 10 and raise the sale price to 25; the user clicks another row before the save,
        // which leaves the panel as it is.
        child<QLineEdit>(panel, "Edit1")->setText(QStringLiteral("8"));
        child<QLineEdit>(panel, "Edit9")->setText(QStringLiteral("25"));
        ListGrid* grid = shop->mainForm().grid();
        // In copyRowAndOpenNew such a click copies the record into the hidden panel. With a change
        // in progress it must not, or the user's 8 and the identity of the record would be lost.
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {},
                          grid->view()->visualRect(grid->model()->index(1, 2)).center());
        QCOMPARE(stock.text("a"), QStringLiteral("裤子"));
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("衬衫"));
        QCOMPARE(child<QLineEdit>(panel, "Edit1")->text(), QStringLiteral("8"));
        const QString question =
            QStringLiteral("你确实要修改选中资料吗？\n\n商品名称：衬衫\n规格型号：XL\n商品编码：C1\n"
                           "入库日期：2024-01-01");
        // The question describes the record the panel was opened for, although the list now stands
        // on the other one.
        fixture->dialogs().expectConfirm(question, false);
        child<QPushButton>(panel, "Button3")->click();
        VERIFY_DIALOGS(*fixture);
        RunSelect(shop->data().command(), QStringLiteral("select [2] from data where a='衬衫'"));
        QCOMPARE(shop->data().command().number("2"), 10.0); // Cancel wrote nothing
        // Meanwhile another till sells 1 more for 20: the change keeps that sale counted.
        fixture->exec(QStringLiteral("update data set [5]=[5]+1,[6]=[6]+20,[7]=[7]-1,[8]=[8]-5 where a='衬衫'"));
        // The sale by the other till makes 4 sold for 80 in the file, while the panel still shows
        // 3.
        fixture->dialogs().expectConfirm(question, true);
        fixture->dialogs().expectInformation(QStringLiteral("修改数据成功！"));
        child<QPushButton>(panel, "Button3")->click();
        VERIFY_DIALOGS(*fixture);
        Dataset& q = shop->data().command();
        RunSelect(q, QStringLiteral("select [2],[3],[4],[5],[6],[7],[8],g,day1 from data where a=? order by rowkey"),
                  {QStringLiteral("衬衫")});
        QStringList stored;
        for (int f = 0; f < q.fieldCount(); ++f)
            stored << q.textAt(0, f);
        // The sold figures come from the file: 4 for 80, since past sales keep the price they were
        // made at. The stock is 8 - 4 = 4, worth 20. Working from the 3 in the panel would have
        // given 5 and 25 and lost the sale.
        QCOMPARE(stored, (QStringList{"8", "40", "25", "4", "80", "4", "20", "华达", "2024-01-01"}));
        RunSelect(q, QStringLiteral("select [2] from data where a='裤子'"));
        QCOMPARE(q.number("2"), 5.0); // the other record is untouched
        QVERIFY(!panel.isVisible());
        QVERIFY(!child<QPushButton>(panel, "Button3")->isEnabled());

        // A record deleted meanwhile: the save is refused and writes nothing.
        stock.setCurrentRow(0);
        child<QAction>(shop->mainForm(), "N2")->trigger();
        // The record vanishes after the panel was opened, so the question still appears as before
        // and the loss is noticed on saving.
        fixture->exec(QStringLiteral("delete from data where a='衬衫'"));
        fixture->dialogs().expectConfirm(question, true);
        fixture->dialogs().expectWarning(
            QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除），没有保存。"));
        child<QPushButton>(panel, "Button3")->click();
        RunSelect(q, QStringLiteral("select count(*) as n from data"));
        QCOMPARE(q.number("n"), 1.0);
    }

    // A change saved from a panel opened before another till wrote the same record: what only the other
    // till changed stays, what both changed to different values is asked about (naming the field and both
    // values), and a record the other till deleted leaves the list and the panel's change mode.
    void changesThatCrossAnotherTill_data() {
        QTest::addColumn<QString>("other");  // what the other till does after the panel opened
        QTest::addColumn<QString>("name");   // the name the user types (the price always goes to 6)
        QTest::addColumn<int>("answer");     // to the question: -1 none asked, 0 No, 1 Yes
        QTest::addColumn<QString>("stored"); // name and price stored afterwards; empty: no record
        // Three states are compared: the record as the panel opened it, as it is now, and as the
        // user wants it. The user left the name alone, so the other till's 衬衣 stays, and the
        // user's price of 6 is added without a question.
        QTest::newRow("other renamed, user changed the price") << "update data set a='衬衣' where a='衬衫'"
                                                               << "衬衫" << -1 << "衬衣 6";
        // Both sides arrived at the same name, so there is nothing to decide and no question.
        QTest::newRow("both renamed alike") << "update data set a='衬衣' where a='衬衫'"
                                            << "衬衣" << -1 << "衬衣 6";
        // Answering No gives up the whole change and not just the disputed name, so the price
        // stays at 5 although nobody else touched it.
        QTest::newRow("both renamed, user keeps theirs") << "update data set a='衬衣' where a='衬衫'"
                                                         << "男衬衫" << 0 << "衬衣 5";
        // Answering Yes stores the user's name together with the price.
        QTest::newRow("both renamed, user overwrites") << "update data set a='衬衣' where a='衬衫'"
                                                       << "男衬衫" << 1 << "男衬衫 6";
        // Here the dispute is about the price, 7 against 6, and No leaves the other till's 7.
        QTest::newRow("other changed the price too") << "update data set [1]=7 where a='衬衫'"
                                                     << "衬衫" << 0 << "衬衫 7";
        QTest::newRow("other deleted it") << "delete from data where a='衬衫'"
                                          << "衬衫" << -1 << "";
        // The same while the question "你确实要修改选中资料吗？" is open.
        QTest::newRow("other renamed during the question") << "during: update data set a='衬衣' where a='衬衫'"
                                                           << "男衬衫" << 0 << "衬衣 5";
        // The record still exists when the question opens and is gone when it is answered, so the
        // outcome has to be decided by what the file holds after the answer.
        QTest::newRow("other deleted it during the question") << "during: delete from data where a='衬衫'"
                                                              << "衬衫" << -1 << "";
    }

    void changesThatCrossAnotherTill() {
        QFETCH(QString, other);
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        // Nothing is sold in this record, so the cases differ in name and price alone.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1,g) values "
                                     "('衬衫','XL','C1','上衣',5,10,50,20,0,0,10,50,'2024-01-01','华达')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& stock = shop->data().stockList();
        StockInPanel& panel = shop->stockInPanel();
        stock.setCurrentRow(0);
        child<QAction>(shop->mainForm(), "N2")->trigger();
        // The prefix tells when the other till acts. It is eight characters long with its blank
        // and is cut off so that the rest is a plain statement.
        const bool during = other.startsWith(QLatin1String("during: "));
        if (during)
            other.remove(0, 8);
        else
            fixture->exec(other);
        panel.nameBox()->setEditText(name);
        child<QLineEdit>(panel, "Edit15")->setText(QStringLiteral("6"));
        // The function passed here runs while the question is open. It writes to the file and
        // makes the list catch up, so the row behind the question changes or disappears before the
        // answer counts. The question still shows the name from when the panel was opened.
        fixture->dialogs().expectConfirm(QStringLiteral("你确实要修改选中资料吗？\n\n商品名称：衬衫\n规格型号：XL\n"
                                                        "商品编码：C1\n入库日期：2024-01-01"),
                                         true, [&] {
                                             if (during) {
                                                 fixture->exec(other);
                                                 shop->data().catchUp();
                                             }
                                         });
        // A missing record ends the save with a warning in place of the question about the two
        // versions, since there is nothing left to overwrite.
        if (stored.isEmpty()) {
            fixture->dialogs().expectWarning(
                QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除），没有保存。"));
        } else if (answer >= 0) {
            const QString theirs = other.contains(QLatin1String("[1]"))
                                       ? QStringLiteral("进货单价：另一台收银机改为“7”，您改为“6”")
                                       : QStringLiteral("商品名称：另一台收银机改为“衬衣”，您改为“男衬衫”");
            // The second question appears only where both sides changed the same field to
            // different values. Its answer decides which of the two closing messages follows.
            fixture->dialogs().expectConfirm(QStringLiteral("您打开这条入库记录以后，另一台收银机也修改了它：\n") +
                                                 theirs + QStringLiteral("\n\n是否用您的修改覆盖另一台收银机的修改？"),
                                             answer == 1);
            fixture->dialogs().expectInformation(answer == 1 ? QStringLiteral("修改数据成功！")
                                                             : QStringLiteral("修改没有保存。"));
        } else {
            fixture->dialogs().expectInformation(QStringLiteral("修改数据成功！"));
        }
        child<QPushButton>(panel, "Button3")->click();
        VERIFY_DIALOGS(*fixture);
        Dataset& q = shop->data().command();
        RunSelect(q, QStringLiteral("select a,[1] from data"));
        // Name and price are joined into one text, and a table without records gives an empty
        // text, which is how the data rows express a deleted record.
        QCOMPARE(q.rowCount() ? q.textAt(0, 0) + QLatin1Char(' ') + q.textAt(0, 1) : QString(), stored);
        if (stored.isEmpty()) {
            // The row is gone from the list and the panel has left change mode.
            QCOMPARE(stock.rowCount(), 0);
            QVERIFY(!panel.isVisible());
        } else {
            shop->data().catchUp();
            QCOMPARE(stock.text("a") + QLatin1Char(' ') + stock.text("1"), stored);
        }
    }

    // The record has no sold quantity at all, which is different from 0. The stock can't be worked
    // out from a missing number, so the save stops with a conversion error, before any question,
    // and the stored stock stays 10.
    void changeNeedsASoldQuantity() {
        fixture->exec(QStringLiteral("insert into data (a,c,d,[1],[2],[4],[7],day1) values "
                                     "('衬衫','C1','上衣',5,10,20,10,'2024-01-01')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        child<QAction>(shop->mainForm(), "N2")->trigger();
        fixture->dialogs().expectError(QStringLiteral("不是有效的数字"));
        child<QPushButton>(shop->stockInPanel(), "Button3")->click();
        RunSelect(shop->data().command(), QStringLiteral("select [7] from data"));
        QCOMPARE(shop->data().command().number("7"), 10.0);
    }

    // A record serves as a template for a new one: what describes the item is carried over, and
    // what belongs to the single purchase is not.
    void copyRowAndOpenNew() {
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[4],[7],day1,z) values "
                                     "('衬衫','XL','C1','上衣',5,10,20,10,'2024-01-01','备')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        QTableView* view = grid->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid->model()->index(0, 2)).center());
        StockInPanel& panel = shop->stockInPanel();
        QVERIFY(!panel.isVisible()); // copied while hidden
        // The hidden panel already holds the record's stock quantity, which shows that the click
        // alone copied it.
        QCOMPARE(child<QLineEdit>(panel, "Edit17")->text(), QStringLiteral("10"));
        child<QAction>(shop->mainForm(), "N35")->trigger();
        QCOMPARE(panel.nameBox()->currentText(), QStringLiteral("衬衫"));
        QCOMPARE(panel.modelBox()->currentText(), QStringLiteral("XL"));
        // Price and remark start empty and the sold quantity starts at 0, because the new entry
        // has no purchase or sale of its own yet.
        QCOMPARE(child<QLineEdit>(panel, "Edit15")->text(), QString());
        QCOMPARE(child<QLineEdit>(panel, "Edit22")->text(), QString());
        QCOMPARE(child<QLineEdit>(panel, "Edit21")->text(), QStringLiteral("0"));
        child<QToolButton>(panel, "Image1")->click();
        QVERIFY(!panel.isVisible());
    }

    void panelDragsByItsBackground() {
        auto shop = fixture->start();
        QVERIFY(shop);
        StockInPanel& panel = shop->stockInPanel();
        panel.openForNew();
        QCOMPARE(panel.pos(), QPoint(208, 193));
        // The events are sent straight to the panel, and the global position is worked out from
        // where the panel stands at that moment. The same local point therefore means a different
        // place on the screen once the panel has moved.
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, panel.mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(&panel, &e);
        };
        // The point has to lie on the panel's own surface, since a press on one of its input boxes
        // is not a press on the background.
        const QPoint background(6, 200);
        send(QEvent::MouseButtonPress, background, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseMove, background + QPoint(30, -40), Qt::NoButton, Qt::RightButton);
        QCOMPARE(panel.pos(), QPoint(208, 193)); // only the left button drags
        send(QEvent::MouseButtonRelease, background + QPoint(30, -40), Qt::RightButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, background, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, background + QPoint(30, -40), Qt::NoButton, Qt::LeftButton);
        // After the move the same local point lies another 30 and -40 away on the screen. The
        // panel must therefore keep its place on release: 208 + 30 = 238 and 193 - 40 = 153.
        send(QEvent::MouseButtonRelease, background + QPoint(30, -40), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(238, 153));
        send(QEvent::MouseMove, background + QPoint(90, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(panel.pos(), QPoint(238, 153)); // it stays where it was released
    }

    // At 1024 × 768 every caption and value of the main window reads whole: no caption under its box, the
    // date boxes' days in full.
    void readableAt1024() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        // Leaves a maximised or full-screen state first, so that the size set next takes effect.
        form.showNormal();
        form.resize(1024, 768);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The layout has to settle at the new size before any widths and positions are measured.
        QApplication::processEvents();
        // With this variable set to a file name, the window is also saved as a picture for looking
        // at. Without it the test just measures.
        if (!qEnvironmentVariableIsEmpty("PELLORA_SHOT"))
            form.grab().save(qEnvironmentVariable("PELLORA_SHOT"));
        for (const char* name : {"DBDateTimeEditEh3", "DBDateTimeEditEh4"}) {
            auto* box = form.findChild<DateBox*>(QLatin1String(name));
            QVERIFY2(box, name);
            // The sample date is measured in the box's own font. The height of the box is added as
            // room for what stands beside the text inside the same frame.
            QVERIFY2(box->width() > box->fontMetrics().horizontalAdvance(QStringLiteral("2027-01-04")) + box->height(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(box->width())));
        }
        // Every caption of the search sits beside its box, not under it, and shows its text whole.
        auto* search = form.findChild<QGroupBox*>();
        QVERIFY(search);
        const QList<QLabel*> labels = search->findChildren<QLabel*>();
        const QList<QWidget*> boxes = search->findChildren<QWidget*>();
        for (QLabel* label : labels) {
            // A hidden or empty label covers nothing a user could read, so it is left out.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
            // Positions are relative to the parent widget, so they can be compared only between
            // children of the same parent. Boxes nested deeper are skipped for that reason, as are
            // other labels.
            for (QWidget* box : boxes)
                if (box != label && box->isVisible() && !qobject_cast<QLabel*>(box) && box->parentWidget() == search)
                    QVERIFY2(!label->geometry().intersects(box->geometry()),
                             qPrintable(label->text() + QStringLiteral(" / ") + box->objectName()));
        }
    }

    // Deletes from the middle of the list, then a record that is already gone, and finally from an
    // empty list. Each step works on the rows left by the one before.
    void deleteLeavesTheList() {
        for (int i = 0; i < 3; ++i)
            fixture->addStock(QStringLiteral("货%1").arg(i), 1, 1, QDate(2024, 1, 1 + i));
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& stock = shop->data().stockList();
        // The middle record is chosen so that the list has a neighbour on both sides when the row
        // disappears.
        stock.setCurrentRow(1);
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除选中资料吗？"), false);
        child<QAction>(shop->mainForm(), "N3")->trigger();
        QCOMPARE(stock.rowCount(), 3);
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除选中资料吗？"), true);
        fixture->dialogs().expectInformation(QStringLiteral("删除数据成功！"));
        child<QAction>(shop->mainForm(), "N3")->trigger();
        QCOMPARE(columnText(stock, "a"), QStringLiteral("货0,货2"));
        // The current row passes to the record that followed the deleted one, and not back to the
        // start of the list.
        QCOMPARE(stock.text("a"), QStringLiteral("货2"));
        RunSelect(shop->data().command(), QStringLiteral("select a from data order by rowkey"));
        QCOMPARE(columnText(shop->data().command(), "a"), QStringLiteral("货0,货2"));
        // A record another till deleted before the user asked: said so, and the row leaves the list.
        fixture->exec(QStringLiteral("delete from data where a='货2'"));
        // The list has not caught up with the file yet, so the question still comes. The missing
        // record shows only when the delete finds nothing to remove.
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除选中资料吗？"), true);
        fixture->dialogs().expectWarning(QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除）。"));
        child<QAction>(shop->mainForm(), "N3")->trigger();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(columnText(stock, "a"), QStringLiteral("货0"));
        // The last row gone: nothing to delete, and nothing asked.
        fixture->exec(QStringLiteral("delete from data"));
        // The list is brought up to date here, so the program knows before asking that there is no
        // current record.
        shop->data().catchUp();
        QCOMPARE(stock.rowCount(), 0);
        fixture->dialogs().expectInformation(QStringLiteral("没有选中要删除的入库记录。"));
        child<QAction>(shop->mainForm(), "N3")->trigger();
    }

    // While the question is open, another till deletes the chosen record and the list, following it, shows the
    // next row in its place: the answer deletes nothing else.
    void deleteTakesTheChosenRecord() {
        for (const char* name : {"男装衬衫", "长裙", "风衣"})
            fixture->addStock(QString::fromUtf8(name), 1, 1, QDate(2024, 1, 1));
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& stock = shop->data().stockList();
        stock.setCurrentRow(0);
        QCOMPARE(stock.text("a"), QStringLiteral("男装衬衫"));
        fixture->dialogs().expectConfirm(QStringLiteral("你真的要删除选中资料吗？"), true, [&] {
            fixture->exec(QStringLiteral("delete from data where a='男装衬衫'"));
            // Catching up while the question is open moves the next record under the current row.
            // Without this the row would still show the old record and the mix-up could not occur.
            shop->data().catchUp();
            QCOMPARE(stock.text("a"), QStringLiteral("长裙"));
        });
        fixture->dialogs().expectWarning(QStringLiteral("这条入库记录已不存在（可能已被另一台收银机删除）。"));
        child<QAction>(shop->mainForm(), "N3")->trigger();
        VERIFY_DIALOGS(*fixture);
        // Both remaining records must still be in the file, and the warning must have replaced the
        // message of success.
        RunSelect(shop->data().command(), QStringLiteral("select a from data order by a"));
        QCOMPARE(columnText(shop->data().command(), "a"), QStringLiteral("长裙,风衣"));
        QCOMPARE(columnText(stock, "a"), QStringLiteral("长裙,风衣"));
    }
};

// The tests use real widgets, so they need a full QApplication. They also run against more than
// one kind of database, which is why searchFollowsChangesOfTheFile asks the fixture whether it is
// on the server.
PELLORA_TEST_ON_EACH_ENGINE(StockTest, QApplication)
#include "test_stock.moc"
