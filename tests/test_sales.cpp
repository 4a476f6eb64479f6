// Sales: the sale panel, the sales detail window with its record panel and toggles, and the summary,
// driven through the real windows by object names; results read back from the database file.
#include "support/DropProxy.h"
#include "support/ShopTest.h"

#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/frame/UserActions.h"
#include "app/ui/DateBox.h"
#include "app/ui/ListGrid.h"
#include "app/ui/ListGridModel.h"

#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "sales/SalePanel.h"
#include "sales/SalesBarChart.h"
#include "sales/SalesCharts.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SalesRecordPanel.h"
#include "sales/SummaryWindow.h"
#include "stock/StockActions.h"
#include "stock/StockInPanel.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/Mylib.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include <QAbstractItemModelTester>

#include <QAction>

#include <sys/wait.h>
#include <unistd.h>

#include <QCategoryAxis>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QToolButton>

namespace {

// A sale paid in full on 2026-03-15, as the sale panel hands it on.
SaleInput paidSale(qint64 stockKey, const QString& price, const QString& quantity) {
    SaleInput input;
    input.stockKey = stockKey;
    input.price = price;
    input.quantity = quantity;
    input.owed = QStringLiteral("0");
    input.day = QStringLiteral("2026-03-15");
    return input;
}

// One row of a statement's result as texts.
QStringList row(DataModule& data, const QString& sql, const QVariantList& values = {}) {
    Dataset& q = data.command();
    RunSelect(q, sql, values);
    QStringList out;
    for (int f = 0; q.rowCount() > 0 && f < q.fieldCount(); ++f)
        out << q.textAt(0, f);
    return out;
}

// The footer totals a grid shows that differ from its rows summed here, as "column: shown ≠ summed".
QStringList footersThatDiffer(const ListGrid& grid) {
    QStringList wrong;
    const Dataset& ds = *grid.dataset();
    for (int c = 0; c < grid.columns().size(); ++c) {
        if (grid.columns()[c].footer != Footer::Sum)
            continue;
        const int f = grid.model()->fieldOf(c);
        long double sum = 0;
        for (int r = 0; f >= 0 && r < ds.rowCount(); ++r)
            if (!ds.isNullAt(r, f))
                sum += ds.numberAt(r, f);
        const QString summed = Texts::general(double(sum));
        if (grid.footerText(c) != summed)
            wrong << QStringLiteral("%1: %2 ≠ %3").arg(grid.columns()[c].field, grid.footerText(c), summed);
    }
    return wrong;
}

// Runs a test's body: whatever a broken connection throws fails the test with its text, never the whole
// test program.
template <class Body> void failOnException(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

// A double-click as the window system delivers it: press, release, double-click, release.
void doubleClick(QAbstractItemView* view, QPoint at) {
    QWidget* target = view->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
}

} // namespace

class SalesTest : public ShopTest {
    Q_OBJECT

    // The stock record of the worked example: purchase price 8.3, sale price 12.5, 12 bought, 2 sold for
    // 25 so far, 10 in stock.
    void addExampleStock(const QString& name = QStringLiteral("衬衫"), double stock = 10) {
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,e,f,[1],[2],[3],[4],[5],[6],[7],[8],day1,g) values "
                                     "(?,'XL','C1','上衣','cs','XL',8.3,12,99.6,12.5,2,25,?,?,'2024-01-05','华达')"),
                      {name, stock, stock * 8.3});
    }

    // Opens the sale panel on the last stock row by a double-click, as the user does.
    SalePanel& openSale(Shop& shop) {
        ListGrid* grid = shop.mainForm().grid();
        QTableView* view = grid->view();
        const int last = grid->model()->rowCount() - 1;
        const QPoint cell = view->visualRect(grid->model()->index(last, 0)).center();
        doubleClick(view, cell);
        return shop.salePanel();
    }

