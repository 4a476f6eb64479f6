// The server engine next to the file, and tills as processes of their own selling at once.
#include "Bench.h"
#include "store/engine/Errors.h"

#include <iostream>

#include "accounts/DayReport.h"
#include "accounts/PaymentActions.h"
#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "counter/CounterActions.h"
#include "sales/SaleActions.h"
#include "stock/StockActions.h"
#include "stock/StockList.h"
#include "store/Tickets.h"
#include "store/copies/ShopCopy.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/SummaryGroups.h"
#include "store/schema/Schema.h"
#include "styles/StyleActions.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <string>

// Every row a dataset shows, its fields' texts joined: what a till's list holds.
static QString listText(const Dataset& ds) {
    // Cells are joined by a bar and rows by a line break, so two texts are equal only when the
    // lists agree in rows, order and field texts. A list without rows gives an empty text.
    QStringList rows;
    rows.reserve(ds.rowCount());
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < ds.fieldCount(); ++f)
            cells << ds.textAt(r, f);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// The same list read afresh from the database in the list's own order.
static QString reloadText(Database& db, const Sql& sql, bool stock) {
    // A dataset of its own, so the reading owes nothing to the rows the till has kept up to date;
    // that independence is what gives the comparison its worth.
    Dataset fresh(db, QStringLiteral("fresh"));
    if (stock)
        fresh.setWriteTarget(Schema::Stock::table, Schema::Stock::key, true);
    fresh.setSql(sql);
    fresh.open();
    return listText(fresh);
}

// Nothing is owed, and one piece at 12 is sold each time, so tillRun can predict the ledger: 1,400
// sales must add up to 1,400 pieces and 16,800 yuan.
static SaleInput benchSale(qint64 stockKey) {
    SaleInput input;
    input.stockKey = stockKey;
    input.price = QStringLiteral("12");
    input.quantity = QStringLiteral("1");
    input.owed = QStringLiteral("0");
    input.day = QDate::currentDate().toString(Qt::ISODate);
    input.customer = QStringLiteral("压力测试");
    return input;
}

// One till of the several-till run (a process of its own): both lists loaded, `sales` sales of one
// piece from the stock record, then, when told on standard input that every till is done, its lists
// brought up to date and compared with a full reload.
// A new stock record of `stock` pieces for the till runs, bought at 8; answers its key.
static qint64 addStressRecord(Database& db, const QString& name, const QString& nameKey, const QString& code,
                              int stock) {
    // With `stock` at 1,400, [2] and [7] start at 1,400, [3] and [8] at 11,200, and [5] and [6] at
    // 0. A sale moves pieces from [7] to [5], and the runs check these two at the end. Nothing is
    // committed here: the callers hold the transaction, and the tills can find the record only
    // after their commit.
    return db.insert(QStringLiteral("data"),
                     {{"a", name},
                      {"e", nameKey},
                      {"c", code},
                      {"d", "TST"},
                      {"1", 8},
                      {"2", stock},
                      {"3", stock * 8},
                      {"5", 0},
                      {"6", 0},
                      {"7", stock},
                      {"8", stock * 8},
                      {"day1", QDate(2026, 12, 14)}},
                     QStringLiteral("rowkey"));
}

// How a till process ends: it says what it did, waits to be asked, and compares its lists with a reload.
static int tillDone(DataModule& dm, int done, int refused, int failed, qint64 ms) {
    // The line runTillProcesses splits at its spaces: "done 467 33 0 5120" is 467 done, 33
    // refused, 0 failed, 5,120 ms. Order and first word must stay as the reader expects them, and
    // the flush sends the line off before this process blocks below.
    out << "done " << done << ' ' << refused << ' ' << failed << ' ' << ms << Qt::endl;
    std::string line;
    // Blocks until the parent writes a line; what it says is not looked at. The parent writes only
    // when every till has reported, so no sale is still under way when the lists are compared.
    std::getline(std::cin, line);
    dm.showAllStock(ZeroStock::Shown);
    dm.showAllSales();
    // Both sides show records with no stock left, as the runs sell their record out and it must
    // still appear in both texts.
    const bool same =
        listText(dm.stockList()) == reloadText(dm.database(), DataModule::stockStatement(ZeroStock::Shown), true) &&
        listText(dm.salesList()) == reloadText(dm.database(), DataModule::salesStatement(), false);
    out << (same ? "same" : "different") << Qt::endl;
    // Refusals do not count against the till, since the runs ask for more pieces than there are.
    // The parent wants both the word and the exit code 0.
    return same && failed == 0 ? 0 : 1;
}

