// The application shell: settings, editions, passwords, the list grid, the main window frame and start-up.
#include "support/Fixture.h"

#include "app/Edition.h"
#include "app/Guarded.h"
#include "app/InputChecks.h"
#include "app/InstallSettings.h"
#include "app/KeyRules.h"
#include "app/ListGrid.h"
#include "app/MainForm.h"
#include "app/OpenOrActivateWindow.h"
#include "app/Passwords.h"
#include "app/Settings.h"
#include "app/Shop.h"
#include "store/DataModule.h"
#include "store/Errors.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

namespace {
// Catches the addresses the program asks the system to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices calls a URL handler by its method name through the meta-object, so this
    // must stay invokable and keep the single QUrl parameter.
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

// Types a text the way a keyboard does, one key press per character (also for Chinese characters,
// which an input method would deliver the same way).
void typeText(QWidget* widget, const QString& text) {
    // The loop takes UTF-16 units, so a character outside the basic plane would arrive as two key
    // presses, each holding half of a surrogate pair.
    for (const QChar c : text) {
        // Qt's codes for letter keys equal the upper-case ASCII letters, so "b" is sent with key
        // 0x42 and text "b". Non-ASCII characters have no key code here; key 0 leaves the text as
        // the only carrier of the character.
        const int key = c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // sendEvent delivers synchronously, so the event may live on the stack and the widget has
        // reacted before the next character is typed.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Flattens a menu into one comparable string of "name=text" entries joined by blanks, in menu
// order. A separator shows as "N1=-", and a shortcut follows in brackets, as in
// "EXCEL1=导出Excel[Ctrl+E]". A moved, renamed or added item therefore changes the result.
QString menuText(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        QString item = a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (!a->shortcut().isEmpty())
            item += QLatin1Char('[') + a->shortcut().toString() + QLatin1Char(']');
        items << item;
    }
    return items.join(QLatin1Char(' '));
}
} // namespace

// Qt Test runs the private slots as tests and feeds a test once per row of the slot with the same
// name plus "_data". State shared between the slots is limited to the fixture, which is rebuilt
// around each run, so tests can be reordered or run singly.
class AppTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestShop> fixture;

    // Inserts one purchase record whose other figures follow from quantity and stock, at unit
    // prices 10 and 12. For quantity 10 and stock 2 it stores [2]=10, [3]=100, [5]=8, [6]=96,
    // [7]=2 and [8]=20. Columns not named in the statement, such as d, are left to the table, and
    // fillComboFromColumn relies on d being null.
    void addStock(const QString& name, double quantity, double stock, const QDate& day) {
        fixture->exec(
            QStringLiteral("insert into data (a,[2],[3],[5],[6],[7],[8],day1) values (?,?,?,?,?,?,?,?)"),
            {name, quantity, quantity * 10, quantity - stock, (quantity - stock) * 12, stock, stock * 10, day});
    }

private slots:
    // Runs before each test and before each data row, so a row starts with no settings written and
    // no records added by an earlier one.
    void init() { fixture = std::make_unique<TestShop>(); }
    void cleanup() {
        // The dialog check needs the fixture, so it must come before the reset. A shop held in a
        // test's local variable is already destroyed by then, because cleanup runs after the test
        // function has returned.
        VERIFY_DIALOGS(*fixture);
        fixture.reset();
    }

    // ---- settings

