// What every window uses: input checks, key rules, value lists, the list grid, guarded handlers and
// the open-or-activate rule. The grid is tried where the program shows it, on the main window.
#include "support/ShopTest.h"

#include "app/frame/MainForm.h"
#include "app/ui/ChineseTexts.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/KeyRules.h"
#include "app/ui/ListGrid.h"
#include "app/ui/OpenOrActivateWindow.h"
#include "app/ui/ScreenRoom.h"
#include "program/Shop.h"
#include "stock/StockActions.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

// Tests the shared window helpers: some on bare Qt widgets made in the test, the grid on the main
// window of a started shop. Qt Test runs the private slots as tests, and a slot ending in _data
// supplies the rows for the test of the same name. The fixture from ShopTest seeds records, starts
// the shop and holds the messages a test expects, so a message is registered before the call that
// shows it. Tests on lists seed their own records and compare whole lists or sums, so they need a
// database that starts with no stock records.
class UiTest : public ShopTest {
    Q_OBJECT

private slots:
    // A combo box holds exactly its value list after every refill, whether the list gained one value,
    // lost one, or changed more.
    void comboFollowsItsValueList() {
        QComboBox box;
        box.setEditable(true);
        // The order matters, since each list is filled over the one before. The steps cover an
        // insert in the middle, a removal, an insert at the front, a mixed change, emptying, a
        // first value, growth and a near reversal. A refill that only patches differences has to
        // get all of these right.
        const QList<QStringList> lists{{"a", "b", "c"},
                                       {"a", "b", "x", "c"},
                                       {"a", "b", "c"},
                                       {"a", "c"},
                                       {"z", "a", "c"},
                                       {"a", "y"},
                                       {},
                                       {"q"},
                                       {"p", "q", "r", "s"},
                                       {"o", "q", "r2", "s", "t"},
                                       {"t", "s", "o"}};
        for (const QStringList& values : lists) {
            // A fresh shared list is passed on every turn, so the helper can't rely on seeing the
            // same list object again.
            FillComboWithValues(&box, std::make_shared<const QStringList>(values));
            QStringList items;
            for (int i = 0; i < box.count(); ++i)
                items << box.itemText(i);
            QCOMPARE(items, values);
            QCOMPARE(box.currentText(), QString());
        }
    }

    // Only blanks and control characters count as empty. The U+3000 row rules out a check built on
    // QString::trimmed(), which strips that character as white space and would call the field
    // empty.
    void requiredChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("filled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("control characters") << "\t\r\n " << false;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("padded") << "  衬衫 " << true;
        QTest::newRow("ideographic space counts as text") << "\u3000" << true;
    }