// What the till processes said: their sums, the slowest, the whole run, and whether every till's lists
// equalled a reload; `stopped` when one ended without saying.
namespace {

// A line of one piece at 12 from a stock record.
BasketLine basketLine(qint64 key) {
    // One piece a line, so a checkout takes exactly one piece from each record it names;
    // basketRun's sums rest on that.
    BasketLine line;
    line.stockKey = key;
    line.name = QStringLiteral("篮");
    line.price = QStringLiteral("12");
    line.quantity = QStringLiteral("1");
    return line;
}

} // namespace

namespace {
// The counts are added up over the tills, and `same` starts true because each till's answer is
// and-ed to it. `slowest` comes from the tills' own clocks, which start once their lists are
// loaded, while `all` also holds the starting of the processes and the loading.
struct TillsSaid {
    int done = 0, refused = 0, failed = 0;
    qint64 slowest = 0, all = 0;
    bool same = true, stopped = false;
};
} // namespace

// Starts one process of this program per argument list (the server settings added) and reads what they say.
static TillsSaid runTillProcesses(const QString& settingsFile, const std::vector<QStringList>& arguments) {
    // Held by pointer because a QProcess can be neither copied nor moved, while the vector has to
    // grow.
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& args : arguments) {
        auto p = std::make_unique<QProcess>();
        // Error messages of the tills pass straight to this program's error output, which leaves
        // their standard output to the lines read below.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // All processes are started before any is read, so they sell at the same time. The options
        // common to all come first, then the till's own arguments.
        p->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--engine"), QStringLiteral("postgresql"), QStringLiteral("--settings"),
                             settingsFile} +
                     args);
        processes.push_back(std::move(p));
    }
    TillsSaid said;
    // Read in the order of starting. A till that finishes early just has its line waiting, so the
    // loop ends when the last one has reported.
    for (auto& p : processes) {
        // Goes on until a whole line is there or the process has ended. A process that ended
        // silently, or never started, gives an empty line, which fails the test for "done".
        while (!p->canReadLine() && p->state() != QProcess::NotRunning)
            p->waitForReadyRead(600000);
        const QStringList words = QString::fromUtf8(p->readLine()).split(QLatin1Char(' '));
        if (words.value(0) != QLatin1String("done")) {
            out << "a till stopped: " << words.join(' ') << '\n';
            said.stopped = true;
            // Leaving here destroys the QProcess objects, which kills the tills still running; the
            // sums are incomplete, so callers look at `stopped` before anything else.
            return said;
        }
        said.done += words.value(1).toInt();
        said.refused += words.value(2).toInt();
        said.failed += words.value(3).toInt();
        // The last word still carries the line break, hence the trimming.
        said.slowest = std::max(said.slowest, words.value(4).trimmed().toLongLong());
    }
    // Taken before the comparisons, so that the reloading of the lists is not counted as selling
    // time.
    said.all = clock.elapsed();
    for (auto& p : processes) {
        // The line break is needed, as the till waits for a whole line.
        p->write("compare\n");
        // The exit code and the rest of the output are complete only once the process has ended,
        // so the wait comes before both are read.
        p->waitForFinished(600000);
        said.same = said.same && p->exitCode() == 0 && p->readAll().contains("same");
    }
    return said;
}

int runTill(const ServerAddress& server, qint64 stockKey, int sales) {
    DataModule dm(server);
    // Both lists are loaded before the clock starts, so the time reported is that of the sales
    // alone.
    dm.loadStock(ZeroStock::Shown);
    dm.loadSales();
    int sold = 0, refused = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sales; ++i) {
        // Caught sale by sale: a refusal or an error is counted and the till goes on, so sold,
        // refused and failed add up to `sales`.
        try {
            SaleActions::recordSale(dm, benchSale(stockKey));
            ++sold;
        } catch (const SaleRefused& e) {
            // Running out of stock is expected in these runs; a refusal for another reason counts
            // as a failure and makes the whole run fail.
            ++(e.reason() == SaleRefusal::NotEnoughStock ? refused : failed);
        } catch (const AppError& e) {
            ++failed;
            // Written to the error output because the parent takes the first line on standard
            // output for the till's report.
            QTextStream(stderr) << "till: " << e.text() << '\n';
        }
    }
    return tillDone(dm, sold, refused, failed, clock.elapsed());
}

static int tillRun(const ServerAddress& server, const QString& settingsFile, int tills, int salesEach, int stockLeft,
                   DataModule* idle);
