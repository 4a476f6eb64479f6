/*
 * Exercises stock kept by style, colour and size against a real shop database, from the size
 * groups through saving and selling to the windows a user works in. The tests build a stock-in
 * with stockIn(), hand it to StyleActions, and then read the tables back through count() and
 * stockRecords(), which open a connection of their own and so see just what was committed. Another
 * till is played by a second connection to the same database. The style id and revision returned
 * by one save have to be carried into the next save of that style, and several tests turn on what
 * happens when they are out of date. The last three tests drive the program's own windows by key
 * presses and clicks.
 */
#include "support/ShopTest.h"

#include "counter/CounterActions.h"
#include "stock/StockActions.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include "styles/StyleActions.h"

#include "app/frame/MainForm.h"
#include "app/ui/Palette.h"
#include "counter/CounterWindow.h"
#include "program/Shop.h"
#include "styles/MatrixTable.h"
#include "styles/SizeColourGrid.h"
#include "styles/SizeGroupWindow.h"
#include "styles/StylePicker.h"
#include "styles/StyleStockInWindow.h"
#include "styles/StyleStockWindow.h"

#include <QAction>
#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <thread>

// Qt Test runs each private slot as a test and feeds savingAStockIn() from the rows of
// savingAStockIn_data(). The tests count on a shop that starts without styles or stock: several
// expect exactly one row in styles, and A1001 is made anew again and again.
class StylesTest : public ShopTest {
    Q_OBJECT

    // A number from one statement.
    qint64 count(const QString& sql) {
        // Opens a fresh connection on each call, so the number comes from committed data and not
        // from anything a DataModule holds in memory.
        Database db;
        fixture->openDatabase(db);
        Statement st = db.prepare(sql);
        st.step();
        // Reads the first column of the first row, so the statement has to yield a row. Some
        // callers use this to fetch a plain value, such as the stock in [7] of one day's purchase,
        // and not a count.
        return st.integer(0);
    }

    // Each stock record of the shop as "code model quantity stock variant-code", in key order.
    QStringList stockRecords() {
        Database db;
        fixture->openDatabase(db);
        // The left joins keep records that belong to no style, such as the scarf X-1 inserted by
        // hand, which would otherwise drop out of the comparison. Ordering by rowkey puts newly
        // written records at the end, so a test can compare with the earlier list plus the new
        // lines.
        Statement st = db.prepare(QStringLiteral(
            "select d.c, d.b, d.[2], d.[7], d.a, d.[1], d.[4], d.d, d.g, v.code from data d left join style_stock t on "
            "t.stock=d.rowkey left join variants v on v.id=t.variant order by d.rowkey"));
        QStringList out;
        // The full line is code, model, quantity, stock, name, purchase price, sale price,
        // category, supplier and variant code. QString::arg takes at most nine strings in one
        // call, so the tenth is filled in by a second call.
        while (st.step())
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10")
                       .arg(st.text(0), st.text(1), Texts::general(st.number(2)), Texts::general(st.number(3)),
                            st.text(4), Texts::general(st.number(5)), Texts::general(st.number(6)), st.text(7),
                            st.text(8))
                       .arg(st.text(9));
        return out;
    }

    // The group of the shop's clothes sizes (S M L XL XXL XXXL).
    SizeGroupRecord clothes(DataModule& data) {
        // Found by name, because the ids are given out by the database. Without a group of that
        // name an empty record comes back, and stockIn() would then have no size ids to index.
        for (const SizeGroupRecord& g : StyleActions::sizeGroups(data.database()))
            if (g.name == QStringLiteral("服装"))
                return g;
        return {};
    }

