// Stocktaking on a sheet of all goods: a count scan in the window, a scanner's file of 10,000 lines, the
// differences of 10,000 codes, the posting of 5,000 differences with the lists and the summary up to date
// (the codes not counted left as they are).
#include "Bench.h"

#include "app/frame/MainForm.h"
#include "program/Shop.h"
#include "sales/SummaryWindow.h"
#include "stocktake/StocktakeActions.h"
#include "stocktake/StocktakeWindow.h"
#include "store/engine/Database.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Codes of the shop, each once, the records with most stock first.
QStringList shopCodes(Database& db, int count) {
    // May return fewer codes than asked for; both callers check the size before they index into
    // the list.
    QStringList out;
    // Codes that differ only in case or outer blanks fall into one group: " A1" and "a1" count as
    // one code, and min picks the spelling returned. A group is ranked by its largest single stock
    // record, not by its sum.
    Statement st =
        db.prepare(Sql(QStringLiteral("select min(trim([c])) from [data] where trim([c])<>'' group by lower(trim([c])) "
                                      "order by max([7]) desc limit %1")
                           .arg(count)));
    while (st.step())
        out << st.text(0);
    return out;
}

// A scanner's file: each code and its quantity.
QString countFile(const QString& folder, const QString& name, const QStringList& codes, int quantity) {
    const QString path = folder + QLatin1Char('/') + name;
    // Opening with WriteOnly empties a file that is already there, so a caller may use the same
    // name again in each round.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("编码,数量\n");
        for (const QString& c : codes)
            f.write((c + QLatin1Char(',') + QString::number(quantity) + QLatin1Char('\n')).toUtf8());
    }
    // The file object is closed when the function returns, which writes out what is still buffered
    // before the caller imports the file.
    return path;
}

// The raw statements of a count: the code's stock in the scope, its line read and written.
void rawCount(Database& db, qint64 sheet, const QString& code) {
    // Reading and writing share one transaction, so the stock read as the book and the line
    // updated belong to the same state. A code with no line on the sheet writes nothing.
    Transaction tx(db);
    Statement st = db.prepare(
        Sql("select count(*), coalesce(sum([7]),0), min([a]), min([b]) from [data] where lower(trim([c]))=?"));
    st.bind({code.toLower()});
    // A select of aggregates without grouping gives exactly one row, even for an unknown code, so
    // the result of step needs no check; coalesce turns the missing sum into 0.
    st.step();
    const double book = st.number(1);
    st = db.prepare(Sql("select [id], [counted] from [stocktake_lines] where [sheet]=? and [code_key]=?"));
    st.bind({sheet, code.toLower()});
    if (st.step()) {
        // Both values are copied out before the statement is dropped, because the columns cannot
        // be read afterwards.
        const qint64 id = st.integer(0);
        const double counted = st.number(1);
        // Ends the open select on stocktake_lines before the same table is written.
        st = Statement();
        db.execute(Sql("update [stocktake_lines] set [counted]=?, [book]=? where [id]=?"), {counted + 1, book, id});
    }
    tx.commit();
}

} // namespace