// A till process checking out `baskets` baskets, each one piece of every record of `keys` in that order;
// then, as runTill, compares its lists with a reload when asked.
int runBasketTill(const ServerAddress& server, const std::vector<qint64>& keys, int baskets) {
    DataModule dm(server);
    dm.loadStock(ZeroStock::Shown);
    dm.loadSales();
    int done = 0, refused = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < baskets; ++i) {
        Basket basket;
        basket.day = QStringLiteral("2026-12-14");
        // The lines keep the order of `keys`, which basketRun makes different for each till.
        for (qint64 key : keys)
            basket.lines.push_back(basketLine(key));
        try {
            CounterActions::checkout(dm.database(), basket);
            ++done;
        } catch (const CheckoutRefused& e) {
            // A refusal that points at a line of the basket is taken as want of stock; one without
            // a line counts as a failure.
            ++(e.line() >= 0 ? refused : failed);
        } catch (const AppError& e) {
            ++failed;
            QTextStream(stderr) << "till: " << e.text() << '\n';
        }
    }
    return tillDone(dm, done, refused, failed, clock.elapsed());
}

// `tills` processes checking out `basketsEach` baskets of three lines from three new records of `stockLeft`
// pieces each, every till in its own order of the records, so that their baskets cross; the records and
// the ledger are checked afterwards: whole baskets only, the stock exact, no till failed.
static int basketRun(const ServerAddress& server, const QString& settingsFile, int tills, int basketsEach,
                     int stockLeft) {
    std::vector<qint64> keys;
    {
        // The connection lives only in this block, and the records are committed before a till is
        // started.
        Database db;
        db.open(server);
        Transaction tx(db);
        for (const char* name : {"篮一", "篮二", "篮三"})
            keys.push_back(
                addStressRecord(db, QString::fromUtf8(name), QStringLiteral("l"), QStringLiteral("BASKET"), stockLeft));
        tx.commit();
    }
    std::vector<QStringList> arguments;
    for (int t = 0; t < tills; ++t) {
        // With keys A, B and C, till 0 gets A,B,C, till 1 gets B,C,A and till 2 gets C,A,B. Each
        // till begins with a different record, so baskets running at once reach for the same
        // records in opposite orders.
        QStringList order;
        for (int i = 0; i < 3; ++i)
            order << QString::number(keys[size_t((t + i) % 3)]);
        arguments.push_back(
            {QStringLiteral("--basket-till"), order.join(QLatin1Char(',')), QString::number(basketsEach)});
    }
    const TillsSaid said = runTillProcesses(settingsFile, arguments);
    // The reason has already been printed, and with a till gone the numbers below would mean
    // nothing.
    if (said.stopped)
        return 1;
    const int done = said.done, refused = said.refused, failed = said.failed;
    const qint64 slowest = said.slowest, all = said.all;
    const bool same = said.same;
    Database db;
    db.open(server);
    // With 3 tills, 200 baskets each and 500 pieces, 600 baskets are asked for: 500 must go
    // through and 100 be refused. Each basket takes one piece of each record, so all three run out
    // together.
    bool agree =
        failed == 0 && done == std::min(tills * basketsEach, stockLeft) && done + refused == tills * basketsEach;
    for (qint64 key : keys) {
        // The same test for each of the three records: pieces sold, pieces left and ledger rows
        // must all follow from the number of baskets. A basket written only in part would leave
        // one record with more sales than `done`.
        Statement st = db.prepare(QStringLiteral("select [5],[7],(select count(*) from data1 where [9]=?) from data "
                                                 "where rowkey=?"));
        st.bind({key, key});
        st.step();
        agree = agree && st.number(0) == done && st.number(1) == stockLeft - done && st.integer(2) == done;
    }
    out << "  " << tills << " tills x " << basketsEach << " baskets of 3 lines, crossing, from records of " << stockLeft
        << ": " << done << " checked out, " << refused << " refused for want of stock, " << failed << " failed, in "
        << all << " ms (slowest till " << slowest << " ms, " << num(double(slowest) / basketsEach, 2)
        << " ms a checkout with both lists kept); records and ledger " << (agree ? "agree exactly" : "DO NOT AGREE")
        << "; each till's lists " << (same ? "equal to a full reload" : "DIFFER from a reload") << '\n';
    return agree && same ? 0 : 1;
}