    void settingsValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");   // "<none>": not written
        QTest::addColumn<QString>("expected"); // "<none>": acts as missing
        QTest::newRow("skin 0") << "skin"
                                << "0"
                                << "0";
        QTest::newRow("skin 4") << "skin"
                                << "4"
                                << "4";
        // Together with the row before it, this pins the upper limit: 4 is the last skin accepted,
        // and 5 counts as missing instead of being clamped.
        QTest::newRow("skin 5 does not exist") << "skin"
                                               << "5"
                                               << "<none>";
        // The stored text is matched as it stands; a leading blank is not trimmed away before the
        // check.
        QTest::newRow("skin with a blank") << "skin"
                                           << " 1"
                                           << "<none>";
        QTest::newRow("yes") << "rukuyin1"
                             << "yes"
                             << "yes";
        QTest::newRow("no") << "xiaoshouyin10"
                            << "no"
                            << "no";
        QTest::newRow("case matters") << "n0"
                                      << "Yes"
                                      << "<none>";
        QTest::newRow("other text") << "xiaoshouyin6"
                                    << "true"
                                    << "<none>";
        // A valid "yes" is not enough, since the name must be known too: xiaoshouyin10 is accepted
        // above, while the next number is not.
        QTest::newRow("not a listed name") << "xiaoshouyin11"
                                           << "yes"
                                           << "<none>";
        QTest::newRow("threshold as typed") << "number"
                                            << "12"
                                            << "12";
        // An entry that exists but holds an empty text acts like one never written.
        QTest::newRow("empty threshold") << "number"
                                         << ""
                                         << "<none>";
        QTest::newRow("backup path") << "save"
                                     << "D:\\beifen.mdb"
                                     << "D:\\beifen.mdb";
        QTest::newRow("missing") << "n0"
                                 << "<none>"
                                 << "<none>";
    }
    void settingsValues() {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        auto settings = fixture->settings();
        // Must run before the write below: it shows that the row starts from an empty store, so
        // the final value can only come from this row.
        QVERIFY(!settings->raw(name));
        QVERIFY(!QFile::exists(fixture->settingsFile())); // reading never creates the store
        if (stored != QLatin1String("<none>"))
            settings->write(name, stored);
        // The first object is still alive here, so a written value has to be visible to a second
        // reader without waiting for the writer to be destroyed.
        auto again = fixture->settings(); // as the next run reads it
        QCOMPARE(again->value(name).value_or(QStringLiteral("<none>")), expected);
        // The typed reader has to agree with value(): for "4" both give a result, for "5" and " 1"
        // neither does.
        if (name == QLatin1String("skin"))
            QCOMPARE(again->skin().has_value(), expected != QLatin1String("<none>"));
    }

    void installSettingsFallBack() {
        const InstallSettings shipped;
        QCOMPARE(shipped.defaultPassword(), QStringLiteral("794"));
        // Only the length is pinned, so the test does not spell the value out.
        QCOMPARE(shipped.databasePassword().size(), 10);
        // No file: every value is the shipped one.
        const InstallSettings none = InstallSettings::load(fixture->path("absent.ini"));
        // Looping over names() makes a newly added setting part of this check without changing the
        // test.
        for (const QString& name : InstallSettings::names())
            QCOMPARE(none.value(name), shipped.value(name));
        // The written file lists every value and reads back the same.
        const QString ini = fixture->path("pellora.ini");
        QVERIFY(InstallSettings::writeShipped(ini));
        const InstallSettings written = InstallSettings::load(ini);
        for (const QString& name : InstallSettings::names())
            QCOMPARE(written.value(name), shipped.value(name));
        // A file with one value changed keeps the others.
        QFile f(ini);
        // WriteOnly truncates, so after this the file holds a single key. The other values cannot
        // come from the file any more and have to fall back to the shipped ones.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write("[General]\nDefaultPassword=1234\n");
        // Closing flushes the text to disk; without it the load below could read an empty file.
        f.close();
        const InstallSettings partial = InstallSettings::load(ini);
        QCOMPARE(partial.defaultPassword(), QStringLiteral("1234"));
        QCOMPARE(partial.webAddress(), shipped.webAddress());
    }

    void editionTexts_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("built");
        QTest::newRow("1") << 1 << "Velorin服装销售管理软件 V3.7(免费版)"
                           << "服 装 商 品"
                           << "12/01/2009";
        QTest::newRow("2") << 2 << "Velorin进销存 V3.7(专业测试版)"
                           << "商 品 信 息"
                           << "11/27/2009";
    }
    void editionTexts() {
        QFETCH(int, edition);
        QFETCH(QString, caption);
        QFETCH(QString, goods);
        QFETCH(QString, built);
        // The leading "::" is required, because inside the class the plain name finds the test
        // slot and not the function under test.
        const EditionTexts texts = ::editionTexts(edition);
        QCOMPARE(texts.caption, caption);
        QCOMPARE(texts.goodsTitle, goods);
        QCOMPARE(texts.buildDate, built);
        // The title takes no edition argument, so the same text is expected for both rows, unlike
        // the caption.
        QCOMPARE(applicationTitle(), QStringLiteral("Velorin进销存"));
    }

    void passwords() {
        const QString hash = MakePasswordHash(QStringLiteral("794"));
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(isPasswordHash(hash));
        QVERIFY(CheckPassword(hash, QStringLiteral("794")));
        QVERIFY(!CheckPassword(hash, QStringLiteral("795")));
        QVERIFY(!CheckPassword(hash, QString()));
        // Because of the salt, two hashes of one password differ, so stored hashes cannot be
        // compared with each other. A password is verified through CheckPassword, which takes the
        // stored text first and the typed one second.
        QVERIFY(MakePasswordHash(QStringLiteral("794")) != hash); // a fresh salt each time
        // The plain form of an older file.
        QVERIFY(CheckPassword(QStringLiteral("abc123"), QStringLiteral("abc123")));
        // The plain form is compared with case, so "ABC123" does not open an entry stored as
        // "abc123".
        QVERIFY(!CheckPassword(QStringLiteral("abc123"), QStringLiteral("ABC123")));
        QVERIFY(!isPasswordHash(QStringLiteral("abc123")));
    }

    // ---- input checks, value lists and key rules

    void requiredChecks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("filled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("control characters") << "\t\r\n " << false;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("padded") << "  衬衫 " << true;
        // QString::trimmed() would strip U+3000 as white space, so a check built on it would turn
        // this row's answer around.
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
        // Keyboard focus is only given inside an active window, so the focus checks below would be
        // meaningless without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setText(text);
        combo->setEditText(text);
        const QString message = QStringLiteral("商品名称必须输入！");
        for (QWidget* control : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo)}) {
            // Focus is parked elsewhere before each check, so that focus on the control afterwards
            // can only have been set by the check itself.
            other->setFocus();
            // The expectation has to be registered before the call, because the warning appears
            // while the check is running. For filled input none is registered.
            if (!filled)
                fixture->dialogs().expectWarning(message);
            const bool answer = control == edit ? CheckEditFilled(edit, message) : CheckComboFilled(combo, message);
            QCOMPARE(answer, filled);
            // An editable combo box hands its focus to an inner line edit, so the focused widget
            // may be a child of the control. A filled control must leave the focus where it was.
            QCOMPARE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()), !filled);
        }
        QCOMPARE(edit->text(), text); // never trimmed
        QCOMPARE(combo->currentText(), text);
    }

    void keyFilters_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reaches");
        // The filter kind travels through the data table as an int and is turned back into a
        // KeyFilter when it is attached.
        const int numeric = int(KeyFilter::Numeric), password = int(KeyFilter::Password);
        QTest::newRow("numeric: digits and points") << numeric << "12.5"
                                                    << "12.5";
        // The filter judges single characters and not the number as a whole, so text that is no
        // valid number can still be typed; the conversion to a number has to cope with that.
        QTest::newRow("numeric: two points stay") << numeric << "1.2.3"
                                                  << "1.2.3";
        // Each rejected character is dropped on its own and typing goes on: from "-1+2,3a b" the
        // digits 1, 2 and 3 remain.
        QTest::newRow("numeric: signs, comma, letters dropped") << numeric << "-1+2,3a b"
                                                                << "123";
        // The first character is a full-width five. It is a digit in Unicode, yet only ASCII
        // digits pass, so nothing reaches the field.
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
        attachKeyFilter(&edit, KeyFilter(filter));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        typeText(&edit, typed);
        QCOMPARE(edit.text(), reaches);
        // Backspace passes; Ctrl+V (a control character) does not.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        // For the row that left the field empty the length becomes -1. QString::left() returns the
        // whole string for a negative length, which is still empty, so that row needs no special
        // case.
        QCOMPARE(edit.text(), reaches.left(reaches.size() - 1));
        // The clipboard holds digits, which both filters would let through as typed text. An
        // unchanged field therefore shows that the paste key itself is stopped, not the pasted
        // characters.
        QGuiApplication::clipboard()->setText(QStringLiteral("99"));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit.text(), reaches.left(reaches.size() - 1));
        // Text set by the program is not filtered.
        edit.setText(QStringLiteral("-5,x"));
        QCOMPARE(edit.text(), QStringLiteral("-5,x"));
        // What an input method commits is filtered the same way.
        edit.clear();
        // A commit arrives as one event with several characters, so the filter has to cut the
        // string instead of accepting or refusing it whole: "中7文b" becomes "7" for numeric and
        // "7b" for password fields.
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
        // Each rule names a control, its filter and the control that Enter leads to, forming the
        // chain price, quantity, customer, confirm. The button has no rule of its own, so Enter
        // keeps its usual effect there.
        applyKeyRules({{price, KeyFilter::Numeric, quantity},
                       {quantity, KeyFilter::Numeric, customer},
                       {customer, KeyFilter::None, confirm}});
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        price->setFocus();
        typeText(price, QStringLiteral("9.5"));
        // The key goes to the widget that really has the focus, because for the editable combo box
        // that may be its inner line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(quantity->hasFocus());
        QCOMPARE(price->text(), QStringLiteral("9.5"));
        // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so a rule has to
        // handle both codes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QVERIFY(customer->hasFocus());
        typeText(QApplication::focusWidget(), QStringLiteral("王"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(confirm->hasFocus());
        QCOMPARE(customer->currentText(), QStringLiteral("王"));
        // Enter in the last field only moves the focus to the button. It must not press it as
        // well, or one key stroke would both finish the entry and confirm it.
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
        // An old item and a typed text are put in first, so the empty result below shows that
        // filling clears both, even when the table has no rows.
        combo.addItem(QStringLiteral("旧值"));
        combo.setEditText(QStringLiteral("用户输入"));
        FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("data"), &combo);
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QString());

        // Four records give three distinct values of d: 裤装 once, 上衣 twice and one null left on 乙.
        // The expected list is sorted with the null first, so it follows neither the order of
        // insertion nor that of the updates.
        addStock(QStringLiteral("甲"), 1, 1, QDate(2024, 1, 1));
        addStock(QStringLiteral("乙"), 1, 1, QDate(2024, 1, 2));
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"裤装", "甲"});
        addStock(QStringLiteral("丙"), 1, 1, QDate(2024, 1, 3));
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"上衣", "丙"});
        addStock(QStringLiteral("丁"), 1, 1, QDate(2024, 1, 4));
        fixture->exec(QStringLiteral("update data set d=? where a=?"), {"上衣", "丁"});
        combo.setEditText(QStringLiteral("用户输入"));
        FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("data"), &combo);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        QCOMPARE(items, (QStringList{"", "上衣", "裤装"})); // the nulls make one empty line
        QCOMPARE(combo.currentText(), QString());
        // The first item is an empty line too, so an empty text alone would not tell whether that
        // item was selected; the index does.
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(command.isOpen()); // the query stays on the value list
        // The command dataset is shared with its other users, so after a fill its earlier query
        // and rows are gone.
        QCOMPARE(command.rowCount(), 3);

        // A failing fill leaves the box empty and reports the engine's text.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 FillComboFromColumn(command, QStringLiteral("d"), QStringLiteral("nowhere"), &combo));
        // The box held three items before this call, so clearing takes effect even when the query
        // fails; stale values are not left to choose from.
        QCOMPARE(combo.count(), 0);
        QCOMPARE(combo.currentText(), QString());
    }

    // ---- the list grid

    void gridTitleClicks() {
        addStock(QStringLiteral("甲"), 10, 2, QDate(2024, 1, 1));
        addStock(QStringLiteral("乙"), 30, 0, QDate(2024, 1, 2));
        addStock(QStringLiteral("丙"), 20, 7, QDate(2024, 1, 3));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().findChild<ListGrid*>(QStringLiteral("DBGridEh1"));
        QVERIFY(grid);
        Dataset& stock = shop->data().stockList();
        stock.setSql(QStringLiteral("select * from data order by day1"));
        stock.open();
        // The tester listens to the model's signals for the rest of the test and fails it if a
        // sort leaves the model's rows, indexes or notifications inconsistent.
        QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QList<SortMarker> seen;
        // The handler is given the marker as it was before the click, while the grid moves the
        // marker on by itself. The sort direction must therefore be derived from the old state:
        // Down means the list is descending now, so the next order is ascending, and None or Up
        // leads to descending.
        grid->setTitleHandler([&](int column, SortMarker before) {
            seen << before;
            stock.sort(grid->columns()[column].field + (before == SortMarker::Down ? "" : " DESC"));
        });
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                out << grid->model()->index(r, 0).data().toString();
            return out.join(QLatin1Char(','));
        };
        // The index counts the grid's columns from 0 (a, b, c, d, 2), so column 4 shows field "2",
        // and column 10 used further down shows field "7".
        const int quantity = 4; // 进货|数 量
        grid->clickTitle(quantity);
        QCOMPARE(seen.last(), SortMarker::None);
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        // The quantities are 甲 10, 乙 30 and 丙 20, so descending order is 30, 20, 10.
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
        QCOMPARE(grid->marker(quantity), SortMarker::None);
        QCOMPARE(grid->marker(10), SortMarker::Down);
        // Sorted by stock, 丙 has 7, 甲 has 2 and 乙 has 0. The order differs from the quantity sorts
        // above, so a handler that sorted by the wrong column would be noticed.
        QCOMPARE(names(), QStringLiteral("丙,甲,乙"));
        // A click on the real header reaches the same handler.
        QHeaderView* header = grid->view()->horizontalHeader();
        // The point lies 5 pixels inside the section and 5 above the header's lower edge, which is
        // in the lower title row. The quantity marker was reset to None by the click on column 10,
        // so this click starts again with Down.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(quantity) + 5, header->height() - 5));
        QCOMPARE(grid->marker(quantity), SortMarker::Down);
        // Four clickTitle calls and one mouse click: each click reaches the handler exactly once.
        QCOMPARE(seen.size(), 5);
    }

    void gridFooterFollowsTheRows() {
        addStock(QStringLiteral("甲"), 10, 2, QDate(2024, 1, 1));
        addStock(QStringLiteral("乙"), 30.5, 0, QDate(2024, 1, 2));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        Dataset& stock = shop->data().stockList();
        QCOMPARE(grid->footerText(0), QStringLiteral("总计"));
        // A summing column shows "0" when there are no rows, whereas a column without a footer
        // shows an empty text.
        QCOMPARE(grid->footerText(4), QStringLiteral("0")); // empty list
        QCOMPARE(grid->footerText(1), QString());
        stock.setSql(QStringLiteral("select * from data order by day1"));
        stock.open();
        // The total is 10 + 30.5, and a fraction is shown only when there is one, as the "2" for
        // the stock column (2 + 0) shows.
        QCOMPARE(grid->footerText(4), QStringLiteral("40.5"));
        QCOMPARE(grid->footerText(10), QStringLiteral("2"));
        QCOMPARE(grid->footerText(5), QString()); // unit price: no footer
        // Switches on the grid's own sorting, so no title handler is needed. The first click sorts
        // descending and brings 30.5 to the top without changing the total.
        grid->sortOnTitleClick();
        grid->clickTitle(4);
        QCOMPARE(grid->footerText(4), QStringLiteral("40.5"));
        QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("30.5"));
        // Row 0 is 乙 after the descending sort, so deleting it leaves 甲 with 10.
        stock.setCurrentRow(0);
        stock.deleteCurrent();
        QCOMPARE(grid->footerText(4), QStringLiteral("10"));
        // The filter keeps 甲, whose stock is 2. The footer has to be summed afresh on opening;
        // adding to the previous total would give 20.
        stock.setSql(QStringLiteral("select * from data where [7]<>0 order by day1"));
        stock.open();
        QCOMPARE(grid->footerText(4), QStringLiteral("10"));
    }

    void gridTitleTooltipWhenCutOff() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ListGrid* grid = form.grid();
        QHeaderView* header = grid->view()->horizontalHeader();
        // Sends a tooltip request straight to the header at the given height, where y 27 falls in
        // the lower title row and y 5 in the merged upper one. It returns the text shown, or an
        // empty text if no tooltip appears.
        auto tipAt = [&](int column, int y) {
            // A tip left from the previous call would be taken for the answer to this one, so it
            // is hidden and waited out first.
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
        // Columns share the grid's width, so narrowing the form squeezes them. The new sizes may
        // arrive only after events are processed, hence the retrying check.
        QTRY_VERIFY(header->sectionSize(1) < 40);
        QCOMPARE(tipAt(1, 27), QStringLiteral("规格型号"));
        QCOMPARE(tipAt(12, 5), QString()); // the merged upper cell is still wide enough
        form.resize(160, form.height());
        QTRY_VERIFY(header->sectionSize(12) < 12);
        // The upper title covers columns 12 to 14 and is measured against their joint width. With
        // 13 and 14 hidden it has less than 12 pixels left, so it is cut off and gets its tooltip.
        grid->setColumnVisible(13, false); // the upper cell now spans the date column only
        grid->setColumnVisible(14, false);
        QCOMPARE(tipAt(12, 5), QStringLiteral("备 注"));
    }

    void gridSelectionIsTheCurrentRow() {
        // The days ascend with i, so in the list ordered by day1 the row number equals the number
        // in the name.
        for (int i = 0; i < 5; ++i)
            addStock(QStringLiteral("货%1").arg(i), 1, 1, QDate(2024, 1, 1 + i));
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        Dataset& stock = shop->data().stockList();
        stock.setSql(QStringLiteral("select * from data order by day1"));
        stock.open();
        QTableView* view = grid->view();
        QCOMPARE(view->selectionModel()->currentIndex().row(), 0);
        // From here the link is tested in both directions: first the dataset moves and the view
        // follows, then the view's selection moves the dataset.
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
        QCOMPARE(stock.currentRow(), 0);
        QCOMPARE(view->selectionModel()->currentIndex().row(), 0);
    }

    void gridLook() {
        auto shop = fixture->start();
        QVERIFY(shop);
        ListGrid* grid = shop->mainForm().grid();
        const QVector<GridColumn>& columns = grid->columns();
        QCOMPARE(columns.size(), 15);
        QStringList fields, titles;
        for (const GridColumn& c : columns) {
            fields << c.field;
            titles << c.title;
        }
        // The order of the fields is fixed because callers address columns by index; a column
        // inserted in the middle would shift the numbers used in the other grid tests.
        QCOMPARE(fields.join(','), QStringLiteral("a,b,c,d,2,1,3,5,4,6,7,8,day1,g,z"));
        // The bar splits a title into its upper and lower part; the upper part of the first column
        // depends on the edition.
        QCOMPARE(titles[0], currentEditionTexts().goodsTitle + QStringLiteral("|名 称"));
        QCOMPARE(titles[10], QStringLiteral("存 货|数 量"));
        QCOMPARE(listGridFont().pixelSize(), 14);
        QCOMPARE(grid->view()->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(grid->view()->showGrid());
        QVERIFY(grid->view()->verticalHeader()->isVisible()); // the indicator column
        // Columns fill the grid's width.
        QHeaderView* header = grid->view()->horizontalHeader();
        int total = 0;
        for (int c = 0; c < header->count(); ++c)
            total += header->sectionSize(c);
        QCOMPARE(total, grid->view()->viewport()->width());
        // The space of a hidden column is shared out among the remaining ones, so the sum must
        // again equal the viewport width, with no gap at the right.
        grid->setColumnVisible(5, false);
        total = 0;
        for (int c = 0; c < header->count(); ++c)
            total += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        QCOMPARE(total, grid->view()->viewport()->width());
        // Alternating rows: record 1 white, record 2 grey.
        addStock(QStringLiteral("甲"), 1, 1, QDate(2024, 1, 1));
        addStock(QStringLiteral("乙"), 1, 1, QDate(2024, 1, 2));
        shop->data().stockList().setSql(QStringLiteral("select * from data"));
        shop->data().stockList().open();
        QCOMPARE(grid->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
        QCOMPARE(grid->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(238, 238, 238));
        // The hook gets row and column and returns the text colour. An invalid QColor means no
        // colour of its own, and the model then returns no foreground at all, so the view's
        // default applies.
        grid->setCellColorHook([](int row, int) { return row == 1 ? QColor(Qt::red) : QColor(); });
        QCOMPARE(grid->model()->index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!grid->model()->index(0, 3).data(Qt::ForegroundRole).isValid());
        // The result is masked because the alignment value may carry a vertical flag as well; only
        // the horizontal part matters for number columns.
        QCOMPARE(grid->model()->index(0, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
                 Qt::AlignRight);
    }

    // ---- the main window frame

    void toolBarAndMenus() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QCOMPARE(form.windowTitle(), currentEditionTexts().caption);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Velorin进销存"));
        QToolBar* bar = form.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        QVERIFY(bar);
        QCOMPARE(bar->iconSize(), QSize(32, 32));
        QStringList buttons;
        for (QAction* a : bar->actions()) {
            // Each entry has to be backed by a tool button. A separator would give another kind of
            // widget, make the cast null and fail here.
            auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            QVERIFY(b);
            buttons << b->objectName() + QLatin1Char('=') + b->text();
        }
        QCOMPARE(buttons.join(' '), QStringLiteral("ToolButton7=新建入库 ToolButton19=销售明细 ToolButton22=汇总统计 "
                                                   "ToolButton17=数据备份 ToolButton18=设 置 ToolButton1=技术支持"));
        QCOMPARE(form.toolButton("ToolButton7")->menu(), form.menu("PopupMenu5"));
        QCOMPARE(form.toolButton("ToolButton18")->menu(), form.menu("PopupMenu1"));
        QCOMPARE(form.toolButton("ToolButton1")->menu(), form.menu("PopupMenu4"));

        QCOMPARE(menuText(form.menu("PopupMenu1")),
                 QStringLiteral("N15=修改密码 N13=用户管理 N1=- N19=黑色经典(皮肤) N26=蓝色幻想(皮肤) "
                                "N32=梦幻天空(皮肤) N42=黑色遐想(皮肤) N52=梦想成真(皮肤)"));
        QCOMPARE(menuText(form.menu("PopupMenu3")),
                 QStringLiteral("N20=新建入库 N11=汇总统计[Ctrl+H] N27=销售明细[Ctrl+X] N12=- N2=修 改(退货) N3=删 除 "
                                "N8=全部记录 EXCEL1=导出Excel[Ctrl+E] N16=打 印[Ctrl+D] N4=- N5=隐藏进货单价 "
                                "N31=隐藏销售单价 N6=隐藏金额 N9=隐藏日期 N10=隐藏供货商 N7=隐藏备注信息"));
        // The contact item carries the number from the install settings, so it is filled in from
        // the same fixture and not written out.
        QCOMPARE(menuText(form.menu("PopupMenu4")),
                 QStringLiteral("N34=使用帮助 N28=软件升级 N21=官方网站 N29=客服QQ：%1 N30=关于...")
                     .arg(fixture->install().supportContactNumber()));
        QCOMPARE(menuText(form.menu("PopupMenu5")), QStringLiteral("N35=新建入库 Excel2=Excel导入"));
        // The grid's context menu is the same object as the form's menu, so enabling or renaming
        // an item shows in both places.
        QCOMPARE(form.grid()->contextMenu(), form.menu("PopupMenu3"));
        // Items of commands that are not there yet are shown disabled, never silently dead.
        QVERIFY(!form.item("N13")->isEnabled());
        QVERIFY(form.item("N21")->isEnabled());
        QVERIFY(form.item("N29")->isEnabled());
    }

    void statusBarAndResize() {
        auto shop = fixture->start();
        QVERIFY(shop);
        MainForm& form = shop->mainForm();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int widths[4] = {250, 100, 200, 300};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(form.statusPanel(i)->width(), widths[i]);
        // Only the label is expected, with no operator name behind it at this stage.
        QCOMPARE(form.statusPanel(1)->text(), QStringLiteral("操作员："));
        // The date comes from the fixture's clock and not from the system, so the expected text is
        // the same on whatever day the test runs.
        QCOMPARE(form.statusPanel(2)->text(), QStringLiteral("今天：2026-03-15"));
        QCOMPARE(form.statusPanel(3)->text(), fixture->install().webAddress());
        QCOMPARE(form.statusPanel(3)->alignment() & Qt::AlignRight, Qt::AlignRight);
        // The date stays what it was at first show.
        fixture->clock().set(QDateTime(QDate(2026, 3, 16), QTime(0, 1)));
        form.hide();
        form.show();
        QCOMPARE(form.statusPanel(2)->text(), QStringLiteral("今天：2026-03-15"));

        // The grid's height is tied to the outer frame, title bar included, less a fixed 206
        // pixels. The same difference has to hold after a resize, and it is checked without a
        // wait, so the height must be set during the resize itself.
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        form.resize(900, 600);
        QCOMPARE(form.grid()->height(), form.frameGeometry().height() - 206);
        // First show loaded the sales list and opened the append tables.
        QVERIFY(shop->data().salesList().isOpen());
        QVERIFY(shop->data().stockAppend().isOpen());
        QVERIFY(shop->data().saleAppend().isOpen());
    }

    // ---- start-up and handlers

    void webAddressItemOpensTheConfiguredAddress() {
        UrlCatcher catcher;
        // The handler applies to the https scheme only, so the configured address has to use it
        // for the catcher to see the call. The registration is global to the process.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().item(QStringLiteral("N21"))->trigger();
        // Removed before the comparison, since a failing QCOMPARE leaves the function at once and
        // would otherwise keep a handler registered for a destroyed object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(fixture->install().webAddress())});
        shop->mainForm().item(QStringLiteral("N29"))->trigger(); // the contact item does nothing
    }

    void adminToolCreatesAndKeys() {
        // The tool is looked up beside the test program, so both have to be built into the same
        // directory.
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/pellora-admin");
        QVERIFY2(QFile::exists(tool), qPrintable(tool));
        const QString file = fixture->path(QStringLiteral("new.mdb"));
        QProcess create;
        create.start(tool, {QStringLiteral("create"), file});
        QVERIFY(create.waitForFinished(20000));
        QCOMPARE(create.exitCode(), 0);
        {
            // The inner block closes the database before the file's bytes are read below. The
            // shipped password opens it, so the tool must have created the file with that same
            // one.
            DataModule dm(file, InstallSettings().databasePassword());
            Dataset& q = dm.command();
            q.setSql(QStringLiteral("select passwd from userdb where username=?"), {QStringLiteral("超级管理员")});
            q.open();
            QCOMPARE(q.rowCount(), 1);
            QVERIFY(CheckPassword(q.text(QStringLiteral("passwd")), QStringLiteral("794")));
        }
        // An existing file is never overwritten.
        const QByteArray before = [&] {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        create.start(tool, {QStringLiteral("create"), file});
        QVERIFY(create.waitForFinished(20000));
        // Refusal is checked twice: by the exit code, and by comparing the whole file byte for
        // byte with its earlier content.
        QCOMPARE(create.exitCode(), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);

        QProcess keys;
        keys.start(tool, {QStringLiteral("pinyin")});
        // One text goes in per line and one key comes out per line. Chinese characters give their
        // pinyin initials, outer blanks are ignored and ASCII letters stay: "  T恤 " becomes "Tx".
        // The first character without a key ends the result with "!", so "A B" gives "A!" and the
        // B is not reached.
        keys.write(QStringLiteral("男装衬衫\n  T恤 \nA B\n牛仔裤😀\n").toUtf8());
        // Closing the channel gives the tool its end of input; it could otherwise go on waiting
        // for more lines until the timeout.
        keys.closeWriteChannel();
        QVERIFY(keys.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(keys.readAllStandardOutput()), QStringLiteral("nzcs\nTx\nA!\nnzk!\n"));
    }

    void startupFailsWithTheReason_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing"
                                      << "找不到数据库文件";
        QTest::newRow("wrong password") << "wrong"
                                        << "file is encrypted or is not a database";
    }
    void startupFailsWithTheReason() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // This is a copy, so changing the password below leaves the fixture's own settings as they
        // were.
        InstallSettings install = fixture->install();
        QString file = fixture->dataFile();
        if (kind == QLatin1String("missing"))
            file = fixture->path("nothing-here.mdb");
        else
            install.set(QStringLiteral("DatabasePassword"), QStringLiteral("0123456789"));
        fixture->dialogs().expectError(reason);
        // The shop is built directly instead of through the fixture's start(), because this test
        // needs its own settings and file.
        Shop shop(install, fixture->settings(), file);
        QVERIFY(!shop.start());
        // A failed start must leave no window on screen; the name of an offending one is printed.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // A missing file must still be missing afterwards, since opening it must not create an
        // empty database in its place. With the wrong password the existing file has to remain.
        QCOMPARE(QFile::exists(file), kind != QLatin1String("missing"));
    }

    void guardedShowsTheErrorAndGoesOn() {
        bool after = false;
        fixture->dialogs().expectError(QStringLiteral("no such table: nowhere"));
        // The wrapper returns a callable that catches what the body throws and shows its text. The
        // body is left at the failing statement, so "after" stays false, while the call itself
        // returns normally.
        auto handler = guarded(nullptr, [&] {
            Database db;
            db.open(fixture->dataFile(), fixture->install().databasePassword());
            db.execute(QStringLiteral("select * from nowhere"));
            after = true;
        });
        handler();
        QVERIFY(!after);
        fixture->dialogs().expectError(QStringLiteral("“x”不是有效的数字"));
        // The wrapped function may take arguments, which are passed on when the result is called,
        // so it suits signals with parameters. The message is shown as thrown, here for another
        // type of error than above.
        guarded(nullptr, [](int) { throw ConversionError(QStringLiteral("“x”不是有效的数字")); })(1);
    }

    void openOrActivateWindow() {
        QWidget owner;
        int created = 0;
        // The factory counts its calls, which tells a reused window from a new one even where the
        // pointers alone would not.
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
        // A second call while the window is open returns the same object and restores it from the
        // minimized state, without calling the factory.
        QCOMPARE(OpenOrActivateWindow<QWidget>(&owner, make), first);
        QCOMPARE(created, 1);
        QVERIFY(!first->isMinimized());
        // A QPointer turns null when its object is destroyed, so the deletion can be observed
        // without touching freed memory.
        QPointer<QWidget> closed = first;
        first->close();
        // Closing deletes the window through a deferred event, so the old object can still exist
        // at this point. It must be passed over all the same, and a new window created.
        QWidget* second = OpenOrActivateWindow<QWidget>(&owner, make);
        QCOMPARE(created, 2);
        // If the old window is already gone, the new one may have been given the same address, so
        // equal pointers are acceptable only in that case.
        QVERIFY(second != first || closed.isNull());
        QTRY_VERIFY(closed.isNull()); // the closed one frees itself
    }
};

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(AppTest)
#include "test_app.moc"
