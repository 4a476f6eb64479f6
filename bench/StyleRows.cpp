// Styles in colours and sizes on the real windows: a stock-in of a whole style, the stock by style, its search
// and matrix, a variant scanned at the counter and a checkout whose lines take from several purchases.
#include "Bench.h"

#include "app/frame/MainForm.h"
#include "counter/CounterWindow.h"
#include "program/Shop.h"
#include "sales/SalesDetailWindow.h"
#include "store/engine/Database.h"
#include "store/engine/RawScan.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "styles/MatrixTable.h"
#include "styles/SizeColourGrid.h"
#include "styles/StyleActions.h"
#include "styles/StyleStockInWindow.h"
#include "styles/StyleStockWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The stock-in row below hands these colours to the grid and then fills colours 0 to 5 by number,
// so the list must keep at least six entries. The order matters too: a colour's place, counted
// from 1, goes into its variants' codes.
const QStringList kColours{"黑色", "白色", "藏青", "灰色", "卡其", "酒红"};
// Names repeat after 8 styles and categories after 4, so a name always meets the same category:
// style 9 is 修身牛仔裤9 (9 % 8 = 1) in 裤装 (9 % 4 = 1).
const QStringList kNames{"棉麻衬衫", "修身牛仔裤", "针织开衫", "连帽卫衣",
                         "羊毛大衣", "雪纺连衣裙", "休闲西装", "运动短裤"};
const QStringList kCategories{"上衣", "裤装", "外套", "裙装"};
const QStringList kSeasons{"2026春", "2026夏", "2026秋", "2026冬", "2027春"};

// The style number of the generated style `i`.
QString styleNumber(int i) { return QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')); }

// `count` styles of six colours in the six clothes sizes, each variant with one purchase of 5 pieces, written
// as the stock-in by style writes them (a stock record per variant, its variant beside it), in one go.
void generateStyles(Database& db, int count) {
    namespace S = Schema::Stock;
    namespace Y = Schema::Style;
    // The vector must outlive the loop, because `clothes` is a reference into it. At least one
    // size group has to exist, as front() needs an element.
    const std::vector<SizeGroupRecord> groups = StyleActions::sizeGroups(db);
    const SizeGroupRecord& clothes = groups.front();
    Transaction tx(db);
    // The five inserts are prepared once and bound again for each record, so thousands of rows do
    // not have their statements parsed anew. The last argument names the key column that the
    // insert gives back.
    Statement style = db.prepareInsert(Y::table,
                                       {Y::number, Y::numberKey, Y::name, Y::nameKey, Y::category, Y::supplier,
                                        Y::season, Y::price, Y::salePrice, Y::sizeGroup, Y::revision},
                                       Y::id);
    Statement colour =
        db.prepareInsert(Schema::StyleColour::table,
                         {Schema::StyleColour::style, Schema::StyleColour::name, Schema::StyleColour::position},
                         Schema::StyleColour::id);
    Statement variant = db.prepareInsert(
        Schema::Variant::table,
        {Schema::Variant::style, Schema::Variant::colour, Schema::Variant::size, Schema::Variant::code},
        Schema::Variant::id);
    Statement stock = db.prepareInsert(S::table,
                                       {S::name, S::model, S::code, S::category, S::nameKey, S::modelKey, S::supplier,
                                        S::price, S::quantity, S::amount, S::salePrice, S::soldQuantity, S::soldAmount,
                                        S::stockQuantity, S::stockAmount, S::day},
                                       S::key);
    Statement link = db.prepareInsert(Schema::StyleStock::table,
                                      {Schema::StyleStock::stock, Schema::StyleStock::variant}, Schema::StyleStock::id);
    // Binds one row, runs it and reads the new key from the first column, then resets the
    // statement for its next use. The values must come in the order of the columns named when the
    // statement was prepared.
    auto insert = [](Statement& st, const QVariantList& values) {
        st.bind(values);
        st.step();
        const qint64 key = st.integer(0);
        st.reset();
        return key;
    };
    for (int i = 0; i < count; ++i) {
        const QString number = styleNumber(i);
        const QString name = kNames[i % kNames.size()] + QString::number(i);
        const QString category = kCategories[i % kCategories.size()];
        // Spreads the purchases over 700 days, from 2025-01-01 to 2026-12-01. None falls before
        // 2025, and the checkout below depends on that to tell these purchases from its older
        // ones.
        const QDate day = QDate(2025, 1, 1).addDays(i % 700);
        // Parents are written before children: the style's key goes into its colours and variants,
        // and a variant's key into the link to its stock record.
        const qint64 styleId =
            insert(style, {number, number.toLower(), name, PinyinInitials(name), category, QStringLiteral("华达"),
                           kSeasons[i % kSeasons.size()], 45.0, 99.0, clothes.id, 1});
        for (int c = 0; c < kColours.size(); ++c) {
            // Positions start at 1, while the loop counts from 0.
            const qint64 colourId = insert(colour, {styleId, kColours[c], c + 1});
            for (int s = 0; s < clothes.sizes.size(); ++s) {
                // The code is built from the style number, the colour's position and the size with
                // its position, both from 1. The scans below rebuild codes with the same call, so
                // a change to these arguments must be made there as well.
                const QString code = StyleActions::proposedCode(number, c + 1, clothes.sizes[s], s + 1);
                const QString model = StyleActions::modelOf(kColours[c], clothes.sizes[s]);
                // sizes and sizeIds run in parallel: the same index gives a size's name and its
                // key.
                const qint64 variantId = insert(variant, {styleId, colourId, clothes.sizeIds[size_t(s)], code});
                // 5 pieces at 45 make the amount 225; nothing is sold, so stock quantity and stock
                // amount repeat 5 and 225.
                const qint64 key =
                    insert(stock, {name, model, code, category, PinyinInitials(name), PinyinInitials(model),
                                   QStringLiteral("华达"), 45.0, 5.0, 225.0, 99.0, 0.0, 0.0, 5.0, 225.0, day});
                insert(link, {key, variantId});
            }
        }
    }
    tx.commit();
}

} // namespace