private slots:

    void workedExample() {
        addExampleStock();
        auto shop = fixture->start();
        QVERIFY(shop);
        SalePanel& panel = openSale(*shop);
        QVERIFY(panel.isVisible());
        QVERIFY(child<QPushButton>(shop->stockInPanel(), "Button3")->isEnabled());
        QCOMPARE(child<QLabel>(panel, "Label46")->text(), QStringLiteral("12.5"));
        QCOMPARE(child<QLineEdit>(panel, "Edit5")->text(), QStringLiteral("12.5"));
        QCOMPARE(child<QLineEdit>(panel, "Edit24")->text(), QStringLiteral("10"));
        QCOMPARE(child<QLineEdit>(panel, "Edit34")->text(), QStringLiteral("2026315001"));
        child<QLineEdit>(panel, "Edit35")->setText(QStringLiteral("3"));
        QCOMPARE(child<QLineEdit>(panel, "Edit38")->text(), QStringLiteral("37.5"));
        panel.calculate();
        QCOMPARE(panel.computed().soldQuantity, QStringLiteral("5"));
        QCOMPARE(panel.computed().soldAmount, QStringLiteral("62.5"));
        QCOMPARE(panel.computed().stockQuantity, QStringLiteral("7.00"));
        QCOMPARE(panel.computed().stockAmount, QStringLiteral("58.1"));
        QCOMPARE(panel.computed().profit, QStringLiteral("12.60"));
        shop->summary().show(); // a shown summary follows every sale; a hidden one is read when shown
        child<QComboBox>(panel, "ComboBox7")->setEditText(QStringLiteral(" 王先生 "));
        child<QLineEdit>(panel, "Edit13")->setText(QStringLiteral("人民路1号"));
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);

        QCOMPARE(row(shop->data(), QStringLiteral("select [5],[6],[7],[8] from data")),
                 (QStringList{"5", "62.5", "7", "58.1"}));
        QCOMPARE(row(shop->data(), QStringLiteral("select a,b,c,d,e,f,z,[1],[2],[3],[4],a5,[6],day1,day2,g,h,i,j "
                                                  "from data1")),
                 (QStringList{"衬衫", "XL", "C1", "上衣", "cs", "XL", "2026315001", "8.3", "12.5", "3", "37.5", "12.6",
                              "0", "2026-03-15", "2024-01-05", "王先生", "人民路1号", "", ""}));
        // Hidden, cleared, customer list refilled, the other lists brought up to date.
        QVERIFY(!panel.isVisible());
        QCOMPARE(child<QLineEdit>(panel, "Edit35")->text(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(panel, "Edit13")->text(), QString());
        QCOMPARE(panel.customerBox()->currentText(), QString());
        QCOMPARE(panel.customerBox()->itemText(0), QStringLiteral("王先生"));
        QCOMPARE(shop->data().stockList().text("7"), QStringLiteral("7"));
        QCOMPARE(shop->data().salesList().rowCount(), 1);
        QCOMPARE(shop->data().summary().rowCount(), 1);
        QCOMPARE(shop->data().summary().text("销售数量"), QStringLiteral("5"));
    }

    // The customer box and the ledger's category box keep what was typed, also a value that begins
    // another one; the ledger's search finds what contains it.
    void customerAndCategoryKeepWhatWasTyped() {
        addExampleStock();
        fixture->exec(
            QStringLiteral("insert into data1 (a,d,g,[3],day1) values ('衬衫','裙装','王先生',1,'2024-02-01'),"
                           "('长裙','长裙',NULL,1,'2024-02-02')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalePanel& panel = openSale(*shop);
        QComboBox* customer = panel.customerBox();
        customer->setFocus();
        typeText(customer, QStringLiteral("王"));
        QCOMPARE(customer->currentText(), QStringLiteral("王"));
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* category = child<QComboBox>(window, "ComboBox4");
        category->setFocus();
        typeText(category, QStringLiteral("裙"));
        QCOMPARE(category->currentText(), QStringLiteral("裙"));
        QCOMPARE(shop->data().salesList().rowCount(), 2);
    }

    void sellingOutAndRefusals() {
        addExampleStock(QStringLiteral("衬衫"), 5);
        auto shop = fixture->start();
        QVERIFY(shop);
        SalePanel& panel = openSale(*shop);
        auto* quantity = child<QLineEdit>(panel, "Edit35");
        quantity->setText(QStringLiteral("7"));
        fixture->dialogs().expectInformation(QStringLiteral("库存不足"));
        child<QToolButton>(panel, "Image3")->click();
        QCOMPARE(quantity->text(), QStringLiteral("5")); // the stock as the record holds it
        VERIFY_DIALOGS(*fixture);
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(row(shop->data(), QStringLiteral("select [7],[8] from data")), (QStringList{"0", "0"}));
        // Stock 0 now: one more is refused, and the quantity 0 it leaves is refused too.
        openSale(*shop);
        fixture->dialogs().expectInformation(QStringLiteral("库存不足"));
        child<QToolButton>(panel, "Image3")->click();
        QCOMPARE(quantity->text(), QStringLiteral("0"));
        fixture->dialogs().expectInformation(QStringLiteral("销售数量不能为0"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        // A negative quantity (pasted: the keys are filtered) would put goods back without a purchase.
        quantity->setText(QStringLiteral("-2"));
        fixture->dialogs().expectInformation(QStringLiteral("销售数量不能小于0"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        // The keyboard's confirm makes the same checks.
        quantity->setText(QStringLiteral("1"));
        fixture->dialogs().expectInformation(QStringLiteral("库存不足"));
        child<QPushButton>(panel, "Button2")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
        // A blank price or quantity is the sale's own rule: refused first, the cursor put there.
        for (auto [box, message] :
             {std::pair{"Edit5", "实际销售价必须输入！"}, std::pair{"Edit35", "销售数量必须输入！"}}) {
            quantity->setText(QStringLiteral("1"));
            child<QLineEdit>(panel, box)->clear();
            fixture->dialogs().expectWarning(QString::fromUtf8(message));
            child<QToolButton>(panel, "Image3")->click();
            VERIFY_DIALOGS(*fixture);
            QCOMPARE(panel.window()->focusWidget(), child<QLineEdit>(panel, box));
            child<QLineEdit>(panel, "Edit5")->setText(QStringLiteral("15"));
        }
        SaleInput blank = paidSale(1, QStringLiteral("15"), QStringLiteral("\t"));
        QVERIFY_THROWS_EXCEPTION(SaleRefused, SaleActions::recordSale(shop->data(), blank));
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
        // Arrears within the sale and in whole fen; numbers a shop can have, each named.
        fixture->exec(QStringLiteral("update data set [7]=5"));
        shop->data().catchUp();
        openSale(*shop);
        struct Typed {
            const char *price, *quantity, *owed, *refusal;
            bool information;
        };
        for (const Typed& t : {Typed{"10", "1", "50", "欠款金额 50 超过了销售金额 10。", true},
                               Typed{"10", "1", "-1", "欠款金额不能小于0。", true},
                               Typed{"10", "1", "1.005", "欠款金额“1.005”最多只能有两位小数（到分）。", false},
                               Typed{"1e308", "1", "0", "实际销售价“1e308”太大了，最多只能是 100000000。", false},
                               Typed{"10", "1e-300", "0", "销售数量“1e-300”太小了，不能小于 0.0001。", false}}) {
            child<QLineEdit>(panel, "Edit5")->setText(QLatin1String(t.price));
            quantity->setText(QLatin1String(t.quantity));
            child<QLineEdit>(panel, "Edit12")->setText(QLatin1String(t.owed));
            if (t.information)
                fixture->dialogs().expectInformation(QString::fromUtf8(t.refusal));
            else
                fixture->dialogs().expectError(QString::fromUtf8(t.refusal));
            child<QToolButton>(panel, "Image3")->click();
            const QStringList shown = fixture->dialogs().shown();
            VERIFY_DIALOGS(*fixture);
            QCOMPARE(shown.size(), 1);
        }
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
        QCOMPARE(row(shop->data(), QStringLiteral("select [7] from data")), QStringList{"5"});
    }

    // After a sale the lists are brought up to date in place; they must end exactly as a full reload.
    // A sale leaves the quick search as the user set it, so that the next double-click sells what was
    // searched for, with the sold record still current.
    void aSaleKeepsTheQuickSearch() {
        addExampleStock();
        fixture->exec(QStringLiteral("insert into data (a,d,e,[1],[2],[4],[5],[6],[7],[8],day1) values "
                                     "('T恤','上衣','tx',20,5,35,0,0,5,100,'2024-02-01')"));
        addExampleStock(QStringLiteral("长裤"));
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        auto* nameKey = child<QLineEdit>(shop->mainForm(), "Edit23");
        nameKey->setText(QStringLiteral("tx"));
        QCOMPARE(data.stockList().rowCount(), 1);
        SalePanel& panel = openSale(*shop);
        QCOMPARE(child<QLabel>(panel, "Label42")->text(), QStringLiteral("T恤"));
        child<QLineEdit>(panel, "Edit35")->setText(QStringLiteral("2"));
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(nameKey->text(), QStringLiteral("tx"));
        QCOMPARE(data.stockList().rowCount(), 1);
        QCOMPARE(data.stockList().currentRow(), 0);
        QCOMPARE(data.stockList().text("a"), QStringLiteral("T恤"));
        QCOMPARE(data.stockList().text("7"), QStringLiteral("3"));
    }

    void listsAfterASaleEqualAFullReload_data() {
        QTest::addColumn<bool>("hideZero");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("customer");
        QTest::newRow("zero stock shown, today") << false << "3"
                                                 << "2026-03-15"
                                                 << "新客户";
        QTest::newRow("zero stock hidden, sold out") << true << "10"
                                                     << "2026-03-15"
                                                     << "王先生";
        QTest::newRow("an earlier date, no customer") << false << "1"
                                                      << "2024-02-01"
                                                      << "";
    }
    void listsAfterASaleEqualAFullReload() {
        QFETCH(bool, hideZero);
        QFETCH(QString, quantity);
        QFETCH(QString, day);
        QFETCH(QString, customer);
        addExampleStock();
        addExampleStock(QStringLiteral("长裤"), 0);
        const QString sale = QStringLiteral("insert into data1 (a,d,[3],[4],a5,day1,g) values (?,?,1,10,2,?,?)");
        fixture->exec(sale, {"衬衫", "上衣", "2024-01-10", "王先生"});
        fixture->exec(sale, {"衬衫", "上衣", "2024-02-01", QVariant()});
        fixture->exec(sale, {"衬衫", "外套", "2024-03-01", ""});
        fixture->exec(sale, {"衬衫", "上衣", "2026-03-15", "李"});
        if (hideZero)
            fixture->settings()->write(QStringLiteral("n0"), QStringLiteral("no"));
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->salesDetail().show();
        shop->summary().show();
        DataModule& data = shop->data();
        data.stockList().setCurrentRow(0);
        QCOMPARE(data.stockList().text("a"), QStringLiteral("衬衫"));
        const qint64 soldKey = data.stockList().keyAt(0);
        SalePanel& panel = shop->salePanel();
        panel.openForSelected();
        child<QLineEdit>(panel, "Edit35")->setText(quantity);
        panel.dateBox()->setText(day);
        child<QComboBox>(panel, "ComboBox7")->setEditText(customer);
        const quint64 stockLoads = data.stockList().loadCount(), salesLoads = data.salesList().loadCount(),
                      summaryLoads = data.summary().loadCount();
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        // Nothing was read again: both lists were brought up to date in place.
        QCOMPARE(data.stockList().loadCount(), stockLoads);
        QCOMPARE(data.salesList().loadCount(), salesLoads);
        QCOMPARE(data.summary().loadCount(), summaryLoads);

        auto shown = [](const Dataset& ds) {
            QStringList out;
            for (int r = 0; r < ds.rowCount(); ++r) {
                QStringList cells;
                for (int f = 0; f < ds.fieldCount(); ++f)
                    cells << ds.textAt(r, f);
                out << cells.join(QLatin1Char('|'));
            }
            return out.join(QLatin1Char('\n')) + QStringLiteral("\ncurrent %1").arg(ds.currentRow());
        };
        // A full load with the last record current, or the one with `currentKey`.
        auto reloaded = [&](const Sql& sql, const QString& table, const QString& key, bool hideKey,
                            qint64 currentKey = -1) {
            Dataset fresh(data.database(), QStringLiteral("fresh"));
            fresh.setWriteTarget(table, key, hideKey);
            fresh.setSql(sql);
            fresh.open();
            fresh.last();
            for (int r = 0; r < fresh.rowCount(); ++r)
                if (fresh.keyAt(r) == currentKey)
                    fresh.setCurrentRow(r);
            return shown(fresh);
        };
        // The stock list keeps its view with the sold record current (it is gone from a view without
        // zero stock when it sold out).
        QCOMPARE(shown(data.stockList()),
                 reloaded(DataModule::stockStatement(hideZero ? ZeroStock::Hidden : ZeroStock::Shown),
                          QStringLiteral("data"), QStringLiteral("rowkey"), true, soldKey));
        QCOMPARE(shown(data.salesList()),
                 reloaded(DataModule::salesStatement(), QStringLiteral("data1"), QStringLiteral("ID"), false));
        {
            Dataset fresh(data.database(), QStringLiteral("fresh"));
            fresh.setSql(DataModule::summaryStatement());
            fresh.open();
            fresh.last();
            QCOMPARE(shown(data.summary()), shown(fresh));
        }
        // The footers the user sees follow the rows.
        for (const ListGrid* grid : {shop->mainForm().grid(), shop->salesDetail().grid(), shop->summary().grid()})
            QCOMPARE(footersThatDiffer(*grid), QStringList());
        // The value lists are what the engine gives now.
        for (const auto& [table, column] : {std::pair{"data1", "g"}, std::pair{"data1", "d"}, std::pair{"data", "a"}}) {
            Dataset values(data.database(), QStringLiteral("values"));
            OpenDistinctValues(values, QLatin1String(column), QLatin1String(table));
            QCOMPARE(*data.valueList(QLatin1String(table), QLatin1String(column)),
                     columnText(values, QLatin1String(column)).split(QLatin1Char(',')));
        }
        QCOMPARE(panel.customerBox()->count(),
                 int(data.valueList(QStringLiteral("data1"), QStringLiteral("g"))->size()));
    }

    void aSaleAfterTheSalesWindowClosed() {
        addExampleStock();
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        window.close();
        // Closing the window hides it; its list stays loaded and takes the sale in place.
        DataModule& data = shop->data();
        QVERIFY(data.salesList().isOpen());
        const quint64 loads = data.salesList().loadCount();
        openSale(*shop);
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(shop->salePanel(), "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(data.salesList().rowCount(), 1);
        window.show();
        QCOMPARE(data.salesList().rowCount(), 1);
        QCOMPARE(data.salesList().currentRow(), 0);
        QCOMPARE(data.salesList().loadCount(), loads); // never read again
    }

    void customerNumbers_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("number");
        QTest::newRow("1 December 2009") << QDate(2009, 12, 1) << "2009121001";
        QTest::newRow("15 March 2010") << QDate(2010, 3, 15) << "2010315001";
        QTest::newRow("9 January 2011") << QDate(2011, 1, 9) << "201119001";
        QTest::newRow("10 January 2011") << QDate(2011, 1, 10) << "2011110001";
        QTest::newRow("11 January 2011") << QDate(2011, 1, 11) << "2011111001";
        QTest::newRow("1 November 2011") << QDate(2011, 11, 1) << "2011111001";
    }
    void customerNumbers() {
        QFETCH(QDate, today);
        QFETCH(QString, number);
        addExampleStock();
        auto shop = fixture->start();
        QVERIFY(shop);
        fixture->clock().set(QDateTime(today, QTime(10, 0)));
        QCOMPARE(child<QLineEdit>(openSale(*shop), "Edit34")->text(), number);
    }

    void oneSaleIsOneWrite() {
        addExampleStock();
        fixture->exec(QStringLiteral("insert into data (a,c,d,[1],[2],[4],[5],[6],[7],[8]) values "
                                     "('无日期','C2','上衣',1,5,2,0,0,5,5)"));
        auto shop = fixture->start();
        QVERIFY(shop);
        const QStringList before = row(shop->data(), QStringLiteral("select sum([7]), count(*) from data"));
        // An emptied sale date: a clear error, neither write.
        shop->data().stockList().setCurrentRow(1);
        SalePanel& panel = openSale(*shop);
        panel.dateBox()->clear();
        fixture->dialogs().expectError(QStringLiteral("销售日期不能为空"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        // A stock record without a stock-in date (listed first: a null date sorts first).
        panel.dateBox()->setText(QStringLiteral("2026-03-15"));
        shop->data().stockList().setCurrentRow(0);
        QCOMPARE(shop->data().stockList().text("a"), QStringLiteral("无日期"));
        ListGrid* grid = shop->mainForm().grid();
        doubleClick(grid->view(), grid->view()->visualRect(grid->model()->index(0, 0)).center());
        fixture->dialogs().expectError(QStringLiteral("没有入库日期"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(row(shop->data(), QStringLiteral("select sum([7]), count(*) from data")), before);
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"0"});
    }

    void twoCopiesSellFromOneRecord() {
        addExampleStock();
        auto shop = fixture->start();
        QVERIFY(shop);
        SalePanel& panel = openSale(*shop);
        child<QLineEdit>(panel, "Edit35")->setText(QStringLiteral("5"));
        // Meanwhile another running copy sells 6 of the 10.
        fixture->exec(QStringLiteral("update data set [5]=[5]+6,[6]=[6]+75,[7]=[7]-6,[8]=([7]-6)*[1]"));
        fixture->dialogs().expectInformation(QStringLiteral("库存不足"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(child<QLineEdit>(panel, "Edit35")->text(), QStringLiteral("4"));
        fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
        child<QToolButton>(panel, "Image3")->click();
        VERIFY_DIALOGS(*fixture);
        // Both sales count: 2 + 6 + 4 sold, nothing left.
        QCOMPARE(row(shop->data(), QStringLiteral("select [5],[6],[7],[8] from data")),
                 (QStringList{"12", "150", "0", "0"}));
    }

    // Four running copies selling from one stock record at once, each its own process with its own
    // connection: every sale waits its turn, none sells past the stock, and stock and ledger agree exactly.
    void fourTillsSellFromOneRecord_data() {
        QTest::addColumn<int>("stock");
        QTest::newRow("enough for every sale") << 400;
        QTest::newRow("more sales than stock") << 250;
    }
    void fourTillsSellFromOneRecord() {
        QFETCH(int, stock);
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('衬衫','XL','C1','上衣',8,?,?,12.5,0,0,?,?,'2024-01-05')"),
                      {stock, stock * 8, stock, stock * 8});
        constexpr int tills = 4, sales = 100;
        std::vector<pid_t> running;
        for (int t = 0; t < tills; ++t) {
            const pid_t child = fork();
            if (child == 0) {
                // Exit 0: every sale recorded or refused for want of stock; 1: another refusal.
                int failed = 0;
                try {
                    const std::unique_ptr<DataModule> data = fixture->openData();
                    const SaleInput input = paidSale(1, QStringLiteral("12.5"), QStringLiteral("1"));
                    for (int i = 0; i < sales; ++i) {
                        try {
                            SaleActions::recordSale(*data, input);
                        } catch (const SaleRefused& e) {
                            if (e.reason() != SaleRefusal::NotEnoughStock)
                                ++failed;
                        } catch (const AppError& e) {
                            ++failed;
                            fprintf(stderr, "till %d: %s\n", t, e.what());
                        }
                    }
                } catch (...) {
                    _exit(99);
                }
                _exit(failed > 0 ? 1 : 0);
            }
            running.push_back(child);
        }
        QCOMPARE(exitCodesOf(running), std::vector<int>(running.size(), 0));
        const int sold = std::min(stock, tills * sales);
        auto shop = fixture->start();
        QVERIFY(shop);
        QCOMPARE(row(shop->data(), QStringLiteral("select [5],[6],[7],[8] from data")),
                 (QStringList{QString::number(sold), Texts::general(sold * 12.5), QString::number(stock - sold),
                              QString::number((stock - sold) * 8)}));
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*),sum([3]),sum([4]) from data1 where [9]=1")),
                 (QStringList{QString::number(sold), QString::number(sold), Texts::general(sold * 12.5)}));
    }

    // A till that waits too long for another till's hold on the stock record gives up with a clear
    // message and writes nothing; it sells again once the other is done.
    void saleWaitingTooLongForAnotherTillSavesNothing() {
        addExampleStock();
        Database other;
        fixture->openDatabase(other);
        other.begin(Database::Begin::Writing);
        other.execute(Sql("select [7] from data where rowkey=1") + Sql::rowLock());
        const std::unique_ptr<DataModule> data = fixture->openData();
        data->database().setBusyTimeout(300);
        const SaleInput input = paidSale(1, QStringLiteral("12.5"), QStringLiteral("1"));
        QString refusal;
        try {
            SaleActions::recordSale(*data, input);
        } catch (const AppError& e) {
            refusal = e.text();
        }
        QVERIFY2(refusal.contains(QStringLiteral("这次操作没有保存，请稍后再试。")), qPrintable(refusal));
        other.rollback();
        QCOMPARE(row(*data, QStringLiteral("select [5],[7],(select count(*) from data1) from data")),
                 (QStringList{QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("0")}));
        SaleActions::recordSale(*data, input);
        QCOMPARE(row(*data, QStringLiteral("select [5],[7],(select count(*) from data1) from data")),
                 (QStringList{QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("1")}));
    }

    // Another till's sale shows in this one's lists and footers without anything done here (a server
    // announces it; a file is looked at once a second).
    void otherTillsSaleShowsUnasked() {
        addExampleStock();
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& stock = shop->data().stockList();
        const QString stockBefore = stock.text("7");
        const quint64 loads = stock.loadCount();
        {
            const std::unique_ptr<DataModule> other = fixture->openData();
            SaleActions::recordSale(
                *other, paidSale(stock.keyAt(stock.currentRow()), QStringLiteral("15"), QStringLiteral("3")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(stock.text("7"), Texts::general(Texts::toNumber(stockBefore) - 3), 5000);
        QCOMPARE(stock.loadCount(), loads); // applied record by record, not loaded again
        // The grid shows it.
        ListGrid* grid = shop->mainForm().grid();
        int column = -1;
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].field == Schema::Stock::stockQuantity)
                column = c;
        QVERIFY(column >= 0);
        QCOMPARE(grid->model()->index(stock.currentRow(), column).data().toString(), stock.text("7"));
    }

    // Four running copies deleting the same sale at once: its goods go back to the stock once.
    void fourTillsDeleteOneSale() {
        fixture->exec(QStringLiteral("insert into data (a,c,[1],[2],[3],[5],[6],[7],[8],day1) values "
                                     "('衬衫','C1',8,10,80,3,36,7,56,'2024-01-05')"));
        fixture->exec(QStringLiteral("insert into data1 (a,c,[1],[2],[3],[4],a5,day1,day2,[9]) values "
                                     "('衬衫','C1',8,12,3,36,12,'2024-02-01','2024-01-05',1)"));
        constexpr int tills = 4;
        std::vector<pid_t> running;
        for (int t = 0; t < tills; ++t) {
            const pid_t child = fork();
            if (child == 0) {
                // Exit 0: gave the goods back; 2: found the sale gone; 1: anything else.
                try {
                    const std::unique_ptr<DataModule> data = fixture->openData();
                    const auto done = SaleActions::deleteSale(*data, 1, SaleActions::WithoutStockRecord::Keep);
                    _exit(done == SaleActions::SaleDeletion::GaveBack ? 0 : 1);
                } catch (const AppError& e) {
                    _exit(e.text().contains(QStringLiteral("已不存在")) ? 2 : 1);
                } catch (...) {
                    _exit(1);
                }
            }
            running.push_back(child);
        }
        std::vector<int> ends = exitCodesOf(running);
        std::sort(ends.begin(), ends.end());
        QCOMPARE(ends, (std::vector<int>{0, 2, 2, 2}));
        auto shop = fixture->start();
        QVERIFY(shop);
        QCOMPARE(row(shop->data(), QStringLiteral("select [5],[6],[7],[8] from data")),
                 (QStringList{"0", "0", "10", "80"}));
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"0"});
    }

    // ---- the sales detail window

    // At the window's start size the sale dates, the search dates and the footer totals show whole.
    void wholeDatesAndTotalsAtStartSize() {
        fixture->exec(QStringLiteral("insert into data1 (a,[2],[3],[4],a5,day1) values ('衬衫',99999.99,120,11999998.8,"
                                     "1234567.89,'2026-12-10')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ListGrid* grid = window.grid();
        QHeaderView* header = grid->view()->horizontalHeader();
        const QFontMetrics metrics = grid->view()->fontMetrics();
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].field == QLatin1String("day1"))
                QVERIFY(header->sectionSize(c) > metrics.horizontalAdvance(QStringLiteral("2026-12-10")));
        for (const char* name : {"DBDateTimeEditEh2", "DBDateTimeEditEh3"}) {
            auto* box = child<DateBox>(window, name);
            QVERIFY(box->width() > box->fontMetrics().horizontalAdvance(box->text()) + box->height());
        }
        QFont smallest = grid->view()->font();
        smallest.setPixelSize(9);
        for (int c = 0; c < grid->columns().size(); ++c)
            if (!grid->footerText(c).isEmpty() && grid->isColumnVisible(c))
                QVERIFY2(header->sectionSize(c) > QFontMetrics(smallest).horizontalAdvance(grid->footerText(c)),
                         qPrintable(grid->footerText(c)));
    }

    // Which stock record takes a deleted sale's goods back. Every stock record here shares the name 衬衫
    // or contains it, so a lookup by name alone, or by "contains", picks the wrong one.
    void deletingASaleGivesItBackToItsRecord_data() {
        QTest::addColumn<QString>("sale");      // how the sale is made: "panel" sells from record 2; else SQL values
        QTest::addColumn<QString>("before");    // what happens to the stock records before the deletion
        QTest::addColumn<QString>("corrected"); // rowkey of the record given back to, or "" for none
        QTest::addColumn<QString>("amount");    // its stock amount then: the 2 back at the sale's purchase price
        QTest::newRow("stored key") << "panel"
                                    << ""
                                    << "2"
                                    << "126";
        QTest::newRow("stored key, record renamed") << "panel"
                                                    << "update data set a='衬衣' where rowkey=2"
                                                    << "2"
                                                    << "126";
        QTest::newRow("stored key, record deleted") << "panel"
                                                    << "delete from data where rowkey=2"
                                                    << ""
                                                    << "";
        QTest::newRow("no key: texts with blanks, price decides") << "' 衬衫 ','XL',NULL,'上衣',30"
                                                                  << ""
                                                                  << "3"
                                                                  << "210";
        QTest::newRow("no key: same texts, other price: lowest key") << "'衬衫','XL','','上衣',99"
                                                                     << ""
                                                                     << "2"
                                                                     << "288";
        QTest::newRow("no key: contains is not equal") << "'衬','XL','','上衣',18"
                                                       << ""
                                                       << ""
                                                       << "";
        QTest::newRow("no key: renamed record not found") << "'衬衫','XL','','上衣',18"
                                                          << "update data set a='衬衣' where a like '%衬衫%'"
                                                          << ""
                                                          << "";
    }
    void deletingASaleGivesItBackToItsRecord() {
        QFETCH(QString, sale);
        QFETCH(QString, before);
        QFETCH(QString, corrected);
        QFETCH(QString, amount);
        // 1: 男衬衫 (contains the name); 2 and 3: two purchases of 衬衫 on one day from two suppliers at two
        // prices, 3 stored with blanks and an empty code as an imported sheet leaves them.
        const QString stock = QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[4],[5],[6],[7],[8],day1) values "
                                             "(?,'XL',?,'上衣',?,?,10,25,3,75,7,?,'2024-01-05')");
        fixture->exec(stock, {"男衬衫", "C1", "甲", 18, 126});
        fixture->exec(stock, {"衬衫", "", "甲", 18, 126});
        fixture->exec(stock, {" 衬衫", QVariant(), "乙", 30, 210});
        auto shop = fixture->start();
        QVERIFY(shop);
        if (sale == QLatin1String("panel")) {
            shop->data().stockList().setCurrentRow(1);
            SalePanel& panel = shop->salePanel();
            panel.openForSelected();
            child<QLineEdit>(panel, "Edit35")->setText(QStringLiteral("2"));
            fixture->dialogs().expectInformation(QStringLiteral("销售完成！"));
            child<QToolButton>(panel, "Image3")->click();
            VERIFY_DIALOGS(*fixture);
        } else {
            fixture->exec(QStringLiteral("insert into data1 (a,b,c,d,[1],[2],[3],[4],a5,day1,day2) values "
                                         "(%1,25,2,50,14,'2024-02-01','2024-01-05')")
                              .arg(sale));
            fixture->exec(QStringLiteral("update data set [5]=[5]+2,[6]=[6]+50,[7]=[7]-2,[8]=[8]-2*[1]"));
        }
        if (!before.isEmpty())
            fixture->exec(before);
        auto figures = [&] {
            Dataset& q = shop->data().command();
            RunSelect(q, QStringLiteral("select rowkey,[5],[6],[7],[8] from data order by rowkey"));
            QStringList out;
            for (int r = 0; r < q.rowCount(); ++r)
                out << QStringLiteral("%1:%2,%3,%4,%5")
                           .arg(q.textAt(r, 0), q.textAt(r, 1), q.textAt(r, 2), q.textAt(r, 3), q.textAt(r, 4));
            return out;
        };
        const QStringList untouched = figures();

        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        window.activateWindow();
        shop->data().salesList().last();
        child<QAction>(window, "N2")->trigger();
        SalesRecordPanel* panel = window.recordPanel();
        if (corrected.isEmpty()) {
            // Asked first; No keeps the sale.
            const QString question = QStringLiteral("没有找到这条销售记录所对应的入库记录（可能已被删除或修改），删除后"
                                                    "货品不会退回库存。确实要删除这条销售记录吗？");
            fixture->dialogs().expectConfirm(question, false);
            child<QPushButton>(*panel, "Button6")->click();
            VERIFY_DIALOGS(*fixture);
            QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
            fixture->dialogs().expectConfirm(question, true);
            fixture->dialogs().expectInformation(
                QStringLiteral("销售记录已删除。没有找到对应的入库记录，库存没有退回。"));
            child<QPushButton>(*panel, "Button6")->click();
            VERIFY_DIALOGS(*fixture);
            QCOMPARE(figures(), untouched);
        } else {
            fixture->dialogs().expectInformation(QStringLiteral("删除销售记录成功！"));
            child<QPushButton>(*panel, "Button6")->click();
            VERIFY_DIALOGS(*fixture);
            // That record has its 2 back; the others are as they were.
            QStringList expected = untouched;
            for (QString& entry : expected)
                if (entry.startsWith(corrected + QLatin1Char(':')))
                    entry = QStringLiteral("%1:3,75,7,%2").arg(corrected, amount);
            QCOMPARE(figures(), expected);
        }
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"0"});
        QCOMPARE(shop->data().salesList().rowCount(), 0);
        QVERIFY(!panel->isVisible());
    }

    // A sale that another till deleted meanwhile leaves the ledger with the message that says so; a stock
    // figure left empty stops the deletion, which then writes nothing.
    void deletionsThatCannotGoOn() {
        addExampleStock();
        fixture->exec(QStringLiteral("insert into data1 (a,b,c,d,[1],[2],[3],[4],day1,day2) values "
                                     "('衬衫','XL','C1','上衣',8.3,12.5,1,12.5,'2024-02-01','2024-01-05')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        child<QAction>(window, "N2")->trigger();
        fixture->exec(QStringLiteral("update data set [6]=null"));
        fixture->dialogs().expectError(QStringLiteral("的销售金额是空的，货品无法退回库存。请先在“修 改(退货)”中填好"));
        child<QPushButton>(*window.recordPanel(), "Button6")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
        fixture->exec(QStringLiteral("delete from data1"));
        fixture->dialogs().expectWarning(QStringLiteral("这条销售记录已不存在（可能已被另一台收银机删除）。"));
        child<QPushButton>(*window.recordPanel(), "Button6")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(shop->data().salesList().rowCount(), 0);
        QVERIFY(!window.recordPanel()->isVisible());
        // Two sales without a stock record; the one chosen is deleted by another till while the question is
        // open, and the list shows the other in its place: nothing else is deleted.
        for (const char* name : {"长裙", "风衣"})
            fixture->exec(QStringLiteral("insert into data1 (a,[1],[2],[3],[4],day1,day2) values "
                                         "(?,8,12,1,12,'2024-02-01','2023-01-01')"),
                          {QString::fromUtf8(name)});
        shop->data().catchUp();
        Dataset& sales = shop->data().salesList();
        QCOMPARE(sales.rowCount(), 2);
        sales.setCurrentRow(0);
        const QString chosen = sales.text(QStringLiteral("a"));
        child<QAction>(window, "N2")->trigger();
        fixture->dialogs().expectConfirm(
            QStringLiteral("没有找到这条销售记录所对应的入库记录（可能已被删除或修改），删除后货品不会退回库存。确实要"
                           "删除这条销售记录吗？"),
            true, [&] {
                fixture->exec(QStringLiteral("delete from data1 where a=?"), {chosen});
                shop->data().catchUp();
                QCOMPARE(sales.rowCount(), 1);
            });
        fixture->dialogs().expectWarning(QStringLiteral("这条销售记录已不存在（可能已被另一台收银机删除）。"));
        child<QPushButton>(*window.recordPanel(), "Button6")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1")), QStringList{"1"});
        QVERIFY(!window.recordPanel()->isVisible());
    }

    void salesSearchFindsWhatTheEngineFinds_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("nothing") << "name"
                                 << "";
        QTest::newRow("name key, either case") << "name"
                                               << "CS";
        QTest::newRow("underscore") << "code"
                                    << "K_";
        QTest::newRow("percent") << "customer"
                                 << "王%生";
        QTest::newRow("quote and bracket") << "customer"
                                           << "'[";
        QTest::newRow("category") << "category"
                                  << "裤";
        QTest::newRow("model") << "model"
                               << "x";
        QTest::newRow("customer number") << "number"
                                         << " 13_ ";
        QTest::newRow("customer number, none") << "number"
                                               << "";
        QTest::newRow("date range") << "dates"
                                    << "2026-03-15";
    }
    void salesSearchFindsWhatTheEngineFinds() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        const QString sql = QStringLiteral("insert into data1 (a,e,d,c,f,g,[3],day1,z) values (?,?,?,?,?,?,?,?,?)");
        fixture->exec(sql, {"衬衫", "cs", "上衣", "C1", "XL", "王先生", 1.0, "2026-03-15", "138000"});
        fixture->exec(sql, {"长裤", "ck", "裤装", "K1", "32", "李'[", 2.0, "2026-03-01", "13_9"});
        fixture->exec(sql, {"退货", "th", "裤装", "K2", QVariant(), QVariant(), 0.0, "2026-03-15", QVariant()});
        fixture->exec(sql, {"短裤", "dk", "裤装", "K_3", "", "王小生", -1.0, QVariant(), "2013"});
        fixture->exec(sql, {"衬衣", "cy", QVariant(), "C2", "M", "王生", 3.0, "2026-03-15", ""});
        auto shop = fixture->start();
        QVERIFY(shop);
        DataModule& data = shop->data();
        data.loadSales();
        SaleSearch search;
        if (box == QLatin1String("name"))
            search.nameKey = typed;
        else if (box == QLatin1String("code"))
            search.code = typed;
        else if (box == QLatin1String("customer"))
            search.customer = typed;
        else if (box == QLatin1String("category"))
            search.category = typed;
        else if (box == QLatin1String("model"))
            search.modelKey = typed;
        else {
            search.dateRange = true;
            search.from = search.to = QDate::fromString(typed, Qt::ISODate);
        }
        const quint64 loads = data.salesList().loadCount();
        const Search described =
            box == QLatin1String("number") ? SaleSearch::ofCustomerNumber(typed) : search.describe();
        if (box == QLatin1String("number"))
            data.loadSalesOfCustomerNumber(typed);
        else
            data.searchSales(search);
        QCOMPARE(data.salesList().loadCount(), loads); // filtered in memory
        Dataset engine(data.database(), QStringLiteral("engine"));
        engine.setSql(described.statement(), described.values());
        engine.open();
        QCOMPARE(columnText(data.salesList(), "ID"), columnText(engine, "ID"));
    }

    void listsAfterADeletionEqualAFullReload() {
        const QString sql = QStringLiteral("insert into data1 (a,d,g,[1],[3],[4],day1) values (?,?,?,6,1,10,?)");
        fixture->exec(sql, {"衬衫", "上衣", "王", "2024-01-01"});
        fixture->exec(sql, {"长裤", "裤装", "独一", "2024-01-01"});
        fixture->exec(sql, {"衬衫", "上衣", "王", "2024-02-01"});
        fixture->exec(
            QStringLiteral("insert into data (a,d,[1],[2],[5],[6],[7],[8]) values ('长裤','裤装',6,5,1,10,4,24)"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        Dataset& sales = shop->data().salesList();
        sales.setCurrentRow(1); // 长裤, the only sale of its category and customer
        const quint64 loads = sales.loadCount();
        const quint64 stockLoads = shop->data().stockList().loadCount();
        child<QAction>(window, "N2")->trigger();
        fixture->dialogs().expectInformation(QStringLiteral("删除销售记录成功！"));
        child<QPushButton>(*window.recordPanel(), "Button6")->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(sales.loadCount(), loads);
        Dataset fresh(shop->data().database(), QStringLiteral("fresh"));
        fresh.setSql(DataModule::salesStatement());
        fresh.open();
        QCOMPARE(columnText(sales, "ID"), columnText(fresh, "ID"));
        QCOMPARE(sales.currentRow(), 1);
        // 长裤's stock record took its goods back, in the loaded stock list too.
        QCOMPARE(shop->data().stockList().loadCount(), stockLoads);
        QCOMPARE(columnText(shop->data().stockList(), "7"), QStringLiteral("5"));
        QCOMPARE(*shop->data().valueList("data1", "d"), (QStringList{"上衣"}));
        QCOMPARE(child<QComboBox>(window, "ComboBox4")->count(), 1);
        QCOMPARE(shop->salePanel().customerBox()->itemText(0), QStringLiteral("王"));
        QCOMPARE(shop->salePanel().customerBox()->count(), 1);
    }

    void modifyingASale() {
        fixture->exec(QStringLiteral("insert into data1 (a,[3],[4],[6],day1,g) values "
                                     "('衬衫',1,50,20,'2024-02-01','王')"));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        child<QAction>(window, "N7")->trigger();
        SalesRecordPanel* panel = window.recordPanel();
        QCOMPARE(child<QLineEdit>(*panel, "Edit8")->text(), QStringLiteral("20"));
        child<QLineEdit>(*panel, "Edit8")->setText(QStringLiteral("0"));
        child<QLineEdit>(*panel, "Edit9")->setText(QStringLiteral(" 王先生 "));
        child<QPushButton>(*panel, "Button12")->click();
        QVERIFY(panel->isVisible()); // no message, the panel stays
        QCOMPARE(row(shop->data(), QStringLiteral("select [6],g from data1")), (QStringList{"0", "王先生"}));
        QCOMPARE(shop->data().salesList().text("g"), QStringLiteral("王先生")); // in place
        QCOMPARE(window.grid()->footerText(8), QStringLiteral("0"));            // the arrears' total with it
        QCOMPARE(footersThatDiffer(*window.grid()), QStringList());
        // Arrears that are no number: the conversion error, nothing written.
        child<QLineEdit>(*panel, "Edit8")->setText(QStringLiteral("1.2.3"));
        fixture->dialogs().expectError(QStringLiteral("“1.2.3”不是有效的数字"));
        child<QPushButton>(*panel, "Button12")->click();
        QCOMPARE(row(shop->data(), QStringLiteral("select [6] from data1")), QStringList{"0"});
    }

    // A corrected sale stays where the user is looking, in a searched and sorted ledger, until the next
    // search; a correction of a sale another till deleted says so, writes nothing and drops the row.
    void correctedSaleStaysInPlace() {
        const QString sql = QStringLiteral("insert into data1 (a,[3],[4],[6],day1,g) values (?,1,50,?,?,?)");
        fixture->exec(sql, {"衬衫", 5.0, "2024-02-01", "王一"});
        fixture->exec(sql, {"长裤", 9.0, "2024-02-02", "王二"});
        fixture->exec(sql, {"短裤", 1.0, "2024-02-03", "李"});
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        Dataset& sales = shop->data().salesList();
        child<QLineEdit>(window, "Edit14")->setText(QStringLiteral("王"));
        sales.sort(QStringLiteral("6 DESC"));
        QCOMPARE(columnText(sales, "g"), QStringLiteral("王二,王一"));
        sales.setCurrentRow(0);
        child<QAction>(window, "N7")->trigger();
        SalesRecordPanel* panel = window.recordPanel();
        child<QLineEdit>(*panel, "Edit8")->setText(QStringLiteral("0"));
        child<QLineEdit>(*panel, "Edit9")->setText(QStringLiteral("赵"));
        child<QPushButton>(*panel, "Button12")->click();
        QCOMPARE(row(shop->data(), QStringLiteral("select g,[6] from data1 where a='长裤'")), (QStringList{"赵", "0"}));
        // Neither the search nor the sort moves it now.
        QCOMPARE(columnText(sales, "g"), QStringLiteral("赵,王一"));
        QCOMPARE(sales.currentRow(), 0);
        // Another till's sale comes in meanwhile: the corrected row still stays.
        fixture->exec(sql, {"外套", 20.0, "2024-02-04", "王三"});
        shop->data().catchUp();
        QCOMPARE(columnText(sales, "g"), QStringLiteral("赵,王三,王一"));
        // The next search shows what it finds.
        child<QLineEdit>(window, "Edit14")->clear();
        child<QLineEdit>(window, "Edit14")->setText(QStringLiteral("王"));
        QCOMPARE(columnText(sales, "g").split(QLatin1Char(',')).size(), 2);
        QVERIFY(!columnText(sales, "g").contains(QStringLiteral("赵")));

        // Deleted by another till before the correction is saved.
        child<QLineEdit>(window, "Edit14")->clear();
        sales.setCurrentRow(0);
        const QString deleted = sales.text("a");
        child<QAction>(window, "N7")->trigger();
        fixture->exec(QStringLiteral("delete from data1 where a=?"), {deleted});
        child<QLineEdit>(*panel, "Edit9")->setText(QStringLiteral("钱"));
        fixture->dialogs().expectWarning(
            QStringLiteral("这条销售记录已不存在（可能已被另一台收银机删除），修改没有保存。"));
        child<QPushButton>(*panel, "Button12")->click();
        VERIFY_DIALOGS(*fixture);
        QVERIFY(!columnText(sales, "a").contains(deleted));
        QVERIFY(!panel->isVisible());
        QCOMPARE(row(shop->data(), QStringLiteral("select count(*) from data1 where g='钱'")), QStringList{"0"});
    }

    void searchAndCustomerNumberFilter() {
        const QString sql = QStringLiteral("insert into data1 (a,e,d,c,f,g,z,[3],day1) values (?,?,?,?,?,?,?,?,?)");
        fixture->exec(sql, {"衬衫", "cs", "上衣", "C1", "XL", "王", "2026315001", 1.0, "2026-03-01"});
        fixture->exec(sql, {"长裤", "ck", "裤装", "K1", "32", "李'[", "2026315002", 2.0, "2026-03-15"});
        fixture->exec(sql, {"退货", "th", "裤装", "K2", "M", "王", QVariant(), 0.0, "2026-03-15"});
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show();
        Dataset& sales = shop->data().salesList();
        QCOMPARE(columnText(sales, "a"), QStringLiteral("衬衫,长裤,退货"));
        QCOMPARE(sales.currentRow(), 2);
        QTest::keyClicks(child<QLineEdit>(window, "Edit23"), QStringLiteral("C"));
        QCOMPARE(columnText(sales, "a"), QStringLiteral("衬衫,长裤"));
        child<QLineEdit>(window, "Edit23")->clear();
        child<QLineEdit>(window, "Edit14")->setText(QStringLiteral("'["));
        QCOMPARE(columnText(sales, "a"), QStringLiteral("长裤"));
        child<QLineEdit>(window, "Edit14")->clear();
        QCOMPARE(columnText(sales, "a"), QStringLiteral("衬衫,长裤")); // quantity above 0 only
        child<QCheckBox>(window, "CheckBox6")->setChecked(true);
        child<QPushButton>(window, "Button4")->click(); // today is 2026-03-15 in both boxes
        QCOMPARE(columnText(sales, "a"), QStringLiteral("长裤"));
        // The customer-number filter: trimmed, contains, no quantity condition, null numbers left out.
        child<QLineEdit>(window, "Edit2")->setText(QStringLiteral(" 001 "));
        QCOMPARE(columnText(sales, "a"), QStringLiteral("衬衫"));
        child<QLineEdit>(window, "Edit2")->clear();
        QCOMPARE(columnText(sales, "a"), QStringLiteral("衬衫,长裤"));
    }

    void columnToggles() {
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        ListGrid* grid = window.grid();
        QVERIFY(!grid->isColumnVisible(10));
        auto* allCustomer = child<QAction>(window, "N6");
        allCustomer->trigger();
        for (int c : {11, 12, 13, 14})
            QVERIFY(!grid->isColumnVisible(c));
        QVERIFY(!child<QAction>(window, "N9")->isChecked());
        QCOMPARE(fixture->settings()->raw(QStringLiteral("xiaoshouyin5")), std::optional<QString>("yes"));
        child<QAction>(window, "N3")->trigger(); // all shown again, the tick stays
        QVERIFY(grid->isColumnVisible(11));
        QVERIFY(allCustomer->isChecked());
        QVERIFY(!grid->isColumnVisible(10));
        allCustomer->trigger();
        QCOMPARE(fixture->settings()->raw(QStringLiteral("xiaoshouyin5")), std::optional<QString>("no"));
        child<QAction>(window, "N10")->trigger(); // ticked shows the customer number
        QVERIFY(grid->isColumnVisible(10));
        QCOMPARE(fixture->settings()->raw(QStringLiteral("xiaoshouyin6")), std::optional<QString>("yes"));

        // At the next start: xiaoshouyin5 "yes" then xiaoshouyin7 "no" leaves the customer name shown.
        fixture->settings()->write(QStringLiteral("xiaoshouyin5"), QStringLiteral("yes"));
        fixture->settings()->write(QStringLiteral("xiaoshouyin7"), QStringLiteral("no"));
        shop.reset();
        shop = fixture->start();
        grid = shop->salesDetail().grid();
        QVERIFY(grid->isColumnVisible(11));
        for (int c : {12, 13, 14})
            QVERIFY(!grid->isColumnVisible(c));
        QVERIFY(grid->isColumnVisible(10));
    }

    void chartsOfProfitAndAmount() {
        const QString sql = QStringLiteral("insert into data1 (a,[3],[4],a5,day1) values ('货',1,?,?,?)");
        fixture->exec(sql, {100.0, -20.0, "2024-02-29"}); // sold below the purchase price
        fixture->exec(sql, {50.0, 10.0, "2024-02-29"});
        fixture->exec(sql, {70.0, 30.0, "2024-02-03"});
        fixture->exec(sql, {10.0, 5.0, "2024-07-01"});
        fixture->exec(sql, {99.0, 99.0, "2013-05-05"});
        fixture->clock().set(QDateTime(QDate(2024, 2, 10), QTime(9, 0)));
        auto shop = fixture->start();
        QVERIFY(shop);
        SalesDetailWindow& window = shop->salesDetail();
        window.show(); // the boxes take this year and month, both profit charts run
        SalesCharts* charts = window.charts();
        QCOMPARE(child<QComboBox>(*charts, "ComboBox1")->currentText(), QStringLiteral("2024"));
        QCOMPARE(child<QComboBox>(*charts, "ComboBox2")->currentText(), QStringLiteral("2"));
        QCOMPARE(charts->monthlyChart()->points(), (QList<QPointF>{{2, 20}, {7, 5}}));
        QCOMPARE(charts->dailyChart()->points(), (QList<QPointF>{{3, 30}, {29, -10}}));
        QCOMPARE(charts->monthlyChart()->title(), QStringLiteral("月销售报表统计"));
        // The last slot's bar (December, the 31st) is drawn whole inside the plot.
        for (SalesBarChart* chart : {charts->monthlyChart(), charts->dailyChart()}) {
            auto* axis = qobject_cast<QCategoryAxis*>(chart->chart()->axes(Qt::Horizontal).first());
            QVERIFY(axis);
            const qreal lastSlot = axis->endValue(axis->categoriesLabels().last());
            QVERIFY2(axis->max() >= lastSlot + 0.15 / 2, qPrintable(QString::number(axis->max())));
        }
        child<QPushButton>(*charts, "Button14")->click(); // daily sales amount
        QCOMPARE(charts->dailyChart()->points(), (QList<QPointF>{{3, 70}, {29, 150}}));
        // A typed year the list does not offer.
        child<QComboBox>(*charts, "ComboBox1")->setEditText(QStringLiteral("2013"));
        child<QPushButton>(*charts, "Button13")->click();
        QCOMPARE(charts->monthlyChart()->points(), (QList<QPointF>{{5, 99}}));
        // Not a whole number: a clear message, the chart as it was.
        child<QComboBox>(*charts, "ComboBox1")->setEditText(QStringLiteral("二〇一三"));
        fixture->dialogs().expectError(QStringLiteral("年份必须是整数"));
        child<QPushButton>(*charts, "Button1")->click();
        QCOMPARE(charts->monthlyChart()->points(), (QList<QPointF>{{5, 99}}));
    }

    void summaryGroupsByItem() {
        const QString sql = QStringLiteral("insert into data (a,b,c,d,g,[2],[3],[5],[6],[7],[8],day1) values "
                                           "(?,?,?,?,?,?,?,?,?,?,?,?)");
        fixture->exec(sql, {"衬衫", "XL", "C1", "上衣", "甲", 10.0, 100.0, 2.0, 30.0, 8.0, 80.0, "2024-01-01"});
        fixture->exec(sql, {"衬衫", "XL", "C1", "上衣", "乙", 5.0, 60.0, 1.0, 15.0, 4.0, 48.0, "2024-02-01"});
        fixture->exec(sql, {"衬衫", "L", "C1", "上衣", "甲", 1.0, 10.0, 0.0, 0.0, 1.0, 10.0, "2024-01-01"});
        auto shop = fixture->start();
        QVERIFY(shop);
        SummaryWindow& summary = shop->summary();
        child<QAction>(shop->mainForm(), "N11")->trigger();
        QVERIFY(summary.isVisible());
        Dataset& rows = shop->data().summary();
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(columnText(rows, "进货数量"), QStringLiteral("1,15"));
        QCOMPARE(columnText(rows, "库存金额"), QStringLiteral("10,128"));
        QCOMPARE(summary.grid()->footerText(9), QStringLiteral("138"));
        QCOMPARE(rows.currentRow(), 1);
        summary.close();
        // Hidden with its rows kept: it opens again without reading the file.
        QVERIFY(rows.isOpen());
        const quint64 loads = rows.loadCount();
        child<QAction>(shop->mainForm(), "N11")->trigger();
        QCOMPARE(rows.loadCount(), loads);
        QCOMPARE(columnText(rows, "进货数量"), QStringLiteral("1,15"));
    }

    // ---- lists kept up to date record by record
private:
    // Items that share a name and a model (and some a code), ties of a day, a record without a day,
    // one without stock; sales with customers, customer numbers and ties.
    void addFreshnessShop() {
        const QString stock = QStringLiteral("insert into data (a,b,c,d,e,f,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) "
                                             "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        fixture->exec(stock,
                      {"衬衫", "XL", "C1", "上衣", "cs", "XL", "华达", 8, 10, 80, 12, 0, 0, 10, 80, "2024-01-01"});
        fixture->exec(stock,
                      {"衬衫", "XL", "C2", "上衣", "cs", "XL", "华达", 9, 5, 45, 13, 1, 13, 4, 36, "2024-01-01"});
        fixture->exec(stock,
                      {"衬衫", "XL", "C1", "外套", "cs", "XL", "鸿运", 20, 2, 40, 30, 0, 0, 2, 40, "2024-01-02"});
        fixture->exec(stock,
                      {"长裤", QVariant(), "K1", "裤装", "ck", "", QVariant(), 6, 3, 18, 9, 3, 27, 0, 0, QVariant()});
        fixture->exec(stock, {"衬衫", "XL", "C1", "上衣", "cs", "XL", "华达", 8, 3, 24, 12, 0, 0, 3, 24, "2024-01-03"});
        const QString sale = QStringLiteral("insert into data1 (a,b,c,d,e,f,g,z,[1],[2],[3],[4],a5,[6],day1,day2,[9]) "
                                            "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        fixture->exec(sale, {"衬衫", "XL", "C2", "上衣", "cs", "XL", "王", "13800", 9, 13, 1, 13, 4, 0, "2024-02-01",
                             "2024-01-01", 2});
        fixture->exec(sale, {"长裤", QVariant(), "K1", "裤装", "ck", "", "李", "13911", 6, 9, 3, 27, 9, 5, "2024-02-01",
                             QVariant(), 4});
        fixture->exec(sale, {"衬衫", "XL", "C1", "上衣", "cs", "XL", QVariant(), QVariant(), 8, 12, 0, 0, 0, 0,
                             "2024-01-15", "2024-01-01", QVariant()});
    }

    // What a user sees of a list: every shown cell, the current row and every number column's total.
    static QStringList seen(const Dataset& ds) {
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < ds.fieldCount(); ++f)
                cells << ds.textAt(r, f);
            out << cells.join(QLatin1Char('|'));
        }
        out << QStringLiteral("current %1").arg(ds.currentRow());
        for (int f = 0; f < ds.fieldCount(); ++f)
            if (ds.fieldType(f) == FieldType::Number)
                out << QStringLiteral("sum %1 %2").arg(ds.fieldName(f), Texts::general(ds.sum(f)));
        return out;
    }

    struct Views {
        ZeroStock mode = ZeroStock::Shown;
        bool stockSearch = false;
        QString stockSort, salesSort;
        int salesView = 0; // all, a search, the customer-number filter
    };

    static void showViews(DataModule& data, const Views& v) {
        if (v.stockSearch) {
            StockSearch s;
            s.nameKey = QStringLiteral("c");
            data.searchStock(v.mode, s);
        } else {
            data.showAllStock(v.mode);
        }
        if (!v.stockSort.isEmpty())
            data.stockList().sort(v.stockSort);
        if (v.salesView == 1) {
            SaleSearch s;
            s.nameKey = QStringLiteral("c");
            data.searchSales(s);
        } else if (v.salesView == 2) {
            data.loadSalesOfCustomerNumber(QStringLiteral("1"));
        } else {
            data.showAllSales();
        }
        if (!v.salesSort.isEmpty())
            data.salesList().sort(v.salesSort);
        data.showSummary();
    }

    // Where a full reload puts the current row: on the record that was current, or at its position.
    static void placeCurrent(Dataset& ds, qint64 key, int position) {
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.keyAt(r) == key) {
                ds.setCurrentRow(r);
                return;
            }
        ds.setCurrentRow(position);
    }

    // What a till shows in its all-records views equals what a new till loads: rows, order, current row,
    // totals, the summary and the name and customer value lists.
    void expectWhatANewTillLoads(DataModule& data) {
        const std::unique_ptr<DataModule> freshModule = fixture->openData();
        DataModule& fresh = *freshModule;
        showViews(fresh, {});
        placeCurrent(fresh.stockList(), data.stockList().keyAt(data.stockList().currentRow()),
                     data.stockList().currentRow());
        placeCurrent(fresh.salesList(), data.salesList().keyAt(data.salesList().currentRow()),
                     data.salesList().currentRow());
        QCOMPARE(seen(data.stockList()), seen(fresh.stockList()));
        QCOMPARE(seen(data.salesList()), seen(fresh.salesList()));
        QCOMPARE(seen(data.summary()), seen(fresh.summary()));
        for (const char* list : {"data.a", "data1.g"}) {
            const QString table = QString::fromLatin1(list).section(QLatin1Char('.'), 0, 0);
            const QString column = QString::fromLatin1(list).section(QLatin1Char('.'), 1);
            QCOMPARE(*data.valueList(table, column), *fresh.valueList(table, column));
        }
    }