int serverBench(const QString& file, const QString& key, const ServerAddress& server, int runs,
                const QString& settingsFile) {
    {
        // This connection is closed at the end of the block, before the opening of the database is
        // timed.
        Database db;
        db.open(server);
        // A table without columns is one that does not exist yet. Only then is the file copied; a
        // later run goes on with the server database as the earlier runs left it.
        if (db.tableColumns(Schema::Stock::table).isEmpty()) {
            QElapsedTimer t;
            t.start();
            Database from;
            from.open(file, key, Schema::tables());
            // Tables and records are committed together. If the tables were committed first and
            // the copying then failed, the test above would take the half-filled database for a
            // finished one next time.
            Transaction tx(db);
            Schema::create(db, MakePasswordHash(InstallSettings().defaultPassword()));
            const ShopCopy::Counts n = ShopCopy::copy(from, db);
            tx.commit();
            out << "copied " << n.at(0).records << " stock and " << n.at(1).records << " sale records to "
                << server.describe() << " in " << t.elapsed() / 1000.0 << " s\n";
        }
    }
    out << "server engine " << server.describe() << " (ours) next to the file engine " << file
        << " (raw); runs: " << runs << " after one warm-up; times in ms\n";
    header();
    // Held by pointer so that the first row can open them again and again; the pair from its last
    // run serves the rows that follow.
    std::unique_ptr<DataModule> onServer, onFile;
    row(QStringLiteral("open the database"), interleaved(
                                                 runs,
                                                 [&] {
                                                     // Dropped before the new one is made, because the
                                                     // assignment alone would build the new module while
                                                     // the old one was still open.
                                                     onServer.reset();
                                                     onServer = std::make_unique<DataModule>(server);
                                                 },
                                                 [&] {
                                                     onFile.reset();
                                                     onFile = std::make_unique<DataModule>(file, key);
                                                 }));
    // The number in the label is counted on the file's list, which the lambda loads for that
    // purpose.
    row(QStringLiteral("stock list, all records (%1 rows)").arg([&] {
        onFile->loadStock(ZeroStock::Shown);
        return onFile->stockList().rowCount();
    }()),
        interleaved(
            runs, [&] { onServer->loadStock(ZeroStock::Shown); }, [&] { onFile->loadStock(ZeroStock::Shown); }));
    row(QStringLiteral("sales list, all records (%1 rows)").arg([&] {
        onFile->loadSales();
        return onFile->salesList().rowCount();
    }()),
        interleaved(
            runs, [&] { onServer->loadSales(); }, [&] { onFile->loadSales(); }));
    // Loaded on both engines before the writing rows, whose times are meant to include keeping the
    // summary up to date.
    onServer->loadSummary();
    onFile->loadSummary();
    // The stock record each engine sells from: the one with most left.
    auto mostLeft = [](Database& db) {
        // The record with most pieces, so that the repeated sales do not use it up; equal counts
        // are decided by the lower key, which makes the choice the same on every call.
        Statement st = db.prepare(QStringLiteral("select rowkey from data order by [7] desc, rowkey limit 1"));
        st.step();
        return st.integer(0);
    };
    const qint64 serverKey = mostLeft(onServer->database()), fileKey = mostLeft(onFile->database());
    // How often the server's answer was waited for, in the last run of the row.
    const auto waits = [&](const std::function<void()>& ours) {
        const std::shared_ptr<qint64> last = std::make_shared<qint64>(0);
        auto counted = [&onServer, ours, last] {
            const qint64 before = onServer->database().roundTrips();
            ours();
            *last = onServer->database().roundTrips() - before;
        };
        return std::pair{std::function<void()>(counted), last};
    };
    const auto [sale, saleWaits] = waits([&] { SaleActions::recordSale(*onServer, benchSale(serverKey)); });
    // Timed in a statement of its own: C++ does not fix the order in which arguments are
    // evaluated, so within one call of row() the round trips might be read before the runs had
    // happened. The rows below with round trips do the same.
    const Timing saleTiming = interleaved(runs, sale, [&] { SaleActions::recordSale(*onFile, benchSale(fileKey)); });
    row(QStringLiteral("a whole sale (write, both lists and summary up to date)"), saleTiming,
        QStringLiteral("%1 round trips").arg(*saleWaits));
    // A checkout of ten lines from the ten records with most left, and a scan of one of their codes.
    auto mostLeftTen = [](Database& db) {
        std::vector<std::pair<qint64, QString>> keys;
        Statement st = db.prepare(QStringLiteral("select rowkey, c from data order by [7] desc, rowkey limit 10"));
        while (st.step())
            keys.emplace_back(st.integer(0), st.text(1));
        return keys;
    };
    // Chosen once, before the checkouts. Later rows use the same keys, even when the sales have
    // changed which records have most left.
    const auto serverTen = mostLeftTen(onServer->database()), fileTen = mostLeftTen(onFile->database());
    auto basketOf = [](const std::vector<std::pair<qint64, QString>>& keys) {
        Basket basket;
        basket.day = QStringLiteral("2026-12-14");
        for (const auto& [key, code] : keys)
            basket.lines.push_back(basketLine(key));
        return basket;
    };
    const auto [checkout, checkoutWaits] =
        waits([&] { CounterActions::checkout(onServer->database(), basketOf(serverTen)); });
    const Timing checkoutTiming =
        interleaved(runs, checkout, [&] { CounterActions::checkout(onFile->database(), basketOf(fileTen)); });
    row(QStringLiteral("a checkout of 10 lines (write, both lists and summary)"), checkoutTiming,
        QStringLiteral("%1 round trips").arg(*checkoutWaits));
    // A ticket of ten lines looked up to take goods back, and an exchange on a ticket of five lines checked out
    // just before it: two of its lines returned, three new ones sold, paid by phone and cash.
    {
        // Each engine writes its own ticket once, outside the timing, and the lookups then read
        // that same ticket on every run.
        const QString serverTicket = CounterActions::checkout(onServer->database(), basketOf(serverTen)).ticketNumber,
                      fileTicket = CounterActions::checkout(onFile->database(), basketOf(fileTen)).ticketNumber;
        row(QStringLiteral("a ticket of 10 lines looked up to take goods back"),
            interleaved(
                runs, [&] { Tickets::find(onServer->database(), serverTicket); },
                [&] { Tickets::find(onFile->database(), fileTicket); }));
        // Writes a new ticket of records 0 to 4 and builds the basket that exchanges lines of it,
        // without checking that basket out. Records 5 to 7 are the new goods, so `ten` needs at
        // least eight entries.
        auto exchangeOf = [&](Database& db, const std::vector<std::pair<qint64, QString>>& ten) {
            Basket sold;
            sold.day = QStringLiteral("2026-12-14");
            sold.customer = QStringLiteral("测试客户乙");
            for (size_t i = 0; i < 5; ++i)
                sold.lines.push_back(basketLine(ten[i].first));
            // A ticket for each exchange, so that the two lines given back have not been returned
            // by an earlier run.
            const std::optional<Tickets::Ticket> ticket =
                Tickets::find(db, CounterActions::checkout(db, sold).ticketNumber);
            Basket exchange;
            exchange.day = sold.day;
            exchange.customer = sold.customer;
            exchange.seller = Schema::superAdministrator;
            for (size_t i = 0; i < 2; ++i) {
                BasketLine back;
                back.name = ticket->lines[i].name;
                back.price = QStringLiteral("12");
                back.quantity = QStringLiteral("1");
                back.isReturn = true;
                // Ties the returned line to the very sale it undoes, by the id found on the
                // ticket.
                back.returns = ticket->lines[i].sale;
                exchange.lines.push_back(back);
            }
            for (size_t i = 5; i < 8; ++i)
                exchange.lines.push_back(basketLine(ten[i].first));
            // Three new pieces less two returned, at 12 each, leave 12 to pay: 5 by phone, and the
            // other 7 out of the 20 in cash.
            exchange.tenders = {{QStringLiteral("微信"), QStringLiteral("5")}};
            exchange.paid = QStringLiteral("20");
            return exchange;
        };
        // Declared out here because the timed functions refer to them and read whatever the third
        // function put in last.
        Basket serverExchange, fileExchange;
        const auto [exchange, exchangeWaits] =
            waits([&] { CounterActions::checkout(onServer->database(), serverExchange); });
        // Timed first: the round trips are counted by the timed runs.
        const Timing exchangeTiming = interleaved(
            runs, exchange, [&] { CounterActions::checkout(onFile->database(), fileExchange); },
            [&] {
                // The sale, the lookup and the building of the basket happen here, so only the
                // checkout of the exchange is timed and counted in round trips.
                serverExchange = exchangeOf(onServer->database(), serverTen);
                fileExchange = exchangeOf(onFile->database(), fileTen);
            });
        row(QStringLiteral("an exchange: 2 returned, 3 new, paid by phone and cash (write, both lists and summary)"),
            exchangeTiming, QStringLiteral("%1 round trips").arg(*exchangeWaits));
    }
    stocktakeServerRows(onServer->database(), onFile->database(), runs);
    // These rows commit their changes: suppliers are renamed and their earlier payments deleted in
    // both databases, and the rows after this one work on that data.
    supplierServerRows(onServer->database(), onFile->database(), runs);
    memberServerRows(onServer->database(), onFile->database(), runs);
    analysisServerRows(onServer->database(), onFile->database(), runs);
    // The code is that of the record with most left; the row is left out when either engine has
    // none there, as there would be nothing to scan.
    if (!serverTen.front().second.isEmpty() && !fileTen.front().second.isEmpty())
        row(QStringLiteral("a scan looked up"),
            interleaved(
                runs, [&] { CounterActions::lookUp(*onServer, serverTen.front().second); },
                [&] { CounterActions::lookUp(*onFile, fileTen.front().second); }));
    // Customer accounts and the books of a period on both engines: the customers counted (kept in place after
    // the first time), a payment settling 50 sales, a statement of 1,000 rows, the summary's movements of a
    // month and the day's report of a month.
    {
        row(QStringLiteral("every customer's totals (after a sale)"),
            interleaved(
                runs,
                [&] {
                    // The sale belongs to the timed work: without a change in between, the totals
                    // kept from the last call would be measured.
                    SaleActions::recordSale(*onServer, benchSale(serverKey));
                    onServer->customerTotals();
                },
                [&] {
                    SaleActions::recordSale(*onFile, benchSale(fileKey));
                    onFile->customerTotals();
                }));
        auto addOwing = [](Database& db, const QString& who, int count) {
            // Each sale is of 10 with 1 still owed, so 50 of them are settled exactly by a payment
            // of 50. One transaction holds them all, which spares a commit per sale.
            Transaction tx(db);
            for (int i = 0; i < count; ++i)
                db.execute(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values ('衬衫',?,'',10,1,"
                                          "'2026-12-01')"),
                           {who});
            tx.commit();
        };
        auto pay = [](DataModule& dm, const QString& who, const QString& amount) {
            PaymentActions::recordPayment(dm.database(),
                                          {who,
                                           QString(),
                                           amount,
                                           QStringLiteral("2026-12-14"),
                                           QStringLiteral("现金"),
                                           {},
                                           Schema::superAdministrator},
                                          QDateTime::currentDateTime());
            // Part of the timed work, so the row covers counting the customers after the payment
            // as well as writing it.
            dm.customerTotals();
        };
        const QString payer = QStringLiteral("测试客户甲");
        row(QStringLiteral("a payment settling 50 sales (write, customers counted)"),
            interleaved(
                runs, [&] { pay(*onServer, payer, QStringLiteral("50")); },
                [&] { pay(*onFile, payer, QStringLiteral("50")); },
                [&] {
                    // A new debt for each payment: the one before has settled the last 50 sales,
                    // and paying again would find nothing left of them.
                    addOwing(onServer->database(), payer, 50);
                    addOwing(onFile->database(), payer, 50);
                }));
        const QString regular = QStringLiteral("测试客户乙");
        // Added once, outside the timing: the statement only reads, so every run finds the same
        // rows.
        addOwing(onServer->database(), regular, 1000);
        addOwing(onFile->database(), regular, 1000);
        row(QStringLiteral("a statement of 1,000 rows"),
            interleaved(
                runs,
                [&] {
                    // The opening balance is worked out first and handed to the reading of the
                    // rows, so a run measures both queries.
                    PaymentActions::statementRows(
                        onServer->database(), regular, QString(), {}, {},
                        PaymentActions::statementBalances(onServer->database(), regular, QString(), {}, {}).opening);
                },
                [&] {
                    PaymentActions::statementRows(
                        onFile->database(), regular, QString(), {}, {},
                        PaymentActions::statementBalances(onFile->database(), regular, QString(), {}, {}).opening);
                }));
        // The file's last sale day sets the period for both engines, so they are asked the same
        // question. A last sale on 14 December gives 1 to 14 December, not the whole month.
        const QDate last = lastSaleDay(onFile->database());
        const QDate first(last.year(), last.month(), 1);
        auto moved = [&](Database& db) {
            Statement st = db.prepare(SummaryGroups::periodStatement());
            // The statement takes the period twice, hence the repeated pair of days.
            st.bind({first, last, first, last});
            while (st.step()) {
            }
        };
        row(QStringLiteral("the summary's movements of a month"),
            interleaved(
                runs, [&] { moved(onServer->database()); }, [&] { moved(onFile->database()); }));
        row(QStringLiteral("the day's report of a month"),
            interleaved(
                runs, [&] { DayReport::compute(onServer->database(), first, last); },
                [&] { DayReport::compute(onFile->database(), first, last); }));
    }
    // One entry serves both engines and every run; the amounts are texts, as in the other inputs.
    StockEntry entry;
    entry.name = QStringLiteral("测试衬衫");
    entry.code = QStringLiteral("T0001");
    entry.category = QStringLiteral("TST");
    entry.price = QStringLiteral("50");
    entry.quantity = QStringLiteral("3");
    entry.salePrice = QStringLiteral("80");
    entry.day = QDate::currentDate().toString(Qt::ISODate);
    const auto [stockIn, stockInWaits] = waits([&] { StockActions::addStock(*onServer, entry); });
    const Timing stockInTiming = interleaved(runs, stockIn, [&] { StockActions::addStock(*onFile, entry); });
    row(QStringLiteral("a stock-in (write, lists up to date)"), stockInTiming,
        QStringLiteral("%1 round trips").arg(*stockInWaits));
    // A stock-in of a whole style, 6 colours x 6 sizes: 36 stock records and their variants.
    {
        // Counted up before each stock-in, so that every run, the warm-up included, saves a style
        // under a number not yet used.
        int serverStyles = 0, fileStyles = 0;
        // Numbers of this run: a server database keeps the styles of the runs before it.
        const QString run = QString::number(QDateTime::currentSecsSinceEpoch(), 36);
        auto styleStockIn = [](DataModule& data, const QString& number) {
            // The first size group of the database decides the sizes; the 36 cells of the label
            // are its six sizes times the six colours.
            const SizeGroupRecord clothes = StyleActions::sizeGroups(data.database()).front();
            StyleStockIn in;
            in.number = number;
            in.name = QStringLiteral("新款风衣");
            in.category = QStringLiteral("外套");
            in.price = QStringLiteral("120");
            in.salePrice = QStringLiteral("299");
            in.day = QDate::currentDate().toString(Qt::ISODate);
            in.sizeGroup = clothes.id;
            in.colours = {"黑色", "白色", "藏青", "灰色", "卡其", "酒红"};
            // A cell names its colour by the position in `colours`, so this limit and the list
            // above must change together.
            for (int c = 0; c < 6; ++c)
                for (size_t s = 0; s < clothes.sizeIds.size(); ++s)
                    in.cells.push_back({c, clothes.sizeIds[s], QStringLiteral("3"), {}});
            StyleActions::saveStockIn(data, in);
        };
        const auto [styleIn, styleInWaits] =
            waits([&] { styleStockIn(*onServer, QStringLiteral("S%1-%2").arg(run).arg(++serverStyles)); });
        const Timing styleTiming = interleaved(
            runs, styleIn, [&] { styleStockIn(*onFile, QStringLiteral("F%1-%2").arg(run).arg(++fileStyles)); });
        row(QStringLiteral("a stock-in by style of 36 cells (write, lists up to date)"), styleTiming,
            QStringLiteral("%1 round trips").arg(*styleInWaits));
    }
    StockSearch search;
    search.nameKey = QStringLiteral("nz");
    row(QStringLiteral("a search of the stock list (name key \"nz\")"),
        interleaved(
            runs, [&] { onServer->searchStock(ZeroStock::Shown, search); },
            [&] { onFile->searchStock(ZeroStock::Shown, search); }));
    {
        // A sale by another till, then this one's next search.
        Database other;
        other.open(server);
        Database otherFile;
        otherFile.open(file, key);
        auto foreignSale = [&](Database& db, qint64 stockKey) {
            Transaction tx(db);
            // The two changes a sale leaves behind, a piece moved from sold-from stock to sold and
            // a ledger row pointing at the record, are committed together, without going through
            // the code of a sale.
            db.execute(QStringLiteral("update data set [5]=[5]+1,[7]=[7]-1 where rowkey=?"), {stockKey});
            db.execute(QStringLiteral("insert into data1 (a,[3],day1,[9]) values ('别的收银机',1,'2026-12-14',?)"),
                       {stockKey});
            tx.commit();
        };
        row(QStringLiteral("the search right after another till sold"),
            interleaved(
                runs, [&] { onServer->searchStock(ZeroStock::Shown, search); },
                [&] { onFile->searchStock(ZeroStock::Shown, search); },
                [&] {
                    // The foreign sale is made before the search is timed, so the search has a
                    // change to take in each time.
                    foreignSale(other, serverKey);
                    foreignSale(otherFile, fileKey);
                }));
    }
    onFile.reset();

    // Both modules are closed before the tills start, so that this process has none open on the
    // server during the first run.
    onServer.reset();
    // Three tills, each its own process, selling from one stock record at once; then the same with an idle
    // till of this process, whose lists come up to date from the change feed once the others are done.
    const int first = tillRun(server, settingsFile, 3, 500, 1400, nullptr);
    if (first != 0)
        return first;
    // Opened only after the first run, so its lists already hold those sales and the catch-up
    // deals with the second run alone.
    DataModule idle(server);
    idle.showAllStock(ZeroStock::Shown);
    idle.showAllSales();
    // With the summary shown as well, the catch-up has to bring three views up to date.
    idle.showSummary();
    const int second = tillRun(server, settingsFile, 3, 200, 500, &idle);
    if (second != 0)
        return second;
    return basketRun(server, settingsFile, 3, 200, 500);
}