// Runs the window's stocktaking in two parts: one sheet that is filled, scanned, compared and
// cancelled, then a fresh sheet for each posting round. The first part depends on its order, since
// the import supplies the 10,000 lines that the scan and the differences work on.
void stocktakeRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    const QString user = Schema::superAdministrator;
    QTemporaryDir folder;
    const QStringList codes = shopCodes(db, 10000);
    // The code at index 5000 and the first 5,000 codes are used below, and the row labels promise
    // 10,000, so a smaller shop is left out with a message.
    if (codes.size() < 10000) {
        out << "  stocktaking: the shop has fewer than 10000 codes\n";
        return;
    }
    StocktakeWindow& window = shop.stocktake();
    // The summary is opened before anything is posted so that its refresh is part of the posting
    // time.
    shop.summary().show();
    window.show();
    QApplication::processEvents();

    // A sheet of all goods counting 10,000 codes.
    qint64 sheet = StocktakeActions::open(db, QStringLiteral("基准盘点"), {}, user);
    const QString all = countFile(folder.path(), QStringLiteral("all.txt"), codes, 1);
    // The runs import the same file into the same sheet, so from the second run on its codes
    // already have lines there. Nothing is timed beside it.
    row(QStringLiteral("an import of 10000 lines into a sheet of all goods"),
        interleaved(
            runs, [&] { StocktakeActions::importCounts(db, sheet, all, user); }, nullptr));
    window.showSheet(sheet);
    QApplication::processEvents();
    // A code from the middle of the list, so the scan hits a line that the import has already
    // made.
    const QString code = codes[5000];
    row(QStringLiteral("a count scan in the window (a sheet of 10000 codes)"), interleaved(
                                                                                   runs,
                                                                                   [&] {
                                                                                       window.countScan(code);
                                                                                       window.repaint();
                                                                                   },
                                                                                   [&] { rawCount(db, sheet, code); }));
    row(QStringLiteral("the differences of 10000 codes (window)"),
        interleaved(
            runs,
            [&] {
                window.showDifferences();
                window.repaint();
            },
            [&] {
                // The raw side reads the records with a code in order of day and key and steps
                // through them without using the values, which leaves the plain cost of the query.
                Statement st = db.prepare(Sql("select [rowkey], [c], [a], [b], [1], [2], [5], [7], [day1] from [data] "
                                              "where trim([c])<>'' order by [day1], [rowkey]"));
                while (st.step()) {
                }
            }));
    // The sheet was needed for timing alone; cancelling it ends its count without posting it,
    // before the posting sheets are opened.
    StocktakeActions::cancel(db, sheet, user);

    // Each posting on a sheet of its own: 5,000 codes counted one above their book.
    std::vector<qint64> sheets;
    const QStringList half = codes.mid(0, 5000);
    // Carries the differences from the preparation to the posting: post is given the list read for
    // the sheet that was opened last, so the two must always be set together.
    StocktakeDifferences shown;
    int round = 0;
    row(QStringLiteral("posting 5000 differences (window, lists and summary up to date)"),
        interleaved(
            runs,
            [&] {
                // Relies on the preparation below having added a sheet; back() on an empty vector
                // is not allowed.
                StocktakeActions::post(db, sheets.back(), false, shown, user);
                QApplication::processEvents();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                for (int i = 0; i < 5000; ++i) {
                    // Touches the same columns as a posting but writes back the values they hold,
                    // so the raw side costs 5,000 updates without altering the stock that later
                    // rounds count.
                    db.execute(Sql("update [data] set [2]=[2]+0, [3]=[3], [7]=[7], [8]=[8] where [rowkey]=?"),
                               {qint64(i + 1)});
                    // One adjustment for each of the rowkeys 1 to 5000, under sheet 0 and with
                    // quantity 0, so these rows do not belong to a sheet opened here.
                    db.execute(Sql("insert into [stock_adjustments] ([sheet], [stock], [code], [quantity], [amount], "
                                   "[username], [atime]) values (0,?,'',0,0,'','2026-12-13 10:00:00')"),
                               {qint64(i + 1)});
                }
                tx.commit();
            },
            [&] {
                // A raw run left its sheet counting.
                if (!sheets.empty() && StocktakeActions::sheet(db, sheets.back()).state == Schema::Stocktake::counting)
                    StocktakeActions::cancel(db, sheets.back(), user);
                const qint64 s = StocktakeActions::open(db, QStringLiteral("过账基准 %1").arg(++round), {}, user);
                sheets.push_back(s);
                // One transaction holds all 5,000 lines, which spares a commit for each line
                // during the preparation.
                Transaction tx(db);
                // The book when counted, and one more counted.
                for (const QString& c : half) {
                    // A code may have several stock records, so its book is their sum: records
                    // with 7 and 5 pieces give a book of 12.
                    Statement st = db.prepare(Sql("select coalesce(sum([7]),0) from [data] where lower(trim([c]))=?"));
                    st.bind({c.toLower()});
                    st.step();
                    const double book = st.number(0);
                    // Closes the read before the insert that follows it in the same pass.
                    st = Statement();
                    // Written straight into the table instead of through the import, with counted
                    // one above the book: a book of 12 is counted as 13, so each line differs by
                    // exactly 1.
                    db.execute(Sql("insert into [stocktake_lines] ([sheet], [code], [code_key], [counted], [book], "
                                   "[counted_at], [username], [unknown]) values (?,?,?,?,?,'2026-12-13 10:00:00',?,0)"),
                               {s, c, c.toLower(), book + 1, book, user});
                }
                // The lines are committed before the window shows the sheet and the differences
                // are read from it.
                tx.commit();
                window.showSheet(s);
                QApplication::processEvents();
                shown = StocktakeActions::differences(db, s);
            }));
    // The try stands inside the loop, so a sheet that can no longer be cancelled raises its
    // AppError and the remaining sheets are still handled.
    for (qint64 s : sheets)
        try {
            StocktakeActions::cancel(db, s, user); // a raw run's sheet was not posted
        } catch (const AppError&) {
        }
    window.hide();
}