    // A stock-in of style `number` in 黑色 and 白色, `quantities` per colour and size (S, M, L, ...).
    StyleStockIn stockIn(DataModule& data, const QString& number, const std::vector<std::vector<QString>>& quantities) {
        // The size ids are read from the shop at the time of the call, in the group's present
        // order, so the position of a quantity in its row picks the size: 0 is S, 1 is M. A row
        // must not be longer than the group has sizes.
        const SizeGroupRecord group = clothes(data);
        StyleStockIn in;
        in.number = number;
        in.name = QStringLiteral("棉麻衬衫");
        in.category = QStringLiteral("上衣");
        in.supplier = QStringLiteral("华达");
        in.season = QStringLiteral("2027春");
        in.price = QStringLiteral("45");
        in.salePrice = QStringLiteral("99");
        in.day = QStringLiteral("2027-01-04");
        in.sizeGroup = group.id;
        // Both colours are listed even when `quantities` has one row, so 白色 can be a colour of the
        // style without any cell. A test that replaces the list must keep it long enough for the
        // colour indexes used in the cells.
        in.colours = {QStringLiteral("黑色"), QStringLiteral("白色")};
        // An empty string still makes a cell, so positions in `cells` count the blanks too: {{"",
        // "3"}} gives cells[0] for 黑色 S with no quantity and cells[1] for 黑色 M with 3. The code is
        // left empty, and the save then makes one up from number, colour and size.
        for (int c = 0; c < int(quantities.size()); ++c)
            for (int s = 0; s < int(quantities[c].size()); ++s)
                in.cells.push_back({c, group.sizeIds[size_t(s)], quantities[c][s], {}});
        return in;
    }

private slots:
    // A new shop has the usual size groups; their sizes are reordered, added and removed, and a size a style
    // uses cannot be removed.
    void sizeGroups() {
        const std::unique_ptr<DataModule> data = fixture->openData();
        QStringList names;
        for (const SizeGroupRecord& g : StyleActions::sizeGroups(data->database()))
            names << g.name + QLatin1Char(':') + g.sizes.join(QLatin1Char(' '));
        QCOMPARE(names,
                 (QStringList{"服装:S M L XL XXL XXXL", "裤装:26 27 28 29 30 31 32 33 34",
                              "童装:90 100 110 120 130 140 150", "鞋:35 36 37 38 39 40 41 42 43 44", "均码:均码"}));
        const qint64 id = StyleActions::addSizeGroup(*data, QStringLiteral(" 内衣 "), {"75B", "80B"});
        // One call changes the order and adds 70A between the two sizes there were; the list given
        // becomes the whole list of the group.
        StyleActions::setSizes(*data, id, {"80B", "70A", "75B"});
        QCOMPARE(StyleActions::sizeGroup(data->database(), id)->sizes, (QStringList{"80B", "70A", "75B"}));
        StyleActions::renameSizeGroup(*data, id, QStringLiteral("文胸"));
        QCOMPARE(StyleActions::sizeGroup(data->database(), id)->name, QStringLiteral("文胸"));
        // Gives size M, and no other, a variant: the cell for S is blank and writes nothing. That
        // is what makes M the size that cannot be removed below.
        StyleActions::saveStockIn(*data, stockIn(*data, QStringLiteral("A1001"), {{"", "2"}}));
        const SizeGroupRecord group = clothes(*data);
        struct Refused {
            std::function<void()> write;
            StyleRefusal reason;
            QString text;
        };
        // Each entry holds a write that must be refused, with the reason and the exact words for
        // the user. The first drops M, XL, XXL and XXXL at once, but the message names M, the one
        // size of them in use.
        const std::vector<Refused> refused{
            {[&] {
                 StyleActions::setSizes(*data, group.id, {"S", "L"});
             },
             StyleRefusal::SizeInUse, QStringLiteral("尺码“M”正被款式 A1001 使用，不能删除。")},
            {[&] { StyleActions::setSizes(*data, id, {}); }, StyleRefusal::NoSizes,
             QStringLiteral("尺码组里至少要有一个尺码。")},
            {[&] {
                 StyleActions::setSizes(*data, id, {"80B", "80B"});
             },
             StyleRefusal::Duplicate, QStringLiteral("尺码“80B”重复了。")},
            {[&] { StyleActions::addSizeGroup(*data, QStringLiteral("鞋"), {"45"}); }, StyleRefusal::Duplicate,
             QStringLiteral("尺码组“鞋”已经有了。")},
            {[&] { StyleActions::renameSizeGroup(*data, id, QStringLiteral("a\tb")); }, StyleRefusal::BadText,
             QStringLiteral("尺码组名称“a\tb”含有控制字符，请重新输入。")},
        };
        for (const Refused& r : refused) {
            try {
                r.write();
                // Reached when the write went through. QFAIL ends the test there, so a missing
                // refusal cannot pass unnoticed.
                QFAIL(qPrintable(r.text));
            } catch (const StyleRefused& e) {
                QCOMPARE(e.text(), r.text);
                QCOMPARE(int(e.reason()), int(r.reason));
            }
        }
        // The refused change asked for S and L alone; the group must still have its six sizes, so
        // nothing of it may have been written before the refusal.
        QCOMPARE(StyleActions::sizeGroup(data->database(), group.id)->sizes, group.sizes);
        StyleActions::setSizes(*data, group.id, {"XS", "S", "M", "L", "XL", "XXL", "XXXL"});
        // XS in front moves M from position 1 to 2, and its id must move with it. Variants refer
        // to a size by id, so a new id for the same name would cut them off from their size.
        QCOMPARE(StyleActions::sizeGroup(data->database(), group.id)->sizeIds[2], group.sizeIds[1]); // M kept
    }

    // A stock-in by style writes one stock record per cell with a quantity, as the stock-in panel writes one,
    // each knowing its variant; a refusal writes nothing.
    void savingAStockIn_data() {
        // A short word that savingAStockIn() turns into one change of an otherwise good stock-in.
        // A new row needs either a word known there or a text that is to be used as the quantity
        // of 白色 S.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("refusal"); // -1: saved
        QTest::addColumn<QString>("message");
        QTest::newRow("cells, empty cells") << "" << -1 << "";
        QTest::newRow("a duplicate colour") << "colour twice" << int(StyleRefusal::Duplicate) << "颜色“黑色”重复了。";
        QTest::newRow("a fraction") << "1.5" << int(StyleRefusal::BadQuantity)
                                    << "“白色 S”的数量“1.5”不对：请输入 0 到 100000 的整数。";
        QTest::newRow("too many") << "100001" << int(StyleRefusal::BadQuantity)
                                  << "“白色 S”的数量“100001”不对：请输入 0 到 100000 的整数。";
        QTest::newRow("a negative quantity")
            << "-1" << int(StyleRefusal::BadQuantity) << "“白色 S”的数量“-1”不对：请输入 0 到 100000 的整数。";
        QTest::newRow("nothing received")
            << "none" << int(StyleRefusal::NothingToSave) << "还没有输入任何数量，没有入库。";
        // X-1 belongs to a record inserted without a variant, so this shows that codes are checked
        // against plain stock records as well as against other styles.
        QTest::newRow("a code a stock record holds") << "code X-1" << int(StyleRefusal::CodeTaken)
                                                     << "编码“X-1”已经属于入库记录“围巾 红”，请为“白色 S”换一个编码。";
        // The code was not typed by anyone: B2001-01-S is what the save makes for the first colour
        // and size S of the other style.
        QTest::newRow("a code another style holds")
            << "code B2001-01-S" << int(StyleRefusal::CodeTaken)
            << "编码“B2001-01-S”已经属于款式 B2001 的“灰色 S”，请为“白色 S”换一个编码。";
        QTest::newRow("a code twice") << "code twice" << int(StyleRefusal::Duplicate)
                                      << "编码“Z-9”在这次入库里用了两次。";
        QTest::newRow("a code labels cannot encode")
            << "code 黑M" << int(StyleRefusal::CodeNotAscii)
            << "“白色 S”的编码“黑M”只能用字母、数字和常用符号（最多 64 个），标签才能打印它。";
        QTest::newRow("a number with a control character")
            << "number" << int(StyleRefusal::BadText) << "款号“A\u00011001”含有控制字符，请重新输入。";
        // The stock-in carries no style id and so asks for a new style. Its number differs from
        // B2001 in letter case alone, which must count as the same number.
        QTest::newRow("a number made meanwhile (other case)")
            << "number b2001" << int(StyleRefusal::ChangedElsewhere)
            << "款号“b2001”已经有了（可能刚由另一台收银机建立），请从款号的提示中选择它再入库。";
        QTest::newRow("a style changed by another till")
            << "stale" << int(StyleRefusal::ChangedElsewhere)
            << "您打开款式“B2001”以后，另一台收银机修改了它，这次没有入库。请重新选择款号再入库。";
    }