// `tills` processes selling `salesEach` times from one new stock record of `stockLeft` pieces; the
// record, the ledger and every till's lists are checked afterwards. With `idle`, that till's catch-up
// after all the sales is timed and its lists compared with a full reload too.
static int tillRun(const ServerAddress& server, const QString& settingsFile, int tills, int salesEach, int stockLeft,
                   DataModule* idle) {
    qint64 stockKey = 0;
    {
        // Closed at the end of the block; the tills are started only after the new record is
        // committed.
        Database db;
        db.open(server);
        Transaction tx(db);
        stockKey = addStressRecord(db, QStringLiteral("压力测试衬衫"), QStringLiteral("ylcscs"),
                                   QStringLiteral("STRESS"), stockLeft);
        tx.commit();
    }
    if (idle)
        idle->catchUp(); // the new record, before the tills start
    // Every till gets the same arguments, the key of the one record included, so they all compete
    // for the same pieces.
    const std::vector<QStringList> arguments(
        size_t(tills), {QStringLiteral("--till"), QString::number(stockKey), QString::number(salesEach)});
    const TillsSaid said = runTillProcesses(settingsFile, arguments);
    if (said.stopped)
        return 1;
    const int sold = said.done, refused = said.refused, failed = said.failed;
    const qint64 slowest = said.slowest, allSold = said.all;
    bool same = said.same;
    Database db;
    db.open(server);
    Statement st = db.prepare(QStringLiteral("select [5],[7],(select count(*) from data1 where [9]=?),"
                                             "(select sum([3]) from data1 where [9]=?),(select sum([4]) from data1 "
                                             "where [9]=?) from data where rowkey=?"));
    // The first three keys are for the sums over the ledger, the last for the record itself.
    st.bind({stockKey, stockKey, stockKey, stockKey});
    st.step();
    // For 3 x 500 sales of 1,400 pieces: 1,400 sold and 0 left on the record, 1,400 ledger rows
    // with 1,400 pieces and 16,800 yuan, and 100 refusals. This holds only if the tills ask for at
    // least `stockLeft` pieces, since the record is expected to end empty. The amounts are whole
    // numbers, so comparing them exactly is no problem.
    const bool agree = st.number(0) == stockLeft && st.number(1) == 0 && st.integer(2) == stockLeft &&
                       st.number(3) == stockLeft && st.number(4) == stockLeft * 12.0 && sold == stockLeft &&
                       refused == tills * salesEach - stockLeft && failed == 0;
    out << "  " << tills << " tills x " << salesEach << " sales from one record of " << stockLeft << ": " << sold
        << " sold, " << refused << " refused for want of stock, " << failed << " failed, in " << allSold
        << " ms (slowest till " << slowest << " ms, " << num(double(slowest) / salesEach, 2)
        << " ms a sale with both lists kept)\n"
        << "  stock record: sold " << st.number(0) << ", left " << st.number(1) << "; ledger: " << st.integer(2)
        << " sales, " << st.number(3) << " pieces, " << st.number(4) << " yuan -> "
        << (agree ? "agree exactly" : "DO NOT AGREE") << "\n"
        << "  each till's lists after all sales: " << (same ? "equal to a full reload" : "DIFFER from a reload")
        << '\n';
    if (idle) {
        // Noted before the catch-up: a higher sum afterwards means that a list was loaded again
        // instead of being changed record by record.
        const quint64 loads = idle->stockList().loadCount() + idle->salesList().loadCount();
        // Counts the processor time of this thread only, so the gap to the wall time is mostly
        // waiting, for the server's answers above all.
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        idle->catchUp();
        const double wall = double(t.nsecsElapsed()) / 1e6, cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        // The comparison runs over the other connection, after both clocks were read, so its
        // reloads disturb neither the times nor the idle till's count of loads.
        const bool idleSame =
            listText(idle->stockList()) == reloadText(db, DataModule::stockStatement(ZeroStock::Shown), true) &&
            listText(idle->salesList()) == reloadText(db, DataModule::salesStatement(), false);
        const bool reloaded = idle->stockList().loadCount() + idle->salesList().loadCount() != loads;
        out << "  an idle till's catch-up after those sales: " << num(wall, 1) << " ms (cpu " << num(cpu, 1) << " ms), "
            << (reloaded ? "loaded again" : "record by record") << ", lists "
            << (idleSame ? "equal to a full reload" : "DIFFER from a reload") << '\n';
        // A difference in the idle till's lists fails the run just as one in a selling till's
        // lists does.
        same = same && idleSame;
    }
    return agree && same ? 0 : 1;
}