// Runs the same actions on a shop on a server and on a shop in a file, without windows; here the
// file takes the place of the raw statements as the second figure. Both sides do equal work:
// 10,000 codes each, and the same quantities.
void stocktakeServerRows(Database& onServer, Database& onFile, int runs) {
    const QString user = Schema::superAdministrator;
    QTemporaryDir folder;
    // The codes are read from each shop separately, since the two need not hold the same ones.
    const QStringList serverCodes = shopCodes(onServer, 10000), fileCodes = shopCodes(onFile, 10000);
    if (serverCodes.size() < 10000 || fileCodes.size() < 10000)
        return;
    // Both files lie in one folder, so their names must differ or the second would overwrite the
    // first.
    const QString serverAll = countFile(folder.path(), QStringLiteral("server.txt"), serverCodes, 1),
                  fileAll = countFile(folder.path(), QStringLiteral("file.txt"), fileCodes, 1);
    const qint64 serverSheet = StocktakeActions::open(onServer, QStringLiteral("基准盘点"), {}, user),
                 fileSheet = StocktakeActions::open(onFile, QStringLiteral("基准盘点"), {}, user);
    row(QStringLiteral("an import of 10000 lines into a sheet of all goods"),
        interleaved(
            runs, [&] { StocktakeActions::importCounts(onServer, serverSheet, serverAll, user); },
            [&] { StocktakeActions::importCounts(onFile, fileSheet, fileAll, user); }));
    row(QStringLiteral("a count scan (a sheet of 10000 codes)"),
        interleaved(
            runs,
            [&] {
                StocktakeActions::count(onServer, serverSheet, serverCodes[5000], QStringLiteral("1"), false, user);
            },
            [&] { StocktakeActions::count(onFile, fileSheet, fileCodes[5000], QStringLiteral("1"), false, user); }));
    row(QStringLiteral("the differences of 10000 codes"),
        interleaved(
            runs, [&] { StocktakeActions::differences(onServer, serverSheet); },
            [&] { StocktakeActions::differences(onFile, fileSheet); }));
    StocktakeActions::cancel(onServer, serverSheet, user);
    StocktakeActions::cancel(onFile, fileSheet, user);
    // Each posting on a sheet of its own: 5,000 codes counted at a quantity of the round's own, so that each
    // round has its 5,000 differences.
    int round = 0;
    // 0 means that no sheet has been opened yet; the preparation tests for it before it asks for a
    // sheet's state.
    qint64 serverPosted = 0, filePosted = 0;
    StocktakeDifferences serverShown, fileShown;
    // Takes the sheet and its differences by reference, so one lambda serves both shops and leaves
    // the results where the timed posting reads them.
    auto prepare = [&](Database& db, const QStringList& codes, qint64& sheet, StocktakeDifferences& shown) {
        // A sheet still counting was not posted in the round before and is cancelled, so no more
        // than one posting sheet per shop stays open.
        if (sheet && StocktakeActions::sheet(db, sheet).state == Schema::Stocktake::counting)
            StocktakeActions::cancel(db, sheet, user);
        sheet = StocktakeActions::open(db, QStringLiteral("过账基准 %1").arg(round), {}, user);
        // Round 1 counts each code as 1001 and round 2 as 1002, so a code brought to 1001 by the
        // first posting differs by 1 in the second. The file post.txt is rewritten for each call,
        // which works because the import has finished by then.
        StocktakeActions::importCounts(
            db, sheet, countFile(folder.path(), QStringLiteral("post.txt"), codes.mid(0, 5000), 1000 + round), user);
        shown = StocktakeActions::differences(db, sheet);
    };
    row(QStringLiteral("posting 5000 differences"),
        interleaved(
            runs, [&] { StocktakeActions::post(onServer, serverPosted, false, serverShown, user); },
            [&] { StocktakeActions::post(onFile, filePosted, false, fileShown, user); },
            [&] {
                // Raised once for both shops, before either is prepared, so their sheets get the
                // same name and quantity in a round.
                ++round;
                prepare(onServer, serverCodes, serverPosted, serverShown);
                prepare(onFile, fileCodes, filePosted, fileShown);
            }));
    // The last sheets may still be counting when the rows end; those are cancelled, and posted
    // ones are left alone.
    for (auto [db, sheet] : {std::pair<Database*, qint64>{&onServer, serverPosted}, {&onFile, filePosted}})
        if (StocktakeActions::sheet(*db, sheet).state == Schema::Stocktake::counting)
            StocktakeActions::cancel(*db, sheet, user);
}