private slots:
    void listsFollowEveryWrite_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("views");
        const char* writes[] = {
            "own stock-in",    "own stock change",  "own stock deletion",  "own sale",           "own sale deletion",
            "own sale change", "own login",         "other stock-in",      "other stock change", "other stock deletion",
            "other sale",      "other sale change", "other sale deletion", "other login",        "other several",
            "other stock key", "other sale key"};
        int i = 0;
        for (const char* w : writes)
            QTest::newRow(w) << QString::fromLatin1(w) << i++ % 4;
    }

    void listsFollowEveryWrite() {
        QFETCH(QString, write);
        QFETCH(int, views);
        addFreshnessShop();
        const Views v[] = {{},
                           {ZeroStock::Hidden, false, QStringLiteral("a DESC"), QStringLiteral("g"), 1},
                           {ZeroStock::Shown, true, QStringLiteral("d"), QString(), 2},
                           {ZeroStock::Hidden, true, QString(), QStringLiteral("3 DESC"), 0}};
        const Views& view = v[views];
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        showViews(data, view);
        // Every value list the windows use.
        const std::pair<const char*, const char*> lists[] = {
            {"data", "a"}, {"data", "b"}, {"data", "c"}, {"data", "d"}, {"data", "g"}, {"data1", "d"}, {"data1", "g"}};
        for (const auto& [table, column] : lists)
            data.valueList(QLatin1String(table), QLatin1String(column));
        Dataset& stock = data.stockList();
        Dataset& sales = data.salesList();
        // Views on the lists check that every row change they are told of is consistent.
        QVector<GridColumn> columns;
        for (const char* field : {"a", "d", "7", "3"}) {
            GridColumn c;
            c.field = QLatin1String(field);
            c.title = c.field;
            columns << c;
        }
        ListGridModel stockModel, salesModel, summaryModel;
        for (auto [model, ds] : {std::pair{&stockModel, &stock}, std::pair{&salesModel, &sales},
                                 std::pair{&summaryModel, &data.summary()}}) {
            model->setColumns(columns);
            model->setDataset(ds);
        }
        QAbstractItemModelTester stockTester(&stockModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester salesTester(&salesModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester summaryTester(&summaryModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        stock.setCurrentRow(1);
        sales.setCurrentRow(sales.rowCount() - 1);
        const qint64 stockKey = stock.keyAt(stock.currentRow());
        const qint64 saleKey = sales.keyAt(sales.currentRow());
        const int stockRow = stock.currentRow(), saleRow = sales.currentRow();
        const quint64 stockLoads = stock.loadCount(), salesLoads = sales.loadCount();
        const quint64 summaryLoads = data.summary().loadCount();

        Database other;
        fixture->openDatabase(other);
        auto otherRuns = [&other](const QString& sql, const QVariantList& values = {}) { other.execute(sql, values); };
        StockEntry entry{"衬衫", "XL", "C1", "上衣", "华达", "新", "8", "4", "12", "2024-01-01"};
        if (write == QLatin1String("own stock-in")) {
            StockActions::addStock(data, entry);
        } else if (write == QLatin1String("own stock change")) {
            // The record moves to another item and another day.
            entry.category = QStringLiteral("外套");
            entry.day = QStringLiteral("2023-12-31");
            StockActions::changeStock(data, stockKey, StockEntry{}, entry, true);
        } else if (write == QLatin1String("own stock deletion")) {
            StockActions::deleteStock(data, data.stockList().keyAt(data.stockList().currentRow()));
        } else if (write == QLatin1String("own sale")) {
            SaleActions::recordSale(data, {1, "15", "2", "0", "2024-01-01", "13999", "赵", "", "", "", ""});
        } else if (write == QLatin1String("own sale deletion")) {
            QCOMPARE(SaleActions::deleteSale(data, 2, SaleActions::WithoutStockRecord::Keep),
                     SaleActions::SaleDeletion::GaveBack);
        } else if (write == QLatin1String("own sale change")) {
            SaleActions::modifySale(data, 1, {}, {"3", "13800", "孙", "", "", ""}, true);
        } else if (write == QLatin1String("own login")) {
            UserActions::logLogin(data, Schema::superAdministrator, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        } else if (write == QLatin1String("other stock-in")) {
            otherRuns(QStringLiteral(
                "insert into data (a,b,c,d,[2],[7],day1) values ('衬衫','XL','C3','上衣',1,1,'2024-01-01')"));
        } else if (write == QLatin1String("other stock change")) {
            otherRuns(QStringLiteral("update data set d='裤装', [7]=0, g='新' where rowkey=?"), {stockKey});
        } else if (write == QLatin1String("other stock deletion")) {
            otherRuns(QStringLiteral("delete from data where rowkey=?"), {stockKey});
        } else if (write == QLatin1String("other sale")) {
            otherRuns(QStringLiteral(
                "insert into data1 (a,d,g,z,[3],[4],day1) values ('衬衫','外套','周','1',1,30,'2024-02-01')"));
        } else if (write == QLatin1String("other sale change")) {
            otherRuns(QStringLiteral("update data1 set g='钱', day1='2023-01-01' where ID=?"), {saleKey});
        } else if (write == QLatin1String("other sale deletion")) {
            otherRuns(QStringLiteral("delete from data1 where ID=?"), {saleKey});
        } else if (write == QLatin1String("other stock key")) {
            // A tool renumbers a record (not the current one): the old key is gone, the new one is there.
            otherRuns(QStringLiteral("update data set rowkey=9000 where rowkey=?"), {stock.keyAt(0)});
        } else if (write == QLatin1String("other sale key")) {
            otherRuns(QStringLiteral("update data1 set ID=9000 where ID=?"), {sales.keyAt(0)});
        } else if (write == QLatin1String("other login")) {
            otherRuns(QStringLiteral("insert into rz (username, btime) values ('超级管理员', '2024-03-01 09:00:00')"));
        } else {
            Transaction tx(other);
            otherRuns(QStringLiteral("update data set a='衬衣' where rowkey=1"));
            otherRuns(QStringLiteral("delete from data where rowkey=3"));
            otherRuns(
                QStringLiteral("insert into data (a,b,c,d,[2],[7],day1) values ('衬衫','XL','C1','上衣',2,2,NULL)"));
            otherRuns(QStringLiteral("update data1 set d=NULL where ID=3"));
            otherRuns(QStringLiteral("delete from data1 where ID=2"));
            tx.commit();
        }
        // What the user does next: any list shown again (a search key, the all-records button).
        data.catchUp();

        QCOMPARE(stockModel.rowCount(), stock.rowCount());
        QCOMPARE(salesModel.rowCount(), sales.rowCount());
        // Not one list was read again whole.
        QCOMPARE(stock.loadCount(), stockLoads);
        QCOMPARE(sales.loadCount(), salesLoads);
        QCOMPARE(data.summary().loadCount(), summaryLoads);
        QCOMPARE(data.catchUpCounts().forgotten, quint64(0));

        const std::unique_ptr<DataModule> freshModule = fixture->openData();
        DataModule& fresh = *freshModule;
        showViews(fresh, view);
        placeCurrent(fresh.stockList(), stockKey, stockRow);
        placeCurrent(fresh.salesList(), saleKey, saleRow);
        QCOMPARE(seen(stock), seen(fresh.stockList()));
        QCOMPARE(seen(sales), seen(fresh.salesList()));
        QCOMPARE(seen(data.summary()), seen(fresh.summary()));
        for (const auto& [table, column] : lists) {
            Dataset values(fresh.database(), QStringLiteral("values"));
            OpenDistinctValues(values, QLatin1String(column), QLatin1String(table));
            QStringList expected;
            for (int r = 0; r < values.rowCount(); ++r)
                expected << values.textAt(r, 0);
            QCOMPARE(*data.valueList(QLatin1String(table), QLatin1String(column)), expected);
        }
    }

    // Transactions of other tills that commit in another order than they began: each till's lists end as a
    // full load, whatever the order, and a list that must be read again is shown again. On the file one
    // writer holds the file at a time, so the same writes commit one after the other there.
    void commitsInAnyOrder_data() {
        QTest::addColumn<QStringList>("onServer");
        QTest::addColumn<QStringList>("onFile");
        // Steps: "<till> <what>"; tills b, c and d write, a is the till whose lists are checked ("a look"
        // brings them up to date as an announcement or the next show does).
        QTest::newRow("held change commits after a later sale")
            << QStringList{"b begin", "b rename 1", "a sell 2", "a look", "b commit", "a look"}
            << QStringList{"b begin", "b rename 1", "a look", "b commit", "a sell 2", "a look"};
        QTest::newRow("held change commits after another till's sale")
            << QStringList{"b begin", "b rename 1", "c sell 5", "a look", "b commit", "a look"}
            << QStringList{"b begin", "b rename 1", "b commit", "c sell 5", "a look"};
        QTest::newRow("three writers interleaved")
            << QStringList{"b begin",  "b rename 2", "c begin",  "c stock-in", "d begin",  "d delete sale 3",
                           "d commit", "a look",     "b commit", "a look",     "c commit", "a look"}
            << QStringList{"b begin",  "b rename 2", "b commit",        "a look",   "c begin", "c stock-in",
                           "c commit", "d begin",    "d delete sale 3", "d commit", "a look"};
        QTest::newRow("a restore in between")
            << QStringList{"b begin", "b rename 1", "c restore", "a look", "b commit", "a look"}
            << QStringList{"b begin", "b rename 1", "b commit", "c restore", "a look"};
    }

    void commitsInAnyOrder() {
        QFETCH(QStringList, onServer);
        QFETCH(QStringList, onFile);
        addFreshnessShop();
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        showViews(data, {});
        Database tills[3];
        for (Database& till : tills)
            fixture->openDatabase(till);
        bool restored = false;
        for (const QString& step : fixture->onServer() ? onServer : onFile) {
            const QString who = step.section(QLatin1Char(' '), 0, 0);
            const QString what = step.section(QLatin1Char(' '), 1);
            if (who == QLatin1String("a")) {
                if (what == QLatin1String("look"))
                    data.catchUp();
                else // "sell <stock key>": the till's own sale
                    SaleActions::recordSale(data, {what.section(QLatin1Char(' '), 1).toLongLong(), "15", "1", "0",
                                                   "2024-03-01", "1", "赵", "", "", "", ""});
                continue;
            }
            Database& till = tills[who[0].unicode() - 'b'];
            const QString arg = what.section(QLatin1Char(' '), -1);
            if (what == QLatin1String("begin"))
                till.begin(Database::Begin::Writing);
            else if (what == QLatin1String("commit"))
                till.commit();
            else if (what.startsWith(QLatin1String("rename")))
                till.execute(QStringLiteral("update data set a='改名', [1]=7 where rowkey=?"), {arg.toLongLong()});
            else if (what.startsWith(QLatin1String("sell")))
                till.execute(QStringLiteral("insert into data1 (a,b,c,d,g,[3],[4],day1,[9]) values "
                                            "('衬衫','XL','C1','上衣','周',1,12,'2024-03-02',?)"),
                             {arg.toLongLong()});
            else if (what == QLatin1String("stock-in"))
                till.execute(QStringLiteral("insert into data (a,b,c,d,[2],[7],day1) values "
                                            "('衬衫','XL','C1','上衣',4,4,'2024-01-01')"));
            else if (what.startsWith(QLatin1String("delete sale")))
                till.execute(QStringLiteral("delete from data1 where ID=?"), {arg.toLongLong()});
            else if (what == QLatin1String("restore")) {
                Schema::renewFeedEpoch(till);
                restored = true;
            } else
                QFAIL(qPrintable(step));
        }
        if (!restored)
            QCOMPARE(data.catchUpCounts().forgotten, quint64(0));
        // Nothing shown again by hand: what the till shows after its last look is what a new till loads.
        expectWhatANewTillLoads(data);
    }

    // The sale records are read apart, in a snapshot taken before this till sells and other tills write:
    // once taken over, the lists, footers and value lists are what a new till loads.
    void salesReadApartMeetWritesMadeMeanwhile() {
        addFreshnessShop();
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        QSemaphore snapshotTaken, writesDone;
        data.setApartLoadHook([&] {
            snapshotTaken.release();
            writesDone.acquire();
        });
        data.preloadLists();
        QVERIFY(snapshotTaken.tryAcquire(1, 10000));
        SaleActions::recordSale(data, {1, "15", "2", "0", "2024-03-01", "1", "新客户", "", "", "", ""});
        Database other;
        fixture->openDatabase(other);
        other.execute(QStringLiteral("delete from data1 where ID=3"));
        other.execute(QStringLiteral("update data1 set g='改名' where ID=1"));
        QVERIFY(!data.salesLoaded());
        writesDone.release();
        QTRY_VERIFY_WITH_TIMEOUT(!data.isPreloading(), 10000);
        QVERIFY(data.salesLoaded());
        showViews(data, {});
        expectWhatANewTillLoads(data);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(data.valueList(QStringLiteral("data1"), QStringLiteral("g"))->contains(QStringLiteral("新客户")));
    }

    // The value lists are counted and sorted on threads of their own after the loads: this till sells and
    // another till writes while they count, and once taken over they are what a new till loads.
    void valueListsCountedApartMeetWritesMadeMeanwhile() {
        addFreshnessShop();
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        QSemaphore counting, writesDone;
        std::atomic<bool> held{false};
        data.setValueListHook([&] {
            if (held.exchange(true))
                return;
            counting.release();
            writesDone.acquire();
        });
        // Whatever fails below, the thread held goes on before the module (which waits for it) ends.
        const std::unique_ptr<QSemaphore, void (*)(QSemaphore*)> letGo(&writesDone,
                                                                       [](QSemaphore* s) { s->release(); });
        data.preloadLists();
        QTRY_VERIFY_WITH_TIMEOUT(counting.available() > 0, 10000);
        QVERIFY(data.isPreloading());
        SaleActions::recordSale(data, {1, "15", "2", "0", "2024-03-01", "1", "新客户", "", "", "", ""});
        Database other;
        fixture->openDatabase(other);
        other.execute(QStringLiteral("delete from data1 where ID=3"));
        other.execute(QStringLiteral("update data1 set g='改名', d='新类' where ID=1"));
        other.execute(QStringLiteral("update data set a='改过的名', c='C-9', g='新供货商' where rowkey=2"));
        data.catchUp();
        writesDone.release();
        QTRY_VERIFY_WITH_TIMEOUT(!data.isPreloading(), 10000);
        const std::unique_ptr<DataModule> freshModule = fixture->openData();
        for (const char* list : {"data.d", "data.a", "data.b", "data.c", "data.g", "data1.d", "data1.g"}) {
            const QString table = QString::fromLatin1(list).section(QLatin1Char('.'), 0, 0);
            const QString column = QString::fromLatin1(list).section(QLatin1Char('.'), 1);
            QCOMPARE(*data.valueList(table, column), *freshModule->valueList(table, column));
        }
        QVERIFY(data.valueList(QStringLiteral("data1"), QStringLiteral("g"))->contains(QStringLiteral("改名")));
        QVERIFY(data.valueList(QStringLiteral("data"), QStringLiteral("a"))->contains(QStringLiteral("改过的名")));
    }

    // The test shop's server, reached through `proxy`.
    ServerAddress throughProxy(const DropProxy& proxy) const {
        ServerAddress via = *fixture->serverAddress();
        via.port = proxy.port();
        return via;
    }

    // A connection to the server that breaks around a sale: the till says truthfully whether the sale was
    // saved (looking it up on a new connection when the break came after the commit was sent), and the
    // next sale goes through without a restart.
    void lostConnectionIsToldTruthfully_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<bool>("saved");
        QTest::newRow("broken before the commit")
            << int(DropProxy::Mode::DropBefore) << QByteArray("insert into") << false;
        QTest::newRow("broken as the commit goes") << int(DropProxy::Mode::DropBefore) << QByteArray("commit") << false;
        QTest::newRow("broken after the server committed")
            << int(DropProxy::Mode::DropAfter) << QByteArray("commit") << true;
        // The records read back after the commit: the sale stands, and the lists shown are read again once
        // the till has its new connection.
        QTest::newRow("broken as the lists read the sale back")
            << int(DropProxy::Mode::DropBefore) << QByteArray("select \"rowkey\",\"a\"") << true;
    }

    void lostConnectionIsToldTruthfully() {
        failOnException([&] {
            QFETCH(int, mode);
            QFETCH(QByteArray, marker);
            QFETCH(bool, saved);
            if (!fixture->onServer())
                QSKIP("a connection to a server");
            addFreshnessShop();
            DropProxy proxy(fixture->serverAddress()->host, fixture->serverAddress()->port);
            DataModule data(throughProxy(proxy));
            showViews(data, {});
            auto sales = [this] {
                Database db;
                fixture->openDatabase(db);
                Statement count = db.prepare(QStringLiteral("select count(*) from data1"));
                count.step();
                return count.integer(0);
            };
            const qint64 before = sales();
            proxy.setMode(DropProxy::Mode(mode), marker);
            QString error;
            try {
                SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-01", "", "周", "", "", "", ""});
            } catch (const AppError& e) {
                error = e.text();
            }
            QVERIFY(proxy.fired());
            QCOMPARE(sales(), before + (saved ? 1 : 0));
            if (saved)
                QCOMPARE(error, QString());
            else
                QVERIFY2(error.contains(QStringLiteral("没有保存")), qPrintable(error));
            // The next sale goes through once the till has its new connection; as the message says, the user
            // tries again a little later when it does not yet (a busy machine takes a while to reconnect).
            QString next = QStringLiteral("not tried");
            for (int attempt = 0; attempt < 50 && !next.isEmpty(); ++attempt) {
                try {
                    SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-02", "", "吴", "", "", "", ""});
                    next.clear();
                } catch (const AppError& e) {
                    next = e.text();
                    QTest::qWait(200);
                }
            }
            QVERIFY2(next.isEmpty(), qPrintable(next));
            QCOMPARE(sales(), before + (saved ? 2 : 1));
            data.catchUp();
            expectWhatANewTillLoads(data);
        });
    }

    // A sale on the server, with every list shown and followed, waits for the server four times: the stock
    // record read and locked, the write, the commit with the feed's news, and the changed records read
    // back. The lists then equal a new till's.
    void aServerSaleWaitsFourTimes() {
        failOnException([&] {
            if (!fixture->onServer())
                QSKIP("a connection to a server");
            addFreshnessShop();
            const std::unique_ptr<DataModule> dataModule = fixture->openData();
            DataModule& data = *dataModule;
            showViews(data, {});
            // A first sale settles what a connection asks once (the feed's presence, prepared shapes).
            SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-01", "", "周", "", "", "", ""});
            const qint64 before = data.database().roundTrips();
            SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-02", "", "吴", "", "", "", ""});
            QCOMPARE(data.database().roundTrips() - before, 4);
            expectWhatANewTillLoads(data);
        });
    }

    // A server that goes away: the till says so, tries again now and then (never in a busy loop), and once
    // the server is back it connects by itself, brings its lists up to date with what other tills did
    // meanwhile, and sells again.
    void tillReconnectsByItself() {
        failOnException([&] {
            if (!fixture->onServer())
                QSKIP("a connection to a server");
            addFreshnessShop();
            DropProxy proxy(fixture->serverAddress()->host, fixture->serverAddress()->port);
            DataModule data(throughProxy(proxy));
            showViews(data, {});
            QSignalSpy away(&data, &DataModule::serverAway);
            QSignalSpy back(&data, &DataModule::serverBack);
            proxy.setMode(DropProxy::Mode::Refuse);
            proxy.breakAll();
            const int asked = proxy.connections();
            const QString error = [&] {
                try {
                    SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-01", "", "周", "", "", "", ""});
                } catch (const AppError& e) {
                    return e.text();
                }
                return QString();
            }();
            QVERIFY2(error.contains(QStringLiteral("没有保存")), qPrintable(error));
            QTest::qWait(3000);
            QCOMPARE(away.count(), 1);
            QVERIFY(proxy.connections() - asked <= 5);
            // Another till sells meanwhile.
            fixture->exec(
                QStringLiteral("insert into data1 (a,d,g,[3],[4],day1) values ('衬衫','上衣','郑',1,12,'2024-03-03')"));
            proxy.setMode(DropProxy::Mode::Pass);
            QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 20000);
            QVERIFY(columnText(data.salesList(), QStringLiteral("g")).contains(QStringLiteral("郑")));
            SaleActions::recordSale(data, {1, "15", "1", "0", "2024-03-04", "", "吴", "", "", "", ""});
            QVERIFY(columnText(data.salesList(), QStringLiteral("g")).contains(QStringLiteral("吴")));
        });
    }

    // Deleting a sale another till deleted a moment ago: the user is told, nothing is written, and the
    // ledger no longer shows it.
    void deletingASaleDeletedElsewhere() {
        addFreshnessShop();
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        data.showAllSales();
        data.showAllStock(ZeroStock::Shown);
        const QString stockBefore = columnText(data.stockList(), QStringLiteral("7"));
        fixture->exec(QStringLiteral("delete from data1 where ID=2"));
        QVERIFY(columnText(data.salesList(), QStringLiteral("ID")).contains(QLatin1Char('2')));
        QVERIFY_THROWS_EXCEPTION(AppError, SaleActions::deleteSale(data, 2, SaleActions::WithoutStockRecord::Keep));
        QCOMPARE(columnText(data.salesList(), QStringLiteral("ID")), QStringLiteral("3,1"));
        QCOMPARE(columnText(data.stockList(), QStringLiteral("7")), stockBefore);
    }

    // A file written past the feed (a tool that dropped it, an older copy) is still noticed and read
    // again whole.
    void writesPastTheFeedReloadTheLists() {
        addFreshnessShop();
        const std::unique_ptr<DataModule> dataModule = fixture->openData();
        DataModule& data = *dataModule;
        data.showAllStock(ZeroStock::Shown);
        const quint64 loads = data.stockList().loadCount();
        Database other;
        fixture->openDatabase(other);
        // A file written by a program that knows no feed (on the server, the feed's triggers are part of
        // the tables every writer goes through).
        if (!fixture->onServer()) {
            other.execute(QStringLiteral("drop trigger changefeed_data_u"));
            other.execute(QStringLiteral("update data set a='无声' where rowkey=1"));
            data.showAllStock(ZeroStock::Shown);
            QVERIFY(data.stockList().loadCount() != loads);
            QVERIFY(columnText(data.stockList(), "a").contains(QStringLiteral("无声")));
        }
        // A restore gives the feed a new epoch: every copy reads again.
        const quint64 reloaded = data.stockList().loadCount();
        Schema::renewFeedEpoch(other);
        data.showAllStock(ZeroStock::Shown);
        QVERIFY(data.stockList().loadCount() != reloaded);
    }
};

PELLORA_TEST_ON_EACH_ENGINE(SalesTest, QApplication)
#include "test_sales.moc"