// Works through stock-in, the stock by style and the counter on one shop. The generated styles
// K0000 to K1999 are the ground for the later parts, which find their codes by number.
void styleRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    constexpr int kStyles = 2000;
    // A shop that already has 2,000 styles is used as it is, so the slow generation is not
    // repeated.
    if (StyleActions::styleList(db).size() < size_t(kStyles)) {
        QElapsedTimer t;
        t.start();
        generateStyles(db, kStyles);
        out << "  generated " << kStyles << " styles of 6 colours x 6 sizes (" << kStyles * 36
            << " variants and stock records) in " << num(msSince(t) / 1000.0) << " s\n";
        // Shows the line at once, before the long measurements start.
        out.flush();
    }
    // The styles were written by statements, past the program's lists, so the lists are brought up
    // to date before the windows use them.
    bench.freshLists();

    // A stock-in of a new style in 6 colours and 6 sizes through its window: 36 stock records, the lists and
    // the summary up to date; the raw side inserts the same records and their variants in one transaction.
    {
        StyleStockInWindow& window = shop.styleStockIn();
        window.show();
        QApplication::processEvents();
        int next = 0;
        // Enters a whole style as a user would. The number counts up (N1, N2, ...), so each
        // filling is a new style and not a further purchase of an old one.
        auto fill = [&] {
            window.findChild<QLineEdit*>(QStringLiteral("StyleNumberEdit"))->setText(QStringLiteral("N%1").arg(++next));
            // setText does not send editingFinished as leaving the box would, so the window is
            // told directly to take the number.
            window.takeStyleNumber();
            window.findChild<QLineEdit*>(QStringLiteral("StyleNameEdit"))->setText(QStringLiteral("新款风衣"));
            window.findChild<QComboBox*>(QStringLiteral("StyleCategoryBox"))->setEditText(QStringLiteral("外套"));
            window.findChild<QLineEdit*>(QStringLiteral("StylePurchasePrice"))->setText(QStringLiteral("120"));
            window.findChild<QLineEdit*>(QStringLiteral("StyleSalePrice"))->setText(QStringLiteral("299"));
            SizeColourGrid* grid = window.grid();
            // Gives the grid its six colours and keeps the sizes it already has; the shape must be
            // set before the quantities, which address cells by colour and size. 36 cells of 3
            // pieces make 108.
            grid->setShape(kColours, grid->sizes());
            for (int c = 0; c < 6; ++c)
                for (int s = 0; s < 6; ++s)
                    grid->setQuantity(c, s, QStringLiteral("3"));
        };
        // Looked up once outside the measurement, so the timed part is the click and what follows
        // from it.
        auto* save = window.findChild<QPushButton*>(QStringLiteral("SaveStyleButton"));
        int raw = 0;
        row(QStringLiteral("a stock-in by style of 36 cells (write, lists, summary)"),
            interleaved(
                runs,
                [&] {
                    save->click();
                    shop.mainForm().grid()->repaint();
                },
                [&] {
                    Transaction tx(db);
                    // The prefix R keeps the raw styles apart from the N numbers typed into the
                    // window and the generated K numbers.
                    const QString number = QStringLiteral("R%1").arg(++raw);
                    const qint64 style = db.insert(Schema::Style::table,
                                                   {{Schema::Style::number, number},
                                                    {Schema::Style::numberKey, number.toLower()},
                                                    {Schema::Style::name, QStringLiteral("新款风衣")},
                                                    {Schema::Style::price, 120.0},
                                                    {Schema::Style::salePrice, 299.0},
                                                    {Schema::Style::sizeGroup, 1},
                                                    {Schema::Style::revision, 1}},
                                                   Schema::Style::id);
                    // Each cell takes three inserts (variant, stock record, link), so with the
                    // style itself a raw run makes 1 + 36 x 3 = 109 inserts before its one commit.
                    for (int c = 0; c < 6; ++c)
                        for (int s = 0; s < 6; ++s) {
                            // Colour and size stand in the code as loop numbers, from R1-0-0 to
                            // R1-5-5, which makes the 36 codes distinct.
                            const QString code = QStringLiteral("%1-%2-%3").arg(number).arg(c).arg(s);
                            const qint64 variant = db.insert(Schema::Variant::table,
                                                             {{Schema::Variant::style, style},
                                                              {Schema::Variant::colour, c},
                                                              {Schema::Variant::size, s},
                                                              {Schema::Variant::code, code}},
                                                             Schema::Variant::id);
                            const qint64 key = db.insert(Schema::Stock::table,
                                                         {{Schema::Stock::name, QStringLiteral("新款风衣")},
                                                          {Schema::Stock::code, code},
                                                          {Schema::Stock::quantity, 3.0},
                                                          {Schema::Stock::stockQuantity, 3.0}},
                                                         Schema::Stock::key);
                            db.insert(Schema::StyleStock::table,
                                      {{Schema::StyleStock::stock, key}, {Schema::StyleStock::variant, variant}},
                                      Schema::StyleStock::id);
                        }
                    tx.commit();
                },
                [&] {
                    // The lists are refreshed and the window filled in the preparation, so typing
                    // the style does not count towards the saving.
                    bench.freshLists();
                    fill();
                }));
        window.hide();
    }

    // The stock by style: opened (the list of every style read and shown), a keystroke of its search, one
    // style's matrix shown.
    {
        StyleStockWindow& window = shop.styleStock();
        // The raw scan runs the statement behind the style list, so the difference between the two
        // figures is what the window adds to the reading.
        const Sql listSql = StyleActions::styleListStatement();
        row(QStringLiteral("opening the stock by style (%1 styles)").arg(StyleActions::styleList(db).size()),
            interleaved(
                runs,
                [&] {
                    // The window is hidden again before each run; showing one that is already
                    // visible would measure next to nothing.
                    window.show();
                    window.repaint();
                },
                [&] { rawScan(db, listSql); }, [&] { window.hide(); }));
        auto* search = window.findChild<QLineEdit*>(QStringLiteral("StyleSearchEdit"));
        int found = 0;
        // The timing is kept in a variable first because `found` is set while the runs go on; with
        // both in one call, the label could be built before the search has counted.
        const Timing keystroke = interleaved(
            runs,
            [&] {
                // The box holds K0 beforehand, so this is one added letter. Of the generated
                // numbers, K0100 to K0199 begin with K01, which is 100 styles.
                search->setText(QStringLiteral("K01"));
                window.repaint();
                found = window.list()->rowCount();
            },
            nullptr, [&] { search->setText(QStringLiteral("K0")); });
        row(QStringLiteral("a keystroke of its search (\"K01\", %1 styles found)").arg(found), keystroke);
        // Brings back the whole list, which the next row needs in order to step through its first
        // 50 rows.
        search->clear();
        int at = 0;
        row(QStringLiteral("one style's matrix shown (6 colours x 6 sizes)"),
            interleaved(
                runs,
                [&] {
                    // Moves to another row in each run (1, 2, ... 49, 0, 1), because setting the
                    // cell that is already current would not signal a change.
                    window.list()->setCurrentCell(++at % 50, 0);
                    window.matrix()->repaint();
                },
                nullptr));
        window.hide();
    }

    // The counter: a variant's code scanned to its basket line; then a checkout of ten variants whose lines
    // take from three purchases each (1, 1 and 5 pieces, oldest first), the purchases filled again untimed.
    {
        CounterWindow& counter = shop.counter();
        // The code of style K0007 in its second colour (白色) and size M at position 2. It matches a
        // generated variant as long as M is the second size of the first size group.
        const QString code = StyleActions::proposedCode(styleNumber(7), 2, QStringLiteral("M"), 2);
        // The basket is emptied before each run, so the scan makes a new line and does not raise
        // the quantity of an old one.
        row(QStringLiteral("a scan of a variant's code to its basket line"),
            interleaved(
                runs,
                [&] {
                    counter.scan(code, &shop.mainForm());
                    counter.repaint();
                },
                nullptr, [&] { counter.emptyBasket(); }));
        counter.emptyBasket();
        // Ten neighbouring styles, K0100 to K0109, each in its first colour (黑色) and size S at
        // position 1.
        QStringList codes;
        for (int i = 0; i < 10; ++i)
            codes << StyleActions::proposedCode(styleNumber(100 + i), 1, QStringLiteral("S"), 1);
        // Two older purchases of one piece each beside the generated one of five.
        {
            // Copies each code's generated purchase to two days in 2024, with one piece in stock
            // and an amount of one purchase price. The condition day1>'2024-12-31' keeps the
            // January copy from being copied again for February, so 10 codes give 20 new records.
            Transaction tx(db);
            for (const QString& c : codes)
                for (const char* day : {"2024-01-01", "2024-02-01"})
                    db.execute(QStringLiteral("insert into data (a,b,c,d,e,f,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) "
                                              "select a,b,c,d,e,f,g,[1],1,[1],[4],0,0,1,[1],'%1' from data where "
                                              "c=? and day1>'2024-12-31'")
                                   .arg(QLatin1String(day)),
                               {c});
            tx.commit();
        }
        // Undoes the last checkout in the stock and puts the same basket together again. The order
        // counts: the stock is written and committed, then the lists are refreshed, and the scans
        // come last so that they meet the refilled purchases.
        auto refill = [&] {
            Transaction tx(db);
            for (const QString& c : codes) {
                // Purchases from before 2025 go back to one unsold piece, worth one purchase
                // price.
                db.execute(QStringLiteral("update data set [5]=0,[6]=0,[7]=1,[8]=[1] where c=? and day1<'2024-12-31'"),
                           {c});
                // The generated purchase goes back to its 5 unsold pieces: 5 x 45 = 225. The two
                // date conditions do not overlap, so no record is reset twice.
                db.execute(
                    QStringLiteral("update data set [5]=0,[6]=0,[7]=5,[8]=5*[1] where c=? and day1>'2024-12-31'"), {c});
            }
            tx.commit();
            bench.freshLists();
            // The basket is emptied before the scans, or pieces left from an earlier round would
            // add to the three scanned now. Three scans of each code ask for 3 pieces, which take
            // 1 + 1 + 1 from the three purchases and leave 0, 0 and 4.
            counter.emptyBasket();
            for (const QString& c : codes)
                for (int i = 0; i < 3; ++i)
                    counter.scan(c, &shop.mainForm());
        };
        row(QStringLiteral("a checkout of 10 variants, each line from 3 purchases (write, lists, summary)"),
            interleaved(
                runs,
                [&] {
                    // Sells 30 pieces, 3 of each of the 10 codes, so 30 purchases change in one
                    // checkout.
                    counter.checkout();
                    shop.mainForm().grid()->repaint();
                },
                nullptr, refill));
        // The basket may still hold the lines of the last preparation, so it is cleared before the
        // window is hidden.
        counter.emptyBasket();
        counter.hide();
    }
}