    void savingAStockIn() {
        QFETCH(QString, change);
        QFETCH(int, refusal);
        QFETCH(QString, message);
        const std::unique_ptr<DataModule> data = fixture->openData();
        // Another style and a stock record of an item, each holding a code.
        StyleStockIn other = stockIn(*data, QStringLiteral("B2001"), {{"1"}});
        // Replaces both default colours. The one cell has colour index 0 and so now means 灰色 S.
        other.colours = {QStringLiteral("灰色")};
        const SavedStockIn first = StyleActions::saveStockIn(*data, other);
        // Written by SQL to get a record that has a code but no variant. Its variant code in
        // stockRecords() is therefore blank.
        fixture->exec(QStringLiteral("insert into data (a,b,c,d,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                     "('围巾','红','X-1','配饰',5,1,5,9,0,0,1,5,'2026-12-01')"));
        const QStringList before = stockRecords();
        const qint64 variantsBefore = count(QStringLiteral("select count(*) from variants"));

        // The cells are 黑色 S blank, M 3, L 0, XL 12 and 白色 S 2. The last is cells.back(), which
        // the changes below alter, and this is why the messages in the table speak of “白色 S”.
        StyleStockIn in = stockIn(*data, QStringLiteral("A1001"), {{"", "3", "0", "12"}, {"2"}});
        // The order of the branches matters: "code twice" also starts with "code " and has to be
        // tested before the prefix, or "twice" would be taken as the code. mid(5) and mid(7) cut
        // off "code " and "number ". Whatever is left, such as "1.5" or "-1", becomes the
        // quantity.
        if (change == QLatin1String("colour twice"))
            in.colours[1] = QStringLiteral("黑色");
        else if (change == QLatin1String("none"))
            in.cells = {{0, in.cells[0].size, QStringLiteral("0"), {}}};
        else if (change == QLatin1String("code twice"))
            in.cells[1].code = in.cells.back().code = QStringLiteral("Z-9");
        else if (change.startsWith(QLatin1String("code ")))
            in.cells.back().code = change.mid(5);
        else if (change == QLatin1String("number"))
            in.number = QStringLiteral("A\u00011001");
        else if (change.startsWith(QLatin1String("number ")))
            in.number = change.mid(7);
        else if (!change.isEmpty() && change != QLatin1String("stale"))
            in.cells.back().quantity = change;
        // Both saves start from the revision returned by the first one. `elsewhere` goes first
        // with the sale price changed from 99 to 109, which moves the style's revision on, so the
        // save under test comes with an outdated one.
        if (change == QLatin1String("stale")) {
            // The window read B2001 at its first revision; another till changed its sale price since.
            in = stockIn(*data, QStringLiteral("B2001"), {{"1"}});
            in.colours = {QStringLiteral("灰色")};
            in.style = first.style;
            in.revision = first.revision;
            StyleStockIn elsewhere = in;
            elsewhere.salePrice = QStringLiteral("109");
            StyleActions::saveStockIn(*data, elsewhere);
        }
        // Taken anew because the other till's save in the "stale" case adds a stock record of its
        // own. Comparing with `before` would blame the refused save for it. The count of variants
        // needs no second reading, as that save uses 灰色 S again.
        const QStringList beforeWrite = stockRecords();
        try {
            const SavedStockIn saved = StyleActions::saveStockIn(*data, in);
            // Getting here means the save went through, so a row that expects a refusal fails on
            // this line. A row that expects a save fails in the handler below if it is refused.
            QCOMPARE(refusal, -1);
            const QStringList written{
                "A1001-01-M|黑色 M|3|3|棉麻衬衫|45|99|上衣|华达|A1001-01-M",
                "A1001-01-XL|黑色 XL|12|12|棉麻衬衫|45|99|上衣|华达|A1001-01-XL",
                "A1001-02-S|白色 S|2|2|棉麻衬衫|45|99|上衣|华达|A1001-02-S",
            };
            // Blank and "0" cells leave no record, so five cells give three. In the codes 01 and
            // 02 are the places of the colours in the list, followed by the name of the size.
            QCOMPARE(stockRecords(), before + written);
            QCOMPARE(int(saved.records.size()), 3);
            QCOMPARE(count(QStringLiteral("select count(*) from variants")), variantsBefore + 3);
            // The matrix: a row per colour, a column per size, each cell its variant's stock.
            const StyleMatrix m = StyleActions::matrixOf(data->database(), saved.style);
            QCOMPARE(m.style.colours, (QStringList{"黑色", "白色"}));
            // The columns are the sizes of the whole group, not just the three that were received.
            // A cell that never got stock has variant 0, as 黑色 S shows below.
            QCOMPARE(m.sizes, (QStringList{"S", "M", "L", "XL", "XXL", "XXXL"}));
            QCOMPARE(m.cells[0][1].stock, 3.0);
            QCOMPARE(m.cells[0][3].stock, 12.0);
            QCOMPARE(m.cells[1][0].stock, 2.0);
            QCOMPARE(m.cells[0][0].variant, qint64(0));
        } catch (const StyleRefused& e) {
            QCOMPARE(e.text(), message);
            QCOMPARE(int(e.reason()), refusal);
            QCOMPARE(stockRecords(), beforeWrite);
            QCOMPARE(count(QStringLiteral("select count(*) from variants")), variantsBefore);
            // The one style is B2001. A refused stock-in must not leave A1001 behind without
            // stock.
            QCOMPARE(count(QStringLiteral("select count(*) from styles")), qint64(1));
        }
    }

    // A restock of a style takes its variants again: one more stock record per cell, the matrix sums both,
    // and the style's revision stays unless the style itself changed (a colour added).
    void restockingAStyle() {
        const std::unique_ptr<DataModule> data = fixture->openData();
        const SavedStockIn first =
            StyleActions::saveStockIn(*data, stockIn(*data, QStringLiteral("A1001"), {{"1", "2"}}));
        // The number is in lower case with a space after it, yet the style is the one named by its
        // id, and the code checked below keeps the spelling A1001-01-S.
        StyleStockIn again = stockIn(*data, QStringLiteral("a1001 "), {{"4", "", "5"}});
        again.style = first.style;
        again.revision = first.revision;
        const SavedStockIn second = StyleActions::saveStockIn(*data, again);
        QCOMPARE(second.style, first.style);
        QCOMPARE(second.revision, first.revision + 1); // a variant (黑色 L) was added
        QCOMPARE(second.records[0].code, QStringLiteral("A1001-01-S"));
        // The save before raised the revision by adding a variant, so the next one has to start
        // from the new number. With the old one it would be refused as changed elsewhere.
        again.revision = second.revision;
        // A single cell whose variant exists already: a stock record is added but the style stays
        // as it is, so the revision must not move.
        again.cells = {{0, again.cells[0].size, QStringLiteral("1"), {}}};
        QCOMPARE(StyleActions::saveStockIn(*data, again).revision, second.revision);
        // 黑色 S was received three times, 1 + 4 + 1 = 6; M once with 2 and L once with 5. The three
        // purchases of S stay separate records under one code, as the count below shows.
        const StyleMatrix m = StyleActions::matrixOf(data->database(), first.style);
        QCOMPARE(m.cells[0][0].stock, 6.0);
        QCOMPARE(m.cells[0][1].stock, 2.0);
        QCOMPARE(m.cells[0][2].stock, 5.0);
        QCOMPARE(count(QStringLiteral("select count(*) from data where c='A1001-01-S'")), qint64(3));
        QCOMPARE(count(QStringLiteral("select count(*) from styles")), qint64(1));
    }

    // A variant's code sells across its purchases oldest first, exactly what they hold and not one more; the
    // matrix then tells what is left and what was sold, also after another till's sale and deletion.
    void sellingAVariant() {
        const std::unique_ptr<DataModule> data = fixture->openData();
        StyleStockIn in = stockIn(*data, QStringLiteral("A1001"), {{"", "3"}});
        in.day = QStringLiteral("2026-12-01");
        const SavedStockIn first = StyleActions::saveStockIn(*data, in);
        // Both purchases can use the revision of the first save, since the second one adds stock
        // to a variant that exists and does not change the style.
        in.style = first.style;
        in.revision = first.revision;
        in.cells[1].quantity = QStringLiteral("2");
        in.day = QStringLiteral("2026-12-20");
        StyleActions::saveStockIn(*data, in);
        data->showAllStock(ZeroStock::Shown);
        // Looks the code up on each call and makes one basket line of it: the first purchase found
        // becomes stockKey and the others go into morePurchases, so the line can draw on them all.
        // front() needs at least one purchase with stock.
        auto basket = [&](int quantity) {
            const CounterActions::ScanFound found = CounterActions::lookUp(*data, QStringLiteral("a1001-01-m"));
            Basket b;
            b.day = QStringLiteral("2027-01-04");
            BasketLine line;
            line.stockKey = found.withStock.front().key;
            for (size_t i = 1; i < found.withStock.size(); ++i)
                line.morePurchases.push_back(found.withStock[i].key);
            line.price = QStringLiteral("99");
            line.quantity = QString::number(quantity);
            b.lines.push_back(line);
            return b;
        };
        // The two purchases hold 3 + 2 = 5 pieces, so 6 is refused as a whole. The sale of 4 that
        // follows works out only if this attempt took nothing.
        QVERIFY_THROWS_EXCEPTION(CheckoutRefused, CounterActions::checkout(data->database(), basket(6)));
        // Takes all 3 pieces of 1 December and then 1 of the 2 of 20 December, which leaves 0 and
        // 1.
        CounterActions::checkout(data->database(), basket(4));
        QCOMPARE(count(QStringLiteral("select [7] from data where day1='2026-12-01'")), qint64(0));
        QCOMPARE(count(QStringLiteral("select [7] from data where day1='2026-12-20'")), qint64(1));
        StyleMatrix m = StyleActions::matrixOf(data->database(), first.style);
        QCOMPARE(m.cells[0][1].stock, 1.0);
        QCOMPARE(m.cells[0][1].sold, 4.0);
        // Another till sells the last one and deletes the older purchase.
        Database other;
        fixture->openDatabase(other);
        CounterActions::checkout(other, basket(1));
        // Deleting the older purchase also takes its 3 sold pieces out of the figures. What
        // remains is the later purchase, 2 received and none left, so the sold quantity falls from
        // 4 to 2 although one more piece was sold.
        other.execute(QStringLiteral("delete from data where day1='2026-12-01'"));
        m = StyleActions::matrixOf(data->database(), first.style);
        QCOMPARE(m.cells[0][1].stock, 0.0);
        QCOMPARE(m.cells[0][1].sold, 2.0);
        const std::vector<StyleSummary> list = StyleActions::styleList(data->database());
        QCOMPARE(int(list.size()), 1);
        QCOMPARE(list[0].sold, 2.0);
        QCOMPARE(list[0].stock, 0.0);
    }

    // Two tills saving the same new style at once: the one that commits second writes nothing and is told
    // so in the user's words, whether it waited for the other's lock (the file) or met its new style in
    // the index (the server).
    void twoTillsMakeOneStyleAtOnce() {
        const std::unique_ptr<DataModule> data = fixture->openData();
        Database other;
        fixture->openDatabase(other);
        const StyleStockIn in = stockIn(*data, QStringLiteral("A1001"), {{"1", "2"}});
        // Takes the write lock before the save starts and holds it with the new style not yet
        // committed. style_key is the number in lower case, the value on which the two new styles
        // collide.
        other.begin(Database::Begin::Writing);
        other.execute(QStringLiteral("insert into styles (style_no, style_key, name, price, sale_price, size_group, "
                                     "revision) values ('A1001', 'a1001', '另一台的衬衫', 10, 20, ?, 1)"),
                      {in.sizeGroup});
        // The other till commits while this one waits for it.
        std::thread commit([&] {
            // The pause gives the save below time to begin while the transaction is still open.
            // From here until join() the connection `other` belongs to this thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            other.commit();
        });
        // Starts with a reason the test does not expect, so that a save that goes through, or an
        // error of another kind, fails the comparison below.
        StyleRefusal reason = StyleRefusal::Gone;
        QString text;
        try {
            StyleActions::saveStockIn(*data, in);
        } catch (const StyleRefused& e) {
            reason = e.reason();
            text = e.text();
        } catch (const AppError& e) {
            text = e.text();
        }
        // Must come before the first check: a failed QVERIFY2 returns from the test, and
        // destroying a std::thread that is still joinable ends the program.
        commit.join();
        QVERIFY2(text.contains(QStringLiteral("另一台收银机")), qPrintable(text));
        QCOMPARE(int(reason), int(StyleRefusal::ChangedElsewhere));
        // The style that remains is the other till's. Nothing of the losing save may stay, neither
        // stock records nor variants.
        QCOMPARE(count(QStringLiteral("select count(*) from data")), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from variants")), qint64(0));
        QCOMPARE(count(QStringLiteral("select count(*) from styles")), qint64(1));
    }

    // A variant's code stays with its colour and size: the stock-in panel refuses it for another record, a
    // record received by style keeps its code, and records of items go on as before.
    void aVariantsCodeStaysWithIt() {
        const std::unique_ptr<DataModule> data = fixture->openData();
        const SavedStockIn saved = StyleActions::saveStockIn(*data, stockIn(*data, QStringLiteral("A1001"), {{"2"}}));
        // The code is that of 黑色 S in lower case with a space after it. It must be recognised all
        // the same, and the message quotes it without the space.
        StockEntry item{QStringLiteral("围巾"),
                        QStringLiteral("红"),
                        QStringLiteral("a1001-01-s "),
                        QStringLiteral("配饰"),
                        {},
                        {},
                        QStringLiteral("5"),
                        QStringLiteral("1"),
                        QStringLiteral("9"),
                        QStringLiteral("2027-01-04")};
        // Gives the text of the refusal, or an empty string if the write went through, so a
        // refusal that does not come shows up as a difference in the comparison.
        const auto refusal = [](const std::function<void()>& write) {
            try {
                write();
            } catch (const AppError& e) {
                return e.text();
            }
            return QString();
        };
        QCOMPARE(refusal([&] { StockActions::addStock(*data, item); }),
                 QStringLiteral(
                     "编码“a1001-01-s”已经属于款式 A1001 的“黑色 S”，请换一个编码，或用“按款入库”给这个款式入库。"));
        item.code = QStringLiteral("W-1");
        const qint64 plain = StockActions::addStock(*data, item);
        StockEntry changed = item;
        changed.code = QStringLiteral("A1001-01-S");
        QCOMPARE(refusal([&] { StockActions::changeStock(*data, plain, item, changed); }),
                 QStringLiteral(
                     "编码“A1001-01-S”已经属于款式 A1001 的“黑色 S”，请换一个编码，或用“按款入库”给这个款式入库。"));
        changed.code = QStringLiteral("W-2");
        // `item` can still serve as the entry before the change, because the refused attempt above
        // has left the record as it was.
        StockActions::changeStock(*data, plain, item, changed);
        // Repeats the values stockIn() gave the record, with model 黑色 S and quantity 2, so that
        // each change below differs from it in one field.
        StockEntry variantRecord{QStringLiteral("棉麻衬衫"),  QStringLiteral("黑色 S"), QStringLiteral("A1001-01-S"),
                                 QStringLiteral("上衣"),      QStringLiteral("华达"),   {},
                                 QStringLiteral("45"),        QStringLiteral("2"),      QStringLiteral("99"),
                                 QStringLiteral("2027-01-04")};
        StockEntry recoded = variantRecord;
        recoded.code = QStringLiteral("X-9");
        QCOMPARE(refusal([&] { StockActions::changeStock(*data, saved.records[0].stockKey, variantRecord, recoded); }),
                 QStringLiteral("这条入库记录是款式 A1001 的“黑色 S”的，它的编码不能修改。"));
        // Its other fields change as for any record.
        recoded = variantRecord;
        recoded.salePrice = QStringLiteral("89");
        StockActions::changeStock(*data, saved.records[0].stockKey, variantRecord, recoded);
        QCOMPARE(count(QStringLiteral("select [4] from data where c='A1001-01-S'")), qint64(89));
    }

    // The stock-in by style as a user works it: the style typed field by field, colours added, quantities
    // typed cell by cell (the totals following each keystroke), saved once; a second press writes nothing,
    // and the labels of the pieces received decode to their codes.
    void theStockInWindowAsAUserWorksIt() {
        auto shop = fixture->start();
        QVERIFY(shop);
        shop->mainForm().findChild<QAction*>(QStringLiteral("StyleStockInAction"))->trigger();
        StyleStockInWindow& w = shop->styleStockIn();
        QTRY_VERIFY(w.isVisible());
        // Widgets are looked up by object name, and findChild returns null for a name that does
        // not exist. Renaming a widget in the window therefore makes these tests crash rather than
        // fail on a check.
        auto edit = [&](const char* name) { return w.findChild<QLineEdit*>(QLatin1String(name)); };
        auto box = [&](const char* name) { return w.findChild<QComboBox*>(QLatin1String(name)); };
        QTest::keyClicks(edit("StyleNumberEdit"), QStringLiteral("A1001"));
        QTest::keyClick(edit("StyleNumberEdit"), Qt::Key_Tab);
        edit("StyleNameEdit")->setText(QStringLiteral("棉麻衬衫")); // typed through an input method
        box("StyleCategoryBox")->setEditText(QStringLiteral("上衣"));
        box("StyleSupplierBox")->setEditText(QStringLiteral("华达"));
        box("StyleSeasonBox")->setEditText(QStringLiteral("2027春"));
        QTest::keyClicks(edit("StylePurchasePrice"), QStringLiteral("45"));
        QTest::keyClicks(edit("StyleSalePrice"), QStringLiteral("99"));
        QCOMPARE(box("SizeGroupBox")->currentText(), QStringLiteral("服装（S M L XL XXL XXXL）"));
        for (const QString& colour : {QStringLiteral("黑色"), QStringLiteral("白色"), QStringLiteral("藏青")}) {
            edit("ColourEdit")->setText(colour);
            QTest::keyClick(edit("ColourEdit"), Qt::Key_Return);
        }
        // A colour twice is said so and not added.
        fixture->dialogs().expectWarning(QStringLiteral("颜色“白色”已经有了。"));
        edit("ColourEdit")->setText(QStringLiteral("白色"));
        w.findChild<QPushButton*>(QStringLiteral("AddColourButton"))->click();
        VERIFY_DIALOGS(*fixture);
        edit("ColourEdit")->clear();
        SizeColourGrid* grid = w.findChild<SizeColourGrid*>(QStringLiteral("SizeColourGrid"));
        QCOMPARE(grid->colours(), (QStringList{"黑色", "白色", "藏青"}));
        QCOMPARE(grid->columnCount(), 7); // six sizes and the sums
        auto* total = w.findChild<QLabel*>(QStringLiteral("StyleTotalLabel"));
        // The line edit of the cell being typed in.
        auto typing = [grid]() -> QWidget* {
            // The editor is made when typing starts and is a child of the grid. An editor that has
            // just been closed may still be among the children, so the visible one is looked for.
            for (QLineEdit* e : grid->findChildren<QLineEdit*>(QStringLiteral("SizeColourCellEdit")))
                if (e->isVisible())
                    return e;
            return nullptr;
        };
        // 黑色 M: typed, the total follows the keystroke before Enter; Enter goes on to 黑色 L.
        grid->setFocus();
        grid->setCurrentCell(0, 1);
        QTest::keyClicks(grid, QStringLiteral("3"));
        QCOMPARE(total->text(), QStringLiteral("合计：3 件"));
        QVERIFY(typing());
        // After Enter the next cell is already open for typing, which is why the following keys go
        // to typing() and not to the grid.
        QTest::keyClick(typing(), Qt::Key_Return);
        QCOMPARE(grid->currentColumn(), 2);
        QTest::keyClicks(typing(), QStringLiteral("2"));
        QTest::keyClick(typing(), Qt::Key_Tab);
        QCOMPARE(grid->currentColumn(), 3);
        // The last size of a row goes on to the next colour, never onto the sums.
        grid->setCurrentCell(0, 5);
        QTest::keyClicks(grid, QStringLiteral("1"));
        QTest::keyClick(typing(), Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentColumn(), 0);
        QTest::keyClicks(typing(), QStringLiteral("5"));
        QTest::keyClick(typing(), Qt::Key_Return);
        // A number typed over a cell replaces it.
        grid->setCurrentCell(0, 1);
        QTest::keyClicks(grid, QStringLiteral("4"));
        QTest::keyClick(typing(), Qt::Key_Return);
        QCOMPARE(grid->quantity(0, 1), QStringLiteral("4"));
        // 黑色 now has M 4, L 2 and XXXL 1, together 7, and 白色 has S 5, which makes 12. Row 3, below
        // the three colours, holds the sums per size.
        QCOMPARE(total->text(), QStringLiteral("合计：12 件"));
        QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("7"));
        QCOMPARE(grid->item(3, 1)->text(), QStringLiteral("4"));
        // The second colour moved up: its quantities go with it.
        grid->setCurrentCell(1, 0);
        w.findChild<QPushButton*>(QStringLiteral("ColourUpButton"))->click();
        QCOMPARE(grid->colours(), (QStringList{"白色", "黑色", "藏青"}));
        QCOMPARE(grid->quantity(0, 0), QStringLiteral("5"));
        // 藏青 M comes with the maker's barcode, scanned into the cell's code.
        grid->setCurrentCell(2, 1);
        QTest::keyClicks(grid, QStringLiteral("1"));
        QTest::keyClick(typing(), Qt::Key_Return);
        // Enter has moved on from the cell, and the code field belongs to the current one, so the
        // cell is chosen again before the barcode is typed.
        grid->setCurrentCell(2, 1);
        auto* code = edit("VariantCodeEdit");
        QCOMPARE(code->placeholderText(), QStringLiteral("A1001-03-M"));
        QTest::keyClicks(code, QStringLiteral("6901234567892"));
        auto* save = w.findChild<QPushButton*>(QStringLiteral("SaveStyleButton"));
        save->click();
        // 白色 was moved up before saving, so it has 01 in its codes and 黑色 has 02. 藏青 M carries the
        // scanned barcode instead of the proposed A1001-03-M. The pieces are 5 + 4 + 2 + 1 + 1 =
        // 13.
        QCOMPARE(stockRecords(), (QStringList{
                                     "A1001-01-S|白色 S|5|5|棉麻衬衫|45|99|上衣|华达|A1001-01-S",
                                     "A1001-02-M|黑色 M|4|4|棉麻衬衫|45|99|上衣|华达|A1001-02-M",
                                     "A1001-02-L|黑色 L|2|2|棉麻衬衫|45|99|上衣|华达|A1001-02-L",
                                     "A1001-02-XXXL|黑色 XXXL|1|1|棉麻衬衫|45|99|上衣|华达|A1001-02-XXXL",
                                     "6901234567892|藏青 M|1|1|棉麻衬衫|45|99|上衣|华达|6901234567892",
                                 }));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("StyleSavedLabel"))->text(),
                 QStringLiteral("已入库：5 条记录，共 13 件。"));
        QCOMPARE(total->text(), QStringLiteral("合计：0 件"));
        // Pressed again: nothing more is written.
        fixture->dialogs().expectError(QStringLiteral("还没有输入任何数量，没有入库。"));
        save->click();
        VERIFY_DIALOGS(*fixture);
        QCOMPARE(count(QStringLiteral("select count(*) from data")), qint64(5));
        // The stock list shows them at once; the cell's code is now its variant's own.
        QTRY_COMPARE(shop->data().stockList().rowCount(), 5);
        grid->setCurrentCell(2, 1);
        QCOMPARE(code->text(), QStringLiteral("6901234567892"));
        QVERIFY(code->isReadOnly());
        // Decoding the labels takes two outside programs. Where one is absent the test ends here
        // and passes on the checks made so far.
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            return;
        const QString pdf = fixture->path(QStringLiteral("style-labels.pdf"));
        fixture->dialogs().expectSaveFile(pdf);
        // The labels are those of the stock-in saved before, although the grid has been emptied
        // and a save without quantities was refused since.
        w.findChild<QPushButton*>(QStringLiteral("StyleLabelsButton"))->click();
        VERIFY_DIALOGS(*fixture);
        QProcess pages;
        // The last argument is the start of the image names: chopped(4) removes ".pdf", and
        // pdftoppm adds a dash and the page number, which the pattern below picks up.
        pages.start(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, pdf.chopped(4)});
        QVERIFY(pages.waitForFinished(30000));
        QStringList codes;
        const QDir dir = QFileInfo(pdf).dir();
        // pdftoppm pads the page numbers with zeros to equal length, so the order by name is the
        // order of the pages.
        for (const QString& image : dir.entryList({QStringLiteral("style-labels-*.png")}, QDir::Files, QDir::Name)) {
            QProcess zbar;
            zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), dir.filePath(image)});
            QVERIFY(zbar.waitForFinished(30000));
            codes << QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        }
        // One entry per piece, not per record, in the order the records were saved: 13 in all. As
        // each page image adds one entry to `codes`, this also requires one label to a page.
        QStringList expected;
        for (const auto& [code, n] : std::vector<std::pair<QString, int>>{
                 {"A1001-01-S", 5}, {"A1001-02-M", 4}, {"A1001-02-L", 2}, {"A1001-02-XXXL", 1}, {"6901234567892", 1}})
            for (int i = 0; i < n; ++i)
                expected << code;
        QCOMPARE(codes, expected);
    }

    // The stock by style follows the shop: its list and matrix change when another till sells; a search
    // finds a style by its number, the initials of its name and its season; with the sold quantities shown
    // a cell tells both.
    void theStockByStyleFollowsTheShop() {
        auto shop = fixture->start();
        QVERIFY(shop);
        StyleActions::saveStockIn(shop->data(),
                                  stockIn(shop->data(), QStringLiteral("A1001"), {{"2", "3"}, {"", "1"}}));
        StyleStockIn other = stockIn(shop->data(), QStringLiteral("B2001"), {{"1"}});
        other.name = QStringLiteral("牛仔裤");
        other.season = QStringLiteral("2026秋");
        StyleActions::saveStockIn(shop->data(), other);
        shop->mainForm().findChild<QToolButton*>(QStringLiteral("StyleStockButton"))->click();
        StyleStockWindow& w = shop->styleStock();
        QTRY_VERIFY(w.isVisible());
        QTableWidget* list = w.findChild<QTableWidget*>(QStringLiteral("StyleList"));
        QCOMPARE(list->rowCount(), 2);
        MatrixTable* matrix = w.findChild<MatrixTable*>(QStringLiteral("StyleMatrix"));
        QCOMPARE(matrix->item(0, 0)->text(), QStringLiteral("2"));
        QCOMPARE(matrix->item(0, 1)->text(), QStringLiteral("3"));
        // Row 2 is the row of sums below two colours and column 6 the column of sums after six
        // sizes: 2 + 3 + 1 = 6.
        QCOMPARE(matrix->item(2, 6)->text(), QStringLiteral("6"));
        // At or below the shop's low-stock threshold (5 until set): red; a colour and size never received: grey.
        QCOMPARE(matrix->item(0, 1)->foreground().color(), Palette::lowStock);
        QCOMPARE(matrix->item(0, 2)->foreground().color(), QColor(Qt::gray));
        auto* search = w.findChild<QLineEdit*>(QStringLiteral("StyleSearchEdit"));
        // "nzk" and "mmcs" are the pinyin initials of 牛仔裤 and 棉麻衬衫. Each text fits one of the two
        // styles only, as they differ in number, name and season.
        for (const auto& [text, found] : std::vector<std::pair<QString, QString>>{
                 {"b20", "B2001"}, {"nzk", "B2001"}, {"2027春", "A1001"}, {"mmcs", "A1001"}}) {
            search->setText(text);
            QCOMPARE(list->rowCount(), 1);
            QCOMPARE(list->item(0, 0)->text(), found);
        }
        search->clear();
        // The searches have changed the list, so A1001 is selected again for the matrix checks
        // that follow.
        list->setCurrentCell(0, 0);
        // Another till sells two 黑色 M.
        Database till;
        fixture->openDatabase(till);
        Basket basket;
        basket.day = QStringLiteral("2027-01-04");
        BasketLine line;
        Statement key = till.prepare(QStringLiteral("select rowkey from data where c='A1001-01-M'"));
        key.step();
        line.stockKey = key.integer(0);
        // Lets go of the finished query before the checkout writes over the same connection.
        key = Statement();
        line.price = QStringLiteral("99");
        line.quantity = QStringLiteral("2");
        basket.lines.push_back(line);
        CounterActions::checkout(till, basket);
        // Asks the shop to take in the other connection's changes now. The matrix may follow a
        // little later through the event loop, hence the QTRY_COMPARE for 3 - 2 = 1.
        shop->data().catchUp();
        QTRY_COMPARE(matrix->item(0, 1)->text(), QStringLiteral("1"));
        QCOMPARE(list->item(0, 5)->text(), QStringLiteral("2"));
        QCOMPARE(list->item(0, 6)->text(), QStringLiteral("33.3%")); // 2 sold of 6
        w.findChild<QCheckBox*>(QStringLiteral("ShowSoldBox"))->setChecked(true);
        QCOMPARE(matrix->item(0, 1)->text(), QStringLiteral("1 / 售2"));
    }

    // A style number typed at the scan box shows its matrix; a double click on a colour and size puts that
    // variant into the basket.
    void aStyleNumberAtTheCounter() {
        auto shop = fixture->start();
        QVERIFY(shop);
        StyleActions::saveStockIn(shop->data(), stockIn(shop->data(), QStringLiteral("A1001"), {{"", "3"}}));
        // The scan that follows should meet a shop whose stock list already has the record.
        QTRY_COMPARE(shop->data().stockList().rowCount(), 1);
        bool picked = false;
        // Queued before the keys are sent, because the picker holds up the key press until it is
        // closed. The timer fires while it is open and answers it.
        QTimer::singleShot(0, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<StylePicker*>(top); picker && picker->isVisible()) {
                    MatrixTable* grid = picker->findChild<MatrixTable*>(QStringLiteral("StylePickerGrid"));
                    QCOMPARE(grid->currentRow(), 0);
                    // S was left blank in the stock-in, so the picker starts on M in column 1, and
                    // Return chooses that cell.
                    QCOMPARE(grid->currentColumn(), 1); // the first cell with stock
                    QTest::keyClick(grid, Qt::Key_Return);
                    picked = true;
                }
        });
        QLineEdit* scan = shop->mainForm().scanEdit();
        QTest::keyClicks(scan, QStringLiteral("a1001"));
        QTest::keyClick(scan, Qt::Key_Return);
        // Proves that the picker really appeared. Without this check the checks inside the timer
        // could be skipped without anyone noticing.
        QVERIFY(picked);
        QTRY_COMPARE(shop->counter().lineCount(), 1);
    }
};

// The moc file is included after it because a class with Q_OBJECT that is declared in a .cpp file
// needs its generated code in the same file.
PELLORA_TEST_ON_EACH_ENGINE(StylesTest, QApplication)
#include "test_styles.moc"