    void requiredChecks() {
        QFETCH(QString, text);
        QFETCH(bool, filled);
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* edit = new QLineEdit(&window);
        auto* combo = new QComboBox(&window);
        combo->setEditable(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setText(text);
        combo->setEditText(text);
        const QString message = QStringLiteral("商品名称必须输入！");
        for (QWidget* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo)}) {
            // Focus is parked on a third field first. Otherwise focus left by the previous turn
            // could pass for the check having moved it.
            other->setFocus();
            if (!filled)
                fixture->dialogs().expectWarning(message);
            // Both checks get the same text and must agree. The message is expected only for
            // unfilled text, so the filled rows also require that no warning is registered for
            // them.
            const bool answer = control == edit ? CheckEditFilled(edit, message) : CheckComboFilled(combo, message);
            QCOMPARE(answer, filled);
            // An unfilled control must receive the focus and a filled one must not. An editable
            // combo box can hold it in its inner line edit, hence the test for an ancestor of the
            // focus widget.
            QCOMPARE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()), !filled);
        }
        QCOMPARE(edit->text(), text); // never trimmed
        QCOMPARE(combo->currentText(), text);
    }

    void keyFilters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reaches");
        // The enum travels through the data table as an int, which needs no metatype of its own,
        // and the test casts it back.
        const int numeric = int(KeyFilter::Numeric), password = int(KeyFilter::Password);
        QTest::newRow("numeric: digits and points") << numeric << "12.5"
                                                    << "12.5";
        QTest::newRow("numeric: two points stay") << numeric << "1.2.3"
                                                  << "1.2.3";
        QTest::newRow("numeric: signs, comma, letters dropped") << numeric << "-1+2,3a b"
                                                                << "123";
        QTest::newRow("numeric: Chinese dropped") << numeric << "５元"
                                                  << "";
        QTest::newRow("password: letters and digits") << password << "Abc123"
                                                      << "Abc123";
        QTest::newRow("password: blank, punctuation, Chinese dropped") << password << "a b_c!中d"
                                                                       << "abcd";
    }

    void keyFilters() {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, reaches);
        QLineEdit edit;
        // One edit goes through four ways of changing text: typed keys, a shortcut, a call from
        // the program and an input method commit. The steps depend on each other, because the text
        // left by one is the start of the next.
        attachKeyFilter(&edit, KeyFilter(filter));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        typeText(&edit, typed);
        QCOMPARE(edit.text(), reaches);
        // Backspace passes; Ctrl+V (a control character) does not.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        // With "12.5" the Backspace leaves "12.". Where nothing got through, size() - 1 is -1 and
        // left() returns the whole string, which is empty, so the same line serves that row too.
        QCOMPARE(edit.text(), reaches.left(reaches.size() - 1));
        // Both digits would pass either filter if typed. Unchanged text therefore shows that the
        // shortcut itself is stopped, not that the pasted characters were dropped.
        QGuiApplication::clipboard()->setText(QStringLiteral("99"));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.text(), reaches.left(reaches.size() - 1));
        // Text set by the program is not filtered.
        edit.setText(QStringLiteral("-5,x"));
        QCOMPARE(edit.text(), QStringLiteral("-5,x"));
        // What an input method commits is filtered the same way.
        edit.clear();
        // The commit arrives as an event of its own and not as key presses, so a filter that looks
        // at key events alone would miss it. Of "中7文b" the numeric filter keeps "7" and the
        // password filter keeps "7b".
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中7文b"));
        QApplication::sendEvent(&edit, &commit);
        QCOMPARE(edit.text(), filter == int(KeyFilter::Numeric) ? QStringLiteral("7") : QStringLiteral("7b"));
    }

    void enterMovesOn() {
        QWidget window;
        auto* price = new QLineEdit(&window);
        auto* quantity = new QLineEdit(&window);
        auto* customer = new QComboBox(&window);
        customer->setEditable(true);
        auto* confirm = new QPushButton(QStringLiteral("确定"), &window);
        int pressed = 0;
        connect(confirm, &QPushButton::clicked, [&] { ++pressed; });
        // Each rule names a control, its filter and the control that Enter leads to. The chain
        // runs from price to quantity to customer to the button, and the customer box takes
        // Chinese because its filter is None.
        applyKeyRules({{price, KeyFilter::Numeric, quantity},
                       {quantity, KeyFilter::Numeric, customer},
                       {customer, KeyFilter::None, confirm}});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        price->setFocus();
        typeText(price, QStringLiteral("9.5"));
        // Keys go to whatever holds the focus, not to a named control, because the editable combo
        // box may have it in its inner line edit. Return and the keypad's Enter are both tried.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(quantity->hasFocus());
        QCOMPARE(price->text(), QStringLiteral("9.5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QVERIFY(customer->hasFocus());
        typeText(QApplication::focusWidget(), QStringLiteral("王"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(confirm->hasFocus());
        QCOMPARE(customer->currentText(), QStringLiteral("王"));
        // Arriving on the button by Enter must not press it as well. One key press both moving and
        // clicking would confirm the form before the user meant to.
        QCOMPARE(pressed, 0);
        QTest::keyClick(confirm, Qt::Key_Return); // Enter on the button presses it
        QCOMPARE(pressed, 1);
    }

    void fillComboFromColumn() {
        auto shop = fixture->start();
        QVERIFY(shop);
        Dataset& command = shop->data().command();
        QComboBox combo;
        combo.setEditable(true);
        combo.addItem(QStringLiteral("旧值"));
        combo.setEditText(QStringLiteral("用户输入"));
        // The column has no values yet, so the fill has to clear both the old item and the text
        // the user typed.
        FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("data"), &combo);
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QString());

        fixture->addStock(QStringLiteral("甲"), 1, 1, QDate(2024, 1, 1));
        fixture->addStock(QStringLiteral("乙"), 1, 1, QDate(2024, 1, 2));
        // The d column is set by hand after adding. In the end 甲 has 裤装, 丙 and 丁 share 上衣, and 乙
        // is left null, so four records must give three distinct values.
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"裤装", "甲"});
        fixture->addStock(QStringLiteral("丙"), 1, 1, QDate(2024, 1, 3));
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"上衣", "丙"});
        fixture->addStock(QStringLiteral("丁"), 1, 1, QDate(2024, 1, 4));
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"上衣", "丁"});
        combo.setEditText(QStringLiteral("用户输入"));
        FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("data"), &combo);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        // Pinyin puts ku before shang. Plain code point order would put 上衣 first, so this list
        // also tells the two orders apart.
        QCOMPARE(items, (QStringList{"", "裤装", "上衣"})); // the nulls make one empty line; pinyin order
        QCOMPARE(combo.currentText(), QString());
        // The list does contain an empty line at index 0, yet the box must not select it. An index
        // of -1 means no choice, which the empty text alone would not show.
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(command.isOpen()); // the query stays on the value list
        QCOMPARE(command.rowCount(), 3);

        // The list and a column sorted by its title agree.
        Dataset& stock = shop->data().stockList();
        shop->data().loadStock(ZeroStock::Shown);
        stock.sort(QStringLiteral("d"));
        QStringList sorted;
        // Only neighbours are compared, which is enough to remove duplicates because the rows are
        // already sorted by this column.
        for (int r = 0; r < stock.rowCount(); ++r)
            if (sorted.isEmpty() || sorted.last() != stock.textAt(r, stock.fieldIndex("d")))
                sorted << stock.textAt(r, stock.fieldIndex("d"));
        QCOMPARE(sorted, items);

        // A failing fill leaves the box empty and reports the engine's text.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("nowhere"), &combo));
        // The box held three values before this call, so a count of 0 shows that the old list does
        // not survive a failed query.
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QString());
    }

    // ---- the list grid

    void gridTitleClicks() {
        fixture->addStock(QStringLiteral("甲"), 10, 2, QDate(2024, 1, 1));
        fixture->addStock(QStringLiteral("乙"), 30, 0, QDate(2024, 1, 2));
        fixture->addStock(QStringLiteral("丙"), 20, 7, QDate(2024, 1, 3));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().findChild<ListGrid*>(QStringLiteral("DBGridEh1"));
        QVERIFY(grid);
        Dataset& stock = shop->data().stockList();
        shop->data().loadStock(ZeroStock::Shown);
        // The tester watches the model through all the sorts below and turns a broken model rule,
        // such as a bad index or signal order, into a test failure.
        QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QList<SortMarker> seen;
        // The handler is given the marker as it stood before the click. Down means the rows are
        // descending, so the next sort is ascending; None and Up both lead to DESC. That makes the
        // clicks alternate, starting with descending.
        grid->setTitleHandler([&](int column, SortMarker before) {
            seen << before;
            stock.sort(grid->columns()[column].field + (before == SortMarker::Down ? "" : " DESC"));
        });
        // Reads the names through the grid's model and not from the dataset, so the grid must have
        // followed the sort.
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                out << grid->model()->index(r, 0).data().toString();
            return out.join(QLatin1Char(','));
        };
        const int quantity = 4; // 进货|数 量
        grid->clickTitle(quantity);
        QCOMPARE(seen.last(), SortMarker::None);
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        QCOMPARE(names(), QStringLiteral("乙,丙,甲")); // first click: descending
        grid->clickTitle(quantity);
        QCOMPARE(seen.last(), SortMarker::Down);
        QCOMPARE(grid->marker(quantity), SortMarker::Up);
        QCOMPARE(names(), QStringLiteral("甲,丙,乙"));
        grid->clickTitle(quantity);
        QCOMPARE(seen.last(), SortMarker::Up);
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        QCOMPARE(names(), QStringLiteral("乙,丙,甲"));
        // Another title: the first column's marker goes back to none.
        grid->clickTitle(10);
        // Only one column carries a marker at a time. Column 10 shows the third argument of
        // addStock, here 2, 0 and 7, so descending order gives 丙, 甲, 乙.
        QCOMPARE(grid->marker(quantity), SortMarker::None);
        QCOMPARE(grid->marker(10), SortMarker::Down);
        QCOMPARE(names(), QStringLiteral("丙,甲,乙"));
        // A click on the real header reaches the same handler.
        QHeaderView* header = grid->view()->horizontalHeader();
        // The point lies near the bottom of the header, inside the lower row of the two-level
        // titles. The quantity marker was reset to None by the click on column 10, so this click
        // sorts descending again.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(quantity) + 5, header->height() - 5));
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        // Three clicks on quantity, one on column 10 and one with the mouse make five. A real
        // click that reached the handler twice would show here.
        QCOMPARE(seen.size(), 5);

        // A handler that fails shows why, and the marker keeps showing the order the rows are in.
        grid->setTitleHandler([](int, SortMarker) { throw DbError(QStringLiteral("排序失败")); });
        // Registered before the click, because the message is shown while clickTitle runs.
        fixture->dialogs().expectError(QStringLiteral("排序失败"));
        grid->clickTitle(10);
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        QCOMPARE(grid->marker(10), SortMarker::None);
    }

    void gridFooterFollowsTheRows() {
        fixture->addStock(QStringLiteral("甲"), 10, 2, QDate(2024, 1, 1));
        fixture->addStock(QStringLiteral("乙"), 30.5, 0, QDate(2024, 1, 2));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        Dataset& stock = shop->data().stockList();
        QCOMPARE(grid->footerText(0), QStringLiteral("总计"));
        // With the dataset closed a summed column still shows a zero, while a column without a sum
        // stays blank.
        stock.close();
        QCOMPARE(grid->footerText(4), QStringLiteral("0")); // empty list
        QCOMPARE(grid->footerText(1), QString());
        shop->data().loadStock(ZeroStock::Shown);
        // 10 + 30.5 for the second argument of addStock, and 2 + 0 in column 10 for the third.
        QCOMPARE(grid->footerText(4), QStringLiteral("40.5"));
        QCOMPARE(grid->footerText(10), QStringLiteral("2"));
        QCOMPARE(grid->footerText(5), QString()); // unit price: no footer
        // Here the grid's own title sorting is switched on, in place of a handler as in the title
        // click test. The sum must stay the same while the 30.5 record moves to the top.
        grid->sortOnTitleClick();
        grid->clickTitle(4);
        QCOMPARE(grid->footerText(4), QStringLiteral("40.5"));
        QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("30.5"));
        stock.setCurrentRow(0);
        // Row 0 is the 30.5 record after the sort, so deleting it leaves 40.5 - 30.5 = 10. The
        // footer has to follow without another load.
        StockActions::deleteStock(shop->data(), stock.keyAt(0));
        QCOMPARE(grid->footerText(4), QStringLiteral("10"));
        // The record that remains has 2 in column 10 and is not a zero record, so hiding those
        // leaves the sum at 10.
        shop->data().loadStock(ZeroStock::Hidden);
        QCOMPARE(grid->footerText(4), QStringLiteral("10"));
    }

    void gridTitleTooltipWhenCutOff() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        // Section widths mean something only once the window is laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ListGrid* grid = form.grid();
        QHeaderView* header = grid->view()->horizontalHeader();
        // Sends the header the same event a resting mouse would cause. The y value picks the title
        // row: 5 falls in the upper one and 27 in the lower one.
        auto tipAt = [&](int column, int y) {
            // Qt may hide a tooltip with a delay. Without the wait, the text of the previous call
            // could be read as the answer to this one.
            QToolTip::hideText();
            (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
            const QPoint pos(header->sectionViewportPosition(column) + 2, y);
            QHelpEvent help(QEvent::ToolTip, pos, header->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(header->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Wide enough: no tooltip. Squeezed: the whole lower title, and the whole upper one above it.
        QCOMPARE(tipAt(1, 27), QString());
        form.resize(300, form.height());
        // The columns are resized by events after resize() returns, so the test polls until the
        // squeeze has taken effect.
        QTRY_VERIFY(header->sectionSize(1) < 40);
        QCOMPARE(tipAt(1, 27), QStringLiteral("规格型号"));
        QCOMPARE(tipAt(12, 5), QString()); // the merged upper cell is still wide enough
        form.resize(160, form.height());
        QTRY_VERIFY(header->sectionSize(13) < 12);
        QVERIFY(header->sectionSize(12) > 60); // a date column stays wide enough for a whole date
        // Hiding the columns on both sides leaves the merged upper cell only as wide as column 13,
        // now under 12 pixels, so even a short upper title is cut off.
        grid->setColumnVisible(12, false);     // the upper cell now spans the supplier column only
        grid->setColumnVisible(14, false);
        QCOMPARE(tipAt(13, 5), QStringLiteral("备 注"));
        // Like every hint, it goes away by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
    }

    void gridSelectionIsTheCurrentRow() {
        for (int i = 0; i < 5; ++i)
            fixture->addStock(QStringLiteral("货%1").arg(i), 1, 1, QDate(2024, 1, 1 + i));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        Dataset& stock = shop->data().stockList();
        shop->data().loadStock(ZeroStock::Shown);
        QTableView* view = grid->view();
        QCOMPARE(view->selectionModel()->currentIndex().row(), 0);
        // Row and selection are tied both ways. A move in the dataset must select the row in the
        // view, and a selection in the view must move the dataset; both directions are tried.
        stock.setCurrentRow(3);
        QCOMPARE(view->selectionModel()->currentIndex().row(), 3);
        QVERIFY(view->selectionModel()->isRowSelected(3, {}));
        view->selectRow(1);
        QCOMPARE(stock.currentRow(), 1);
        QCOMPARE(stock.text("a"), QStringLiteral("货1"));
        // A click on a cell moves the current row too.
        const QRect cell = view->visualRect(grid->model()->index(4, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(stock.currentRow(), 4);
        // After a sort the same record is still selected.
        stock.sort(QStringLiteral("day1 DESC"));
        // The click left 货4 current, the record with the latest date. Sorting by day1 descending
        // takes it to row 0, so the current row must change from 4 to 0 to stay on it.
        QCOMPARE(stock.currentRow(), 0);
        QCOMPARE(view->selectionModel()->currentIndex().row(), 0);
    }

    void gridFillsItsWidthAndColoursRows() {
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        // Columns fill the grid's width.
        QHeaderView* header = grid->view()->horizontalHeader();
        int total = 0;
        for (int c = 0; c < header->count(); ++c)
            total += header->sectionSize(c);
        // The widths must add up exactly: less would leave a gap at the right, more would need
        // sideways scrolling. Leftover pixels from dividing the width have to go to some column.
        QCOMPARE(total, grid->view()->viewport()->width());
        grid->setColumnVisible(5, false);
        total = 0;
        // Hidden sections are counted as 0, so the remaining columns must have taken over the
        // width of column 5.
        for (int c = 0; c < header->count(); ++c)
            total += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        QCOMPARE(total, grid->view()->viewport()->width());
        // Alternating rows: record 1 white, record 2 grey.
        fixture->addStock(QStringLiteral("甲"), 1, 1, QDate(2024, 1, 1));
        fixture->addStock(QStringLiteral("乙"), 1, 1, QDate(2024, 1, 2));
        shop->data().loadStock(ZeroStock::Shown);
        QCOMPARE(grid->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
        QCOMPARE(grid->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(238, 238, 238));
        // The hook answers for one cell at a time. An invalid QColor means no colour of its own,
        // and the model then returns no foreground value at all, so the view keeps its default.
        grid->setCellColorHook([](int row, int) { return row == 1 ? QColor(Qt::red) : QColor(); });
        QCOMPARE(grid->model()->index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!grid->model()->index(0, 3).data(Qt::ForegroundRole).isValid());
        // The mask leaves out other flags, such as a vertical alignment, that the value may also
        // hold.
        QCOMPARE(grid->model()->index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);
    }

    // ---- handlers and windows

    void guardedShowsTheErrorAndGoesOn() {
        bool after = false;
        fixture->dialogs().expectError(QStringLiteral("no such table: nowhere"));
        // The wrapper gives back a callable that shows the message of an exception and returns.
        // The rest of the body is skipped, which is why the flag after the failing query stays
        // false.
        auto handler = guarded(nullptr, [&] {
            Database db;
            db.open(fixture->dataFile(), fixture->install().databasePassword());
            db.execute(QStringLiteral("select * from nowhere"));
            after = true;
        });
        handler();
        QVERIFY(!after);
        fixture->dialogs().expectError(QStringLiteral("“x”不是有效的数字"));
        // The wrapped handler is called with 1, which shows that arguments are passed through, as
        // a signal with parameters needs.
        guarded(nullptr, [](int) { throw ConversionError(QStringLiteral("“x”不是有效的数字")); })(1);
        // Something that is no error of ours still ends the handler with a message, not the program.
        fixture->dialogs().expectError(QStringLiteral("未知错误"));
        // The result tells the caller whether the body ran to its end: false after an exception,
        // true otherwise.
        QVERIFY(!runGuarded(nullptr, [] { throw 42; }));
        QVERIFY(runGuarded(nullptr, [] {}));
    }

    // Qt's own dialogs speak Chinese, the kinds of file its translation lacks included.
    void qtDialogsSpeakChinese() {
        // Comes before the model and the dialog, so that the texts are in place when those two
        // look theirs up.
        installChineseTexts(*qApp);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("备份")));
        QFileSystemModel files;
        const QModelIndex root = files.setRootPath(dir.path());
        // QFileSystemModel reads the folder in the background, so the one entry shows up only
        // after a wait.
        QTRY_COMPARE(files.rowCount(root), 1);
        // Column 2 of this model holds the kind of file and column 1 its size.
        QCOMPARE(files.index(0, 2, root).data().toString(), QStringLiteral("文件夹"));
        QCOMPARE(files.headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
        QCOMPARE(QLocale().formattedDataSize(75), QStringLiteral("75 字节"));
        QFileDialog dialog(nullptr, QStringLiteral("保存"), dir.path());
        // A native dialog is drawn by the platform and has no Qt label to look for. The label is
        // found by the object name Qt gives it inside its own dialog.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* fileName = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(fileName);
        QVERIFY2(fileName->text().contains(QStringLiteral("文件名")), qPrintable(fileName->text()));
    }

    // A window opens at its laid-out size where the screen has the room, and never larger than the screen.
    void windowsFitTheScreen() {
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget small;
        fitOnScreen(&small, {300, 200});
        QCOMPARE(small.size(), QSize(300, 200));
        QWidget large;
        // Asks for 400 pixels more than the free area both ways, so the size has to be cut down.
        // Checking the geometry as well as the size catches a window that is small enough but
        // placed partly off the screen.
        fitOnScreen(&large, room.size() + QSize(400, 400), true);
        QVERIFY(large.width() < room.width() && large.height() < room.height());
        QVERIFY(room.contains(large.geometry()));
    }

    void openOrActivateWindow() {
        QWidget owner;
        int created = 0;
        // The counter tells a window that was found again from one that was newly made.
        auto make = [&] {
            ++created;
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("userglfm"));
            return w;
        };
        QWidget* first = OpenOrActivateWindow<QWidget>(&owner, make);
        QVERIFY(first->isVisible());
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        first->showMinimized();
        // A second request must return the same window and bring it back from its minimized state,
        // without calling make.
        QCOMPARE(OpenOrActivateWindow<QWidget>(&owner, make), first);
        QCOMPARE(created, 1);
        QVERIFY(!first->isMinimized());
        // A QPointer turns null when its object is deleted, so it can be asked about the window
        // after the plain pointer has become stale.
        QPointer<QWidget> closed = first;
        first->close();
        // With WA_DeleteOnClose the deletion is put off to the event loop, so the closed window
        // may still exist here. It must not be handed out again, since it is about to go.
        QWidget* second = OpenOrActivateWindow<QWidget>(&owner, make);
        QCOMPARE(created, 2);
        // If the first window is already gone, the new one may get the same address, so equal
        // pointers are accepted in that case.
        QVERIFY(second != first || closed.isNull());
        QTRY_VERIFY(closed.isNull()); // the closed one frees itself
    }
};

// Provides a main() that creates the QApplication which the widgets need and then runs the test
// slots.
QTEST_MAIN(UiTest)
#include "test_ui.moc"
