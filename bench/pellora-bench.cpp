// pellora-bench: builds a large shop and times the program's own paths against the bare engine.
#include "ShopGenerator.h"

#include "accounts/CustomerWindow.h"
#include "accounts/DayReport.h"
#include "accounts/DayReportWindow.h"
#include "accounts/PaymentActions.h"
#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/ui/Dialogs.h"
#include "app/ui/ListGrid.h"
#include "counter/CounterActions.h"
#include "counter/CounterWindow.h"
#include "maintenance/ListExport.h"
#include "maintenance/ListPrint.h"
#include "maintenance/StockImport.h"
#include "maintenance/XlsxSheet.h"
#include "program/Shop.h"
#include "sales/SaleActions.h"
#include "sales/SalePanel.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SalesRecordPanel.h"
#include "sales/SummaryWindow.h"
#include "stock/StockActions.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "stock/StockListColumns.h"
#include "store/copies/ShopCopy.h"
#include "store/engine/RawScan.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"
#include "store/live/SummaryGroups.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"

#include <iostream>
#include <string>

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>

#include <ctime>
#include <malloc.h>

#include <algorithm>
#include <functional>

namespace {

const char* const kUsage =
    "usage: pellora-bench [--stock N] [--sales N] [--runs N] [--file PATH] [--random-order] [--cpu]\n"
    "\n"
    "Generates a shop (default 100000 stock and 300000 sale records, rows in date order as a shop\n"
    "writes them) and times the program's own paths next to the bare engine loop over the same\n"
    "statement. Each row: after one warm-up, the program's path and the raw one run alternately\n"
    "N times (default 5); min and median of each, and the median of the paired ratios.\n"
    "\n"
    "  --stock N        stock records to generate\n"
    "  --sales N        sale records to generate\n"
    "  --runs N         timed runs of each path\n"
    "  --file PATH      reuse this shop file (generated there when missing)\n"
    "  --random-order   generate the rows in random date order\n"
    "  --cpu            also show the CPU time of the main thread and of the whole program (medians)\n"
    "  --day FILE       a day of writes through the real windows on FILE (written to), in this process alone,\n"
    "                   and its peak memory\n"
    "  --shop-only      only start-up and the shop's everyday paths (no reloads, sorts, files, pinyin)\n"
    "  --engine postgresql --settings INI\n"
    "                   the server engine next to the file: the shop in the server database that the\n"
    "                   installation settings file INI names (Engine=postgresql, ServerAddress, ...),\n"
    "                   copied there from the --file shop when that database has no tables; reloads,\n"
    "                   a sale and a stock-in on both engines (ratio = server / file), then 3 tills\n"
    "                   selling 500 times each from one stock record as separate processes, and 3 tills\n"
    "                   checking out 200 baskets of 3 crossing lines each\n"
    "  --help           this text\n";

QTextStream out(stdout);

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Runs a program to its end with its output discarded.
void runQuietly(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    p.waitForFinished(-1);
}

struct Timing {
    std::vector<double> ours, raw, ratios;
    std::vector<double> oursThreadCpu, oursProcessCpu; // CPU time of the main thread, of the whole program
};

// --cpu: the rows show CPU time beside wall time.
bool showCpu = false;

double cpuMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// One warm-up of each, then `runs` pairs; the order within a pair alternates so neither path always
// meets the cache the other left. `prepare` runs untimed before every timed run.
Timing interleaved(
    int runs, const std::function<void()>& ours, const std::function<void()>& raw,
    const std::function<void()>& prepare = [] {}) {
    Timing t;
    double threadCpu = 0, processCpu = 0;
    auto time = [&](const std::function<void()>& body) {
        prepare();
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer clock;
        clock.start();
        body();
        const double wall = msSince(clock);
        threadCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
        return wall;
    };
    time(ours);
    if (raw)
        time(raw);
    for (int i = 0; i < runs; ++i) {
        double o = 0, r = 0;
        double oThread = 0, oProcess = 0;
        if (i % 2 == 0 || !raw) {
            o = time(ours);
            oThread = threadCpu, oProcess = processCpu;
            r = raw ? time(raw) : 0;
        } else {
            r = time(raw);
            o = time(ours);
            oThread = threadCpu, oProcess = processCpu;
        }
        t.ours.push_back(o);
        t.oursThreadCpu.push_back(oThread);
        t.oursProcessCpu.push_back(oProcess);
        if (raw) {
            t.raw.push_back(r);
            t.ratios.push_back(r > 0 ? o / r : 0);
        }
    }
    return t;
}

// One timed run without a warm-up: for the first time something happens (a write right after a load),
// which a warm-up would absorb.
Timing once(
    const std::function<void()>& body, const std::function<void()>& prepare = [] {}) {
    Timing t;
    prepare();
    const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer clock;
    clock.start();
    body();
    t.ours.push_back(msSince(clock));
    t.oursThreadCpu.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0);
    t.oursProcessCpu.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0);
    return t;
}

qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 rssKb() { return statusKb("VmRSS:"); }

qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Heap in use: small blocks from the arenas plus the large ones glibc maps on its own.
qint64 heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

QString num(double v, int decimals = 1) { return QString::number(v, 'f', decimals); }

void header() {
    out << QStringLiteral("operation").leftJustified(50) << QStringLiteral("ours min").rightJustified(10)
        << QStringLiteral("ours med").rightJustified(10) << QStringLiteral("raw min").rightJustified(10)
        << QStringLiteral("raw med").rightJustified(10) << QStringLiteral("ratio").rightJustified(7)
        << QStringLiteral("peak MiB").rightJustified(9);
    if (showCpu)
        out << QStringLiteral("cpu main").rightJustified(10) << QStringLiteral("cpu all").rightJustified(9);
    out << '\n';
}

void row(const QString& name, const Timing& t, const QString& note = {}) {
    const bool raw = !t.raw.empty();
    out << name.leftJustified(50) << num(minimum(t.ours)).rightJustified(10) << num(median(t.ours)).rightJustified(10)
        << (raw ? num(minimum(t.raw)) : QStringLiteral("-")).rightJustified(10)
        << (raw ? num(median(t.raw)) : QStringLiteral("-")).rightJustified(10)
        << (raw ? num(median(t.ratios), 2) : QStringLiteral("-")).rightJustified(7)
        << num(peakKb() / 1024.0, 0).rightJustified(9);
    if (showCpu)
        out << num(median(t.oursThreadCpu)).rightJustified(10) << num(median(t.oursProcessCpu)).rightJustified(9);
    out << (note.isEmpty() ? QString() : QStringLiteral("  ") + note) << '\n';
    out.flush();
}

void cacheLine(const QString& what, const PageCacheStats& s) {
    out << "  page cache after " << what << ": limit " << s.limitKiB / 1024 << " MiB, holding "
        << num(s.usedBytes / 1048576.0) << " MiB, " << s.hits << " hits, " << s.misses << " misses\n";
    out.flush();
}

QVector<GridColumn> salesColumns() {
    namespace S = Schema::Sale;
    QVector<GridColumn> columns;
    const QStringList summed{S::quantity, S::amount, S::profit, S::owed};
    for (const QString& f :
         {S::name, S::model, S::code, S::category, S::price, S::quantity, S::amount, S::profit, S::owed, S::day,
          S::customerNumber, S::customer, S::address, S::contact, S::customerRemark}) {
        GridColumn c;
        c.field = f;
        c.title = f;
        c.footer = summed.contains(f) ? Footer::Sum : Footer::None;
        columns << c;
    }
    return columns;
}

// Keys of one column as the raw engine hands them over, for the raw side of a sort.
std::vector<double> numbersOf(Dataset& ds, const QString& field) {
    std::vector<double> v(ds.rowCount());
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.rowCount(); ++r)
        v[r] = ds.numberAt(r, f);
    return v;
}
QStringList textsOf(Dataset& ds, const QString& field) {
    QStringList v;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.rowCount(); ++r)
        v << ds.textAt(r, f);
    return v;
}

// Message boxes answer at once: OK, yes.
class AnswerEverything : public Dialogs {
public:
    void warning(QWidget*, const QString&) override {}
    void information(QWidget*, const QString&) override {}
    void error(QWidget*, const QString& text) override { QTextStream(stderr) << "error: " << text << '\n'; }
    bool confirm(QWidget*, const QString&, const QString&, Buttons) override { return true; }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString openFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// The raw side of a sort by a text column: a stable descending sort of the texts by the collator.
void rawPinyinSort(const QStringList& names, const QCollator& collator, std::vector<int>& order) {
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(names[b], names[a]) < 0; });
}

// The engine running a search's own statement, every value of every row read.
void rawSearch(Database& db, const Search& search) {
    Statement st = db.prepare(search.statement());
    st.bind(search.values());
    while (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            st.kind(i) == Statement::Kind::Text ? (void)st.text(i) : (void)st.number(i);
}

// The raw statements of one sale: the stock record read, its figures written, the sale appended.
// The shop's last sale day: the month of the period rows.
QDate lastSaleDay(Database& db) {
    Statement st = db.prepare(QStringLiteral("select max(day1) from data1"));
    st.step();
    const QDate day = QDate::fromString(st.text(0).left(10), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day : QDate::currentDate();
}

void rawSale(Database& db, qint64 stockKey) {
    Transaction tx(db);
    Statement read = db.prepare(QStringLiteral("select a,b,c,d,[1],[5],[6],[7],day1 from data where rowkey=?"));
    read.bind({stockKey});
    read.step();
    const double sold = read.number(5), soldAmount = read.number(6), stock = read.number(7), price = read.number(4);
    const QString a = read.text(0), b = read.text(1), c = read.text(2), d = read.text(3), day = read.text(8);
    read = Statement();
    db.execute(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where rowkey=?"),
               {sold + 1, soldAmount + price, stock - 1, (stock - 1) * price, stockKey});
    db.execute(QStringLiteral("insert into data1 (a,b,c,d,e,f,z,[1],[2],[3],[4],a5,[6],day1,day2,g,h,i,j) values "
                              "(?,?,?,?,'','','',?,?,1,?,0,0,'2026-12-13',?,'','','','')"),
               {a, b, c, d, price, price, price, day});
    tx.commit();
}

// The raw statements of one sale deletion, as the program runs them: the sale read with the key of its
// stock record, that record's figures read and corrected, the sale deleted.
void rawDeletion(Database& db, qint64 saleId) {
    Transaction tx(db);
    Statement read = db.prepare(QStringLiteral("select [3],[4],[1],[9] from data1 where ID=?"));
    read.bind({saleId});
    if (!read.step())
        return;
    const double q = read.number(0), amount = read.number(1), price = read.number(2);
    const qint64 stockKey = read.integer(3);
    read = Statement();
    Statement figures = db.prepare(QStringLiteral("select [5],[6],[7],[8] from data where rowkey=?"));
    figures.bind({stockKey});
    figures.step();
    const double sold = figures.number(0), soldAmount = figures.number(1), left = figures.number(2),
                 leftAmount = figures.number(3);
    figures = Statement();
    db.execute(QStringLiteral("update data set [5]=?,[6]=?,[7]=?,[8]=? where rowkey=?"),
               {sold - q, soldAmount - amount, left + q, leftAmount + q * price, stockKey});
    db.execute(QStringLiteral("delete from data1 where ID=?"), {saleId});
    tx.commit();
}

// Saving a stock record through the stock-in panel, a change of one, a deletion from the menu: each a
// whole user action with the list, its value lists and the summary brought up to date.
// Types into a box of a panel by its name, as the user would: an editable list box or a line.
void setBox(QWidget& panel, const char* name, const QString& text) {
    if (auto* box = panel.findChild<QComboBox*>(QLatin1String(name)))
        box->setEditText(text);
    else
        panel.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}

void stockWriteRows(Shop& shop, int runs) {
    DataModule& data = shop.data();
    Database& db = data.database();
    StockInPanel& panel = shop.stockInPanel();
    auto set = [&panel](const char* name, const QString& text) { setBox(panel, name, text); };
    int added = 0;
    row(QStringLiteral("saving a new stock record (stock-in panel)"),
        interleaved(
            runs,
            [&] {
                panel.openForNew();
                set("ComboBox3", QStringLiteral("新款衬衫"));
                set("ComboBox4", QStringLiteral("XL"));
                set("ComboBox5", QStringLiteral("N%1").arg(++added));
                set("ComboBox2", QStringLiteral("上衣"));
                set("Edit15", QStringLiteral("50"));
                set("Edit1", QStringLiteral("10"));
                set("Edit9", QStringLiteral("80"));
                set("ComboBox6", QStringLiteral("新供货商"));
                panel.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                db.execute(
                    QStringLiteral("insert into data (a,b,c,d,e,f,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                   "('新款衬衫','XL','R1','上衣','xkcs','XL','新供货商',50,10,500,80,0,0,10,500,"
                                   "'2026-12-14')"));
                tx.commit();
            }));
    Dataset& stock = data.stockList();
    row(QStringLiteral("saving a change of a stock record (修改)"),
        interleaved(
            runs,
            [&] {
                stock.setCurrentRow(stock.rowCount() / 2);
                panel.openForChange();
                set("Edit22", QStringLiteral("改过%1").arg(++added));
                panel.changeButton()->click();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                db.execute(QStringLiteral("update data set z=? where rowkey=?"),
                           {QStringLiteral("改过"), stock.keyAt(stock.rowCount() / 2)});
                tx.commit();
            }));
    panel.hide();
    row(QStringLiteral("deleting a stock record (menu)"),
        interleaved(
            runs,
            [&] {
                stock.setCurrentRow(stock.rowCount() - 1);
                shop.mainForm().items().deleteStock->trigger();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                db.execute(QStringLiteral("delete from data where rowkey=(select max(rowkey) from data)"));
                tx.commit();
            }));
}

// The sales paths on the real windows: the sales list, a search keystroke, the summary, a whole sale
// and a deletion, each next to the raw statements they need.
void saleRows(Shop& shop, int runs) {
    DataModule& data = shop.data();
    Database& db = data.database();
    SalesDetailWindow& detail = shop.salesDetail();
    detail.show();
    QApplication::processEvents();
    const Sql salesSql = DataModule::salesStatement();
    const std::vector<Sql> salesLists{QStringLiteral("select [d] from [data1] group by [d] order by [d]"),
                                      QStringLiteral("select [g] from [data1] group by [g] order by [g]")};
    row(QStringLiteral("sales list, all records (%1 rows, window shown)").arg(data.salesList().rowCount()),
        interleaved(
            runs,
            [&] {
                detail.showAllRecords();
                detail.grid()->repaint();
            },
            [&] {
                rawScan(db, salesSql);
                for (const Sql& sql : salesLists)
                    rawScan(db, sql);
            }));
    {
        // The ledger sorted by name: a click on its shown title, as in the stock list.
        ListGrid* grid = detail.grid();
        const QVector<GridColumn> columns = grid->columns();
        int nameColumn = -1;
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].field == Schema::Sale::name)
                nameColumn = c;
        const QStringList names = textsOf(data.salesList(), Schema::Sale::name);
        const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        std::vector<int> order(names.size());
        row(QStringLiteral("sort %1 ledger rows by name, pinyin (title click)").arg(names.size()),
            interleaved(
                runs,
                [&] {
                    grid->clickTitle(nameColumn);
                    grid->repaint();
                },
                [&] { rawPinyinSort(names, collator, order); },
                [&] {
                    detail.showAllRecords();
                    grid->setColumns(columns); // markers back to none: the click sorts descending
                }));
    }
    auto* customerBox = detail.findChild<QLineEdit*>(QStringLiteral("Edit14"));
    SaleSearch search;
    search.customer = QStringLiteral("王女");
    int found = 0;
    const Timing keystroke = interleaved(
        runs,
        [&] {
            customerBox->setText(search.customer);
            detail.grid()->repaint();
            found = data.salesList().rowCount();
        },
        [&] { rawSearch(db, search.describe()); },
        // The user's state before the keystroke: the list the box showed for the letters typed so far.
        [&] { customerBox->setText(QStringLiteral("王")); });
    row(QStringLiteral("keystroke \"王女\" in the sales customer box"), keystroke,
        QStringLiteral("%1 rows found").arg(found));
    customerBox->clear();
    detail.showAllRecords();

    SummaryWindow& summary = shop.summary();
    summary.show();
    QApplication::processEvents();
    row(QStringLiteral("summary refresh (%1 items, shown)").arg(data.summary().rowCount()),
        interleaved(
            runs,
            [&] {
                summary.refresh();
                summary.grid()->repaint();
            },
            [&] { rawScan(db, DataModule::summaryStatement()); }));
    summary.close();

    // A stock record with plenty left, sold from one piece at a time.
    Statement most = db.prepare(QStringLiteral("select rowkey from data order by [7] desc limit 1"));
    most.step();
    const qint64 stockKey = most.integer(0);
    most = Statement();
    SalePanel& panel = shop.salePanel();
    auto* quantity = panel.findChild<QLineEdit*>(QStringLiteral("Edit35"));
    auto selectStock = [&] {
        Dataset& stock = data.stockList();
        for (int r = stock.rowCount() - 1; r >= 0; --r)
            if (stock.keyAt(r) == stockKey) {
                stock.setCurrentRow(r);
                break;
            }
        panel.openForSelected();
        quantity->setText(QStringLiteral("1"));
    };
    auto sell = [&] {
        panel.confirm();
        shop.mainForm().grid()->repaint();
        detail.grid()->repaint();
    };
    // The raw runs write behind the program's back: before each run the lists are brought up to date
    // (untimed), so every timed sale starts from lists that match the file, as a shop's next sale does.
    auto freshLists = [&] {
        shop.data().catchUp(); // a shown summary too
        shop.showAllStock();
        shop.showAllSales();
        selectStock();
    };
    row(QStringLiteral("a whole sale, sales window shown (write, lists, value lists)"),
        interleaved(
            runs, sell, [&] { rawSale(db, stockKey); }, freshLists));
    detail.close();
    row(QStringLiteral("a whole sale, sales window opened and closed"),
        interleaved(
            runs, sell, [&] { rawSale(db, stockKey); }, freshLists));
    summary.show();
    QApplication::processEvents();
    row(QStringLiteral("a whole sale, summary shown"), interleaved(
                                                           runs, sell, [&] { rawSale(db, stockKey); }, freshLists));
    // The user has sorted the stock list by a title click before selling.
    row(QStringLiteral("a whole sale, stock list sorted by name"), interleaved(
                                                                       runs, sell, [&] { rawSale(db, stockKey); },
                                                                       [&] {
                                                                           freshLists();
                                                                           data.stockList().sort(QStringLiteral("a"));
                                                                           selectStock();
                                                                       }));
    // The first sale after both lists were loaded afresh: the columns are as a load left them.
    row(QStringLiteral("the first sale after a full load (no warm-up)"), once(sell, [&] {
            data.loadStock(ZeroStock::Shown);
            data.loadSales();
            freshLists();
        }));
    // The counter: a scan to its line, and a checkout of ten lines with the lists brought up to date.
    {
        CounterWindow& counter = shop.counter();
        std::vector<std::pair<qint64, QString>> coded; // the records with the most stock that have a code
        Statement top = db.prepare(
            QStringLiteral("select rowkey, c from data where c is not null and c <> '' order by [7] desc limit 10"));
        while (top.step())
            coded.emplace_back(top.integer(0), top.text(1));
        top = Statement();
        if (coded.size() == 10) {
            const QString code = coded.front().second;
            row(QStringLiteral("a scan to its line in the basket (%1 stock records)").arg(data.stockList().rowCount()),
                interleaved(
                    runs,
                    [&] {
                        counter.scan(code, &shop.mainForm());
                        counter.repaint();
                    },
                    [&] {
                        Statement st = db.prepare(QStringLiteral("select rowkey,a,b,c,d,[4],day1,[7] from data where "
                                                                 "lower(trim(c))=lower(?) order by day1, rowkey"));
                        st.bind({code});
                        while (st.step()) {
                        }
                    },
                    [&] { counter.emptyBasket(); }));
            row(QStringLiteral("a checkout of 10 lines (write, lists, summary)"),
                interleaved(
                    runs,
                    [&] {
                        counter.checkout();
                        shop.mainForm().grid()->repaint();
                        detail.grid()->repaint();
                    },
                    [&] {
                        Transaction tx(db);
                        for (const auto& [key, c] : coded)
                            rawSale(db, key);
                        tx.commit();
                    },
                    [&] {
                        freshLists();
                        counter.emptyBasket();
                        for (const auto& [key, c] : coded)
                            counter.scan(c, &shop.mainForm());
                    }));
            counter.emptyBasket();
            counter.hide();
        }
    }
    // Customer accounts: the list opened, a keystroke in its search, a payment settling 50 sales, a statement
    // of 1,000 rows.
    {
        CustomerWindow& customers = shop.customers();
        auto* search = customers.findChild<QLineEdit*>(QStringLiteral("CustomerSearch"));
        // After the sale records were loaded afresh on this thread (as above), every customer is counted
        // again from them.
        row(QStringLiteral("opening the customer list after the sale records were reloaded (no warm-up)"), once([&] {
                customers.show();
                QApplication::processEvents();
            }));
        customers.hide();
        row(QStringLiteral("opening the customer list"),
            interleaved(
                runs,
                [&] {
                    customers.show();
                    QApplication::processEvents();
                },
                [&] {
                    rawScan(db,
                            QStringLiteral("select trim(g), coalesce(trim(i),''), count(*), sum([4]), sum(case when "
                                           "[6]>0 then [6] else 0 end), max(day1) from data1 where trim(g)<>'' "
                                           "group by trim(g), coalesce(trim(i),'')"));
                },
                [&] { customers.hide(); }));
        customers.show();
        QApplication::processEvents();
        const int customerCount = customers.rowCount(); // before the keystrokes below
        row(QStringLiteral("a keystroke in the customer search (%1 customers)").arg(customerCount),
            interleaved(
                runs, [&] { search->setText(QStringLiteral("w")); }, nullptr, [&] { search->clear(); }));
        search->clear();
        // A customer of the bench with 50 sales owing 1 each before every payment, and one with 1,000 sales.
        auto addOwing = [&](const QString& who, int count) {
            Transaction tx(data.database());
            for (int i = 0; i < count; ++i)
                data.database().execute(QStringLiteral("insert into data1 (a,g,i,[4],[6],day1) values "
                                                       "('衬衫',?,'',10,1,'2026-12-01')"),
                                        {who});
            tx.commit();
        };
        const QString payer = QStringLiteral("测试客户甲");
        row(QStringLiteral("a payment settling 50 sales (write, lists, customer list)"),
            interleaved(
                runs,
                [&] {
                    PaymentActions::recordPayment(data.database(),
                                                  {payer,
                                                   QString(),
                                                   QStringLiteral("50"),
                                                   QStringLiteral("2026-12-14"),
                                                   QStringLiteral("现金"),
                                                   {},
                                                   Schema::superAdministrator},
                                                  QDateTime::currentDateTime());
                    QApplication::processEvents();
                },
                nullptr, [&] { addOwing(payer, 50); }));
        customers.hide();
        const QString regular = QStringLiteral("测试客户乙");
        addOwing(regular, 1000);
        StatementWindow statement(data, shop, regular, QString(), nullptr);
        row(QStringLiteral("a statement of 1,000 rows"), interleaved(
                                                             runs, [&] { statement.refresh(); }, nullptr));
    }
    // The books of a month: the summary's period and the day's report, in their windows.
    {
        const QDate last = lastSaleDay(data.database());
        const QDate first(last.year(), last.month(), 1);
        summary.show();
        QApplication::processEvents();
        row(QStringLiteral("the summary for a month (window)"),
            interleaved(
                runs,
                [&] {
                    summary.setPeriod(true, first, last);
                    summary.grid()->repaint();
                },
                [&] {
                    Statement st = db.prepare(SummaryGroups::periodStatement());
                    st.bind({first, last, first, last});
                    while (st.step()) {
                    }
                },
                [&] { summary.setPeriod(false, first, last); }));
        summary.setPeriod(false, first, last);
        summary.close();
        DayReportWindow& report = shop.dayReport();
        report.show();
        report.findChild<QLineEdit*>(QStringLiteral("DayReportFrom"))->setText(first.toString(Qt::ISODate));
        report.findChild<QLineEdit*>(QStringLiteral("DayReportTo"))->setText(last.toString(Qt::ISODate));
        row(QStringLiteral("the day's report of a month (window)"), interleaved(
                                                                        runs,
                                                                        [&] {
                                                                            report.refresh();
                                                                            report.grid()->repaint();
                                                                        },
                                                                        nullptr));
        report.hide();
    }
    summary.close();
    detail.show();
    QApplication::processEvents();
    // Another running copy writes before every sale: the lists are read again.
    Database other;
    other.open(data.database().path(), InstallSettings().databasePassword());
    std::vector<Sql> reloadStatements = salesLists;
    reloadStatements.push_back(salesSql);
    reloadStatements.push_back(DataModule::stockStatement(ZeroStock::Shown));
    for (const char* c : {"d", "a", "b", "c", "g"})
        reloadStatements.push_back(QStringLiteral("select [%1] from [data] group by [%1] order by [%1]").arg(c));
    row(QStringLiteral("a whole sale after another copy wrote"),
        interleaved(
            runs, sell,
            [&] {
                rawSale(db, stockKey);
                for (const Sql& sql : reloadStatements)
                    rawScan(db, sql);
            },
            [&] {
                other.execute(QStringLiteral("update rz set jtime=jtime where id=0"));
                other.execute(QStringLiteral("insert into rz (username) values ('bench')"));
                selectStock();
            }));
    row(QStringLiteral("a whole sale after another copy sold"), interleaved(
                                                                    runs, sell,
                                                                    [&] {
                                                                        rawSale(db, stockKey);
                                                                        for (const Sql& sql : reloadStatements)
                                                                            rawScan(db, sql);
                                                                    },
                                                                    [&] {
                                                                        rawSale(other, stockKey);
                                                                        selectStock();
                                                                    }));
    // A keystroke in the ledger right after another till sold: the sale arrives with it.
    int foundAfter = 0;
    const Timing afterSale = interleaved(
        runs,
        [&] {
            customerBox->setText(search.customer);
            detail.grid()->repaint();
            foundAfter = data.salesList().rowCount();
        },
        [&] { rawSearch(db, search.describe()); },
        [&] {
            customerBox->setText(QStringLiteral("王"));
            rawSale(other, stockKey);
        });
    row(QStringLiteral("keystroke in the ledger after another copy sold"), afterSale,
        QStringLiteral("%1 rows found").arg(foundAfter));
    customerBox->clear();
    auto* numberBox = detail.findChild<QLineEdit*>(QStringLiteral("Edit2"));
    row(QStringLiteral("keystroke in the ledger's customer-number filter"),
        interleaved(
            runs,
            [&] {
                numberBox->setText(QStringLiteral("2024"));
                detail.grid()->repaint();
            },
            [&] { rawSearch(db, SaleSearch::ofCustomerNumber(QStringLiteral("2024"))); },
            [&] { numberBox->setText(QStringLiteral("202")); }));
    numberBox->clear();
    detail.close();
    row(QStringLiteral("opening the sales window again"), interleaved(
                                                              runs,
                                                              [&] {
                                                                  shop.mainForm().buttons().salesDetail->click();
                                                                  QApplication::processEvents();
                                                              },
                                                              nullptr, [&] { detail.close(); }));
    detail.close();
    row(QStringLiteral("opening the summary"), interleaved(
                                                   runs,
                                                   [&] {
                                                       shop.mainForm().items().summary->trigger();
                                                       QApplication::processEvents();
                                                   },
                                                   nullptr, [&] { summary.close(); }));
    summary.close();
    detail.show();
    QApplication::processEvents();

    auto lastSale = [&] {
        Statement st = db.prepare(QStringLiteral("select max(ID) from data1"));
        st.step();
        return st.integer(0);
    };
    auto* deleteButton = detail.recordPanel()->findChild<QPushButton*>(QStringLiteral("Button6"));
    auto deleteLast = [&] {
        deleteButton->click();
        detail.grid()->repaint();
    };
    auto openLast = [&] {
        shop.showAllSales();
        data.salesList().last();
        detail.recordPanel()->openDelete();
    };
    row(QStringLiteral("a sale deletion (write, lists, profit charts)"),
        interleaved(
            runs, deleteLast, [&] { rawDeletion(db, lastSale()); }, openLast));
    detail.close();
}

// ---- the server engine

// Every row a dataset shows, its fields' texts joined: what a till's list holds.
QString listText(const Dataset& ds) {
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
QString reloadText(Database& db, const Sql& sql, bool stock) {
    Dataset fresh(db, QStringLiteral("fresh"));
    if (stock)
        fresh.setWriteTarget(Schema::Stock::table, Schema::Stock::key, true);
    fresh.setSql(sql);
    fresh.open();
    return listText(fresh);
}

SaleInput benchSale(qint64 stockKey) {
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
qint64 addStressRecord(Database& db, const QString& name, const QString& nameKey, const QString& code, int stock) {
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
int tillDone(DataModule& dm, int done, int refused, int failed, qint64 ms) {
    out << "done " << done << ' ' << refused << ' ' << failed << ' ' << ms << Qt::endl;
    std::string line;
    std::getline(std::cin, line);
    dm.showAllStock(ZeroStock::Shown);
    dm.showAllSales();
    const bool same =
        listText(dm.stockList()) == reloadText(dm.database(), DataModule::stockStatement(ZeroStock::Shown), true) &&
        listText(dm.salesList()) == reloadText(dm.database(), DataModule::salesStatement(), false);
    out << (same ? "same" : "different") << Qt::endl;
    return same && failed == 0 ? 0 : 1;
}

// What the till processes said: their sums, the slowest, the whole run, and whether every till's lists
// equalled a reload; `stopped` when one ended without saying.
struct TillsSaid {
    int done = 0, refused = 0, failed = 0;
    qint64 slowest = 0, all = 0;
    bool same = true, stopped = false;
};

// Starts one process of this program per argument list (the server settings added) and reads what they say.
TillsSaid runTillProcesses(const QString& settingsFile, const std::vector<QStringList>& arguments) {
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& args : arguments) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 QStringList{QStringLiteral("--engine"), QStringLiteral("postgresql"), QStringLiteral("--settings"),
                             settingsFile} +
                     args);
        processes.push_back(std::move(p));
    }
    TillsSaid said;
    for (auto& p : processes) {
        while (!p->canReadLine() && p->state() != QProcess::NotRunning)
            p->waitForReadyRead(600000);
        const QStringList words = QString::fromUtf8(p->readLine()).split(QLatin1Char(' '));
        if (words.value(0) != QLatin1String("done")) {
            out << "a till stopped: " << words.join(' ') << '\n';
            said.stopped = true;
            return said;
        }
        said.done += words.value(1).toInt();
        said.refused += words.value(2).toInt();
        said.failed += words.value(3).toInt();
        said.slowest = std::max(said.slowest, words.value(4).trimmed().toLongLong());
    }
    said.all = clock.elapsed();
    for (auto& p : processes) {
        p->write("compare\n");
        p->waitForFinished(600000);
        said.same = said.same && p->exitCode() == 0 && p->readAll().contains("same");
    }
    return said;
}

int runTill(const ServerAddress& server, qint64 stockKey, int sales) {
    DataModule dm(server);
    dm.loadStock(ZeroStock::Shown);
    dm.loadSales();
    int sold = 0, refused = 0, failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < sales; ++i) {
        try {
            SaleActions::recordSale(dm, benchSale(stockKey));
            ++sold;
        } catch (const SaleRefused& e) {
            ++(e.reason() == SaleRefusal::NotEnoughStock ? refused : failed);
        } catch (const AppError& e) {
            ++failed;
            QTextStream(stderr) << "till: " << e.text() << '\n';
        }
    }
    return tillDone(dm, sold, refused, failed, clock.elapsed());
}

int tillRun(const ServerAddress& server, const QString& settingsFile, int tills, int salesEach, int stockLeft,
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
        for (qint64 key : keys)
            basket.lines.push_back(
                {key, {}, QStringLiteral("篮"), {}, {}, {}, QStringLiteral("12"), QStringLiteral("1")});
        try {
            CounterActions::checkout(dm.database(), basket);
            ++done;
        } catch (const CheckoutRefused& e) {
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
int basketRun(const ServerAddress& server, const QString& settingsFile, int tills, int basketsEach, int stockLeft) {
    std::vector<qint64> keys;
    {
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
        QStringList order;
        for (int i = 0; i < 3; ++i)
            order << QString::number(keys[size_t((t + i) % 3)]);
        arguments.push_back(
            {QStringLiteral("--basket-till"), order.join(QLatin1Char(',')), QString::number(basketsEach)});
    }
    const TillsSaid said = runTillProcesses(settingsFile, arguments);
    if (said.stopped)
        return 1;
    const int done = said.done, refused = said.refused, failed = said.failed;
    const qint64 slowest = said.slowest, all = said.all;
    const bool same = said.same;
    Database db;
    db.open(server);
    bool agree =
        failed == 0 && done == std::min(tills * basketsEach, stockLeft) && done + refused == tills * basketsEach;
    for (qint64 key : keys) {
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
        Database db;
        db.open(server);
        if (db.tableColumns(Schema::Stock::table).isEmpty()) {
            QElapsedTimer t;
            t.start();
            Database from;
            from.open(file, key, Schema::tables());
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
    std::unique_ptr<DataModule> onServer, onFile;
    row(QStringLiteral("open the database"), interleaved(
                                                 runs,
                                                 [&] {
                                                     onServer.reset();
                                                     onServer = std::make_unique<DataModule>(server);
                                                 },
                                                 [&] {
                                                     onFile.reset();
                                                     onFile = std::make_unique<DataModule>(file, key);
                                                 }));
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
    onServer->loadSummary();
    onFile->loadSummary();
    // The stock record each engine sells from: the one with most left.
    auto mostLeft = [](Database& db) {
        Statement st = db.prepare(QStringLiteral("select rowkey from data order by [7] desc, rowkey limit 1"));
        st.step();
        return st.integer(0);
    };
    const qint64 serverKey = mostLeft(onServer->database()), fileKey = mostLeft(onFile->database());
    row(QStringLiteral("a whole sale (write, both lists and summary up to date)"),
        interleaved(
            runs, [&] { SaleActions::recordSale(*onServer, benchSale(serverKey)); },
            [&] { SaleActions::recordSale(*onFile, benchSale(fileKey)); }));
    // A checkout of ten lines from the ten records with most left, and a scan of one of their codes.
    auto mostLeftTen = [](Database& db) {
        std::vector<std::pair<qint64, QString>> keys;
        Statement st = db.prepare(QStringLiteral("select rowkey, c from data order by [7] desc, rowkey limit 10"));
        while (st.step())
            keys.emplace_back(st.integer(0), st.text(1));
        return keys;
    };
    const auto serverTen = mostLeftTen(onServer->database()), fileTen = mostLeftTen(onFile->database());
    auto basketOf = [](const std::vector<std::pair<qint64, QString>>& keys) {
        Basket basket;
        basket.day = QStringLiteral("2026-12-14");
        for (const auto& [key, code] : keys)
            basket.lines.push_back(
                {key, {}, QStringLiteral("篮"), {}, {}, {}, QStringLiteral("12"), QStringLiteral("1")});
        return basket;
    };
    row(QStringLiteral("a checkout of 10 lines (write, both lists and summary)"),
        interleaved(
            runs, [&] { CounterActions::checkout(onServer->database(), basketOf(serverTen)); },
            [&] { CounterActions::checkout(onFile->database(), basketOf(fileTen)); }));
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
                    SaleActions::recordSale(*onServer, benchSale(serverKey));
                    onServer->customerTotals();
                },
                [&] {
                    SaleActions::recordSale(*onFile, benchSale(fileKey));
                    onFile->customerTotals();
                }));
        auto addOwing = [](Database& db, const QString& who, int count) {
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
            dm.customerTotals();
        };
        const QString payer = QStringLiteral("测试客户甲");
        row(QStringLiteral("a payment settling 50 sales (write, customers counted)"),
            interleaved(
                runs, [&] { pay(*onServer, payer, QStringLiteral("50")); },
                [&] { pay(*onFile, payer, QStringLiteral("50")); },
                [&] {
                    addOwing(onServer->database(), payer, 50);
                    addOwing(onFile->database(), payer, 50);
                }));
        const QString regular = QStringLiteral("测试客户乙");
        addOwing(onServer->database(), regular, 1000);
        addOwing(onFile->database(), regular, 1000);
        row(QStringLiteral("a statement of 1,000 rows"),
            interleaved(
                runs,
                [&] {
                    PaymentActions::statementRows(
                        onServer->database(), regular, QString(), {}, {},
                        PaymentActions::statementBalances(onServer->database(), regular, QString(), {}, {}).opening);
                },
                [&] {
                    PaymentActions::statementRows(
                        onFile->database(), regular, QString(), {}, {},
                        PaymentActions::statementBalances(onFile->database(), regular, QString(), {}, {}).opening);
                }));
        const QDate last = lastSaleDay(onFile->database());
        const QDate first(last.year(), last.month(), 1);
        auto moved = [&](Database& db) {
            Statement st = db.prepare(SummaryGroups::periodStatement());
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
    StockEntry entry;
    entry.name = QStringLiteral("测试衬衫");
    entry.code = QStringLiteral("T0001");
    entry.category = QStringLiteral("TST");
    entry.price = QStringLiteral("50");
    entry.quantity = QStringLiteral("3");
    entry.salePrice = QStringLiteral("80");
    entry.day = QDate::currentDate().toString(Qt::ISODate);
    row(QStringLiteral("a stock-in (write, lists up to date)"),
        interleaved(
            runs, [&] { StockActions::addStock(*onServer, entry); }, [&] { StockActions::addStock(*onFile, entry); }));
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
                    foreignSale(other, serverKey);
                    foreignSale(otherFile, fileKey);
                }));
    }
    onFile.reset();

    onServer.reset();
    // Three tills, each its own process, selling from one stock record at once; then the same with an idle
    // till of this process, whose lists come up to date from the change feed once the others are done.
    const int first = tillRun(server, settingsFile, 3, 500, 1400, nullptr);
    if (first != 0)
        return first;
    DataModule idle(server);
    idle.showAllStock(ZeroStock::Shown);
    idle.showAllSales();
    idle.showSummary();
    const int second = tillRun(server, settingsFile, 3, 200, 500, &idle);
    if (second != 0)
        return second;
    return basketRun(server, settingsFile, 3, 200, 500);
}

// `tills` processes selling `salesEach` times from one new stock record of `stockLeft` pieces; the
// record, the ledger and every till's lists are checked afterwards. With `idle`, that till's catch-up
// after all the sales is timed and its lists compared with a full reload too.
int tillRun(const ServerAddress& server, const QString& settingsFile, int tills, int salesEach, int stockLeft,
            DataModule* idle) {
    qint64 stockKey = 0;
    {
        Database db;
        db.open(server);
        Transaction tx(db);
        stockKey = addStressRecord(db, QStringLiteral("压力测试衬衫"), QStringLiteral("ylcscs"),
                                   QStringLiteral("STRESS"), stockLeft);
        tx.commit();
    }
    if (idle)
        idle->catchUp(); // the new record, before the tills start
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
    st.bind({stockKey, stockKey, stockKey, stockKey});
    st.step();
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
        const quint64 loads = idle->stockList().loadCount() + idle->salesList().loadCount();
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer t;
        t.start();
        idle->catchUp();
        const double wall = double(t.nsecsElapsed()) / 1e6, cpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        const bool idleSame =
            listText(idle->stockList()) == reloadText(db, DataModule::stockStatement(ZeroStock::Shown), true) &&
            listText(idle->salesList()) == reloadText(db, DataModule::salesStatement(), false);
        const bool reloaded = idle->stockList().loadCount() + idle->salesList().loadCount() != loads;
        out << "  an idle till's catch-up after those sales: " << num(wall, 1) << " ms (cpu " << num(cpu, 1) << " ms), "
            << (reloaded ? "loaded again" : "record by record") << ", lists "
            << (idleSame ? "equal to a full reload" : "DIFFER from a reload") << '\n';
        same = same && idleSame;
    }
    return agree && same ? 0 : 1;
}

} // namespace

// --day FILE: a day at the counter in a process of its own, so that its peak memory is the program's:
// a login, then through the real windows 400 sales, 40 stock-ins and 40 changes of stock records, while
// another till sells 200 times; the lists shown all day. Reports the peak against the size of the file.
int dayOfWrites(const QString& file) {
    const InstallSettings install;
    QTemporaryDir settingsDir;
    AnswerEverything answers;
    installDialogs(&answers);
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    int sales = 0, stockIns = 0, changes = 0, otherSales = 0;
    {
        Shop shop(install, std::make_unique<Settings>(settingsDir.filePath(QStringLiteral("settings.ini"))), file);
        if (!shop.start())
            return 1;
        while (!shop.login().isVisible())
            QCoreApplication::sendPostedEvents();
        const double startPeak = peakKb() / 1024.0;
        shop.login().findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(Schema::superAdministrator);
        shop.login().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(install.defaultPassword());
        const qint64 rssBeforeLogin = rssKb();
        shop.login().findChild<QPushButton*>(QStringLiteral("bitbtn4"))->click();
        // The password check's working memory (argon2id) is taken and given back within the login.
        const double loginPeak = double(peakKb() - rssBeforeLogin) / 1024.0;
        while (shop.data().isPreloading())
            QCoreApplication::sendPostedEvents();
        const qint64 listBytes = shop.data().stockList().memoryBytes() + shop.data().salesList().memoryBytes() +
                                 shop.data().summary().memoryBytes();
        shop.mainForm().show();
        shop.salesDetail().show();
        QApplication::processEvents();
        const double loadedPeak = peakKb() / 1024.0;
        Database other;
        other.open(file, install.databasePassword(), Schema::tables());
        Dataset& stock = shop.data().stockList();
        StockInPanel& stockIn = shop.stockInPanel();
        auto set = [&stockIn](const char* name, const QString& text) { setBox(stockIn, name, text); };
        for (int hour = 0; hour < 40; ++hour) {
            for (int i = 0; i < 10; ++i, ++sales) {
                stock.setCurrentRow((hour * 977 + i * 131) % stock.rowCount());
                shop.salePanel().openForSelected();
                shop.salePanel().findChild<QLineEdit*>(QStringLiteral("Edit35"))->setText(QStringLiteral("1"));
                shop.salePanel().confirm();
                QApplication::processEvents();
            }
            for (int i = 0; i < 5; ++i, ++otherSales)
                other.execute(QStringLiteral("insert into data1 (a,d,g,[3],[4],day1,[9]) select a,d,'另一台',1,[4],"
                                             "'2026-12-14',rowkey from data where rowkey=?"),
                              {qint64(hour * 5 + i + 1)});
            stockIn.openForNew();
            set("ComboBox3", QStringLiteral("新款衬衫"));
            set("ComboBox5", QStringLiteral("D%1").arg(++stockIns));
            set("ComboBox2", QStringLiteral("上衣"));
            set("Edit15", QStringLiteral("50"));
            set("Edit1", QStringLiteral("10"));
            set("Edit9", QStringLiteral("80"));
            stockIn.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
            stock.setCurrentRow(stock.rowCount() / 3 + hour);
            stockIn.openForChange();
            set("Edit22", QStringLiteral("改过%1").arg(++changes));
            stockIn.changeButton()->click();
            stockIn.hide();
            QApplication::processEvents();
        }
        shop.data().catchUp();
        QApplication::processEvents();
        out << "  a day of writes in a process of its own (" << sales << " sales, " << stockIns << " stock-ins, "
            << changes << " changes here; " << otherSales << " sales by another till): peak " << num(peakKb() / 1024.0)
            << " MiB (" << num(loadedPeak) << " MiB once the lists were loaded, " << num(startPeak)
            << " MiB at the login window, the login itself up to " << num(loginPeak)
            << " MiB above what was in use before it; the lists hold " << num(listBytes / 1048576.0)
            << " MiB) for a file of " << num(QFileInfo(file).size() / 1048576.0) << " MiB ("
            << num(peakKb() * 1024.0 / double(QFileInfo(file).size()), 2) << "x), " << num(msSince(clock) / 1000.0)
            << " s, program CPU " << num((cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / 1000.0) << " s\n";
        out.flush();
    }
    installDialogs(nullptr);
    return 0;
}

// The program started as a user starts it, in a process of its own, until its login window has painted:
// wall time from the start of the process, and the CPU time the program reports at that moment. It runs in
// a folder of its own with a copy of the shop and the settings (the program is given that folder as its shop
// folder, and reads its settings from beside it).
void firstPaintFromExec(const QString& shopFile, const QString& settingsFile, int runs) {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("pellora"));
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/pellora");
    if (!QFile::copy(built, program) ||
        !QFile::copy(settingsFile.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/pellora.ini")
                                            : settingsFile,
                     dir.filePath(QStringLiteral("pellora.ini"))) ||
        (settingsFile.isEmpty() && !QFile::copy(shopFile, dir.filePath(QStringLiteral("data.mdb"))))) {
        out << "  exec until the login window is painted: skipped (the program could not be copied)\n";
        return;
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<double> wall, mainCpu, allCpu;
    for (int run = 0; run <= runs; ++run) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.setWorkingDirectory(dir.path());
        QElapsedTimer clock;
        clock.start();
        p.start(program, {QStringLiteral("--report-first-paint"), QStringLiteral("--folder"), dir.path()});
        // The time the paint is reported, not the end of the process.
        double ms = 0;
        while (p.waitForReadyRead(30000))
            if (p.canReadLine()) {
                ms = msSince(clock);
                break;
            }
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            out << "  exec until the login window is painted: the program failed: "
                << QString::fromUtf8(p.readAllStandardError()).right(400) << " (exit " << p.exitCode() << ", "
                << p.errorString() << ")"
                << "\n";
            return;
        }
        const QStringList said = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
        if (run == 0 || said.size() < 5)
            continue; // the first run warms the disk cache
        wall.push_back(ms);
        mainCpu.push_back(said[2].toDouble());
        allCpu.push_back(said[4].toDouble());
    }
    out << "  exec until the login window is painted (a process of its own, medians of " << runs
        << "): " << num(median(wall)) << " ms (main thread CPU " << num(median(mainCpu)) << " ms, program CPU "
        << num(median(allCpu)) << " ms; the process exits after the paint)\n";
}

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ShopSize size;
    int runs = 5;
    QString file;
    bool shopOnly = false;
    QString dayFile;
    QString engine = QStringLiteral("file"), settingsFile;
    qint64 tillStock = -1;
    std::vector<qint64> basketKeys;
    int tillSales = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else if (a == QLatin1String("--cpu")) {
            showCpu = true;
        } else if (a == QLatin1String("--shop-only")) {
            shopOnly = true;
        } else if (a == QLatin1String("--random-order")) {
            size.dateOrder = false;
        } else if (hasValue && a == QLatin1String("--stock")) {
            size.stockRecords = std::max(1, args[++i].toInt());
        } else if (hasValue && a == QLatin1String("--sales")) {
            size.saleRecords = std::max(0, args[++i].toInt());
        } else if (hasValue && a == QLatin1String("--runs")) {
            runs = std::max(1, args[++i].toInt());
        } else if (hasValue && a == QLatin1String("--file")) {
            file = args[++i];
        } else if (hasValue && a == QLatin1String("--engine")) {
            engine = args[++i];
        } else if (hasValue && a == QLatin1String("--settings")) {
            settingsFile = args[++i];
        } else if (hasValue && a == QLatin1String("--day")) {
            dayFile = args[++i];
        } else if (i + 2 < args.size() && a == QLatin1String("--basket-till")) {
            for (const QString& k : args[++i].split(QLatin1Char(',')))
                basketKeys.push_back(k.toLongLong());
            tillSales = args[++i].toInt();
        } else if (i + 2 < args.size() && a == QLatin1String("--till")) {
            tillStock = args[++i].toLongLong();
            tillSales = args[++i].toInt();
        } else {
            QTextStream(stderr) << "pellora-bench: unknown argument " << a << "\n\n" << kUsage;
            return 2;
        }
    }
    if (!dayFile.isEmpty())
        return dayOfWrites(dayFile);
    std::optional<ServerAddress> server;
    if (engine != QLatin1String("file")) {
        try {
            server = InstallSettings::load(settingsFile).server();
        } catch (const AppError& e) {
            QTextStream(stderr) << "pellora-bench: " << e.text() << '\n';
            return 2;
        }
        if (!server || settingsFile.isEmpty()) {
            QTextStream(stderr) << "pellora-bench: --engine postgresql needs --settings INI with Engine=postgresql\n";
            return 2;
        }
        if (tillStock >= 0)
            return runTill(*server, tillStock, tillSales);
        if (!basketKeys.empty())
            return runBasketTill(*server, basketKeys, tillSales);
    }
    QTemporaryDir dir;
    if (file.isEmpty())
        file = dir.filePath(QStringLiteral("data.mdb"));
    const InstallSettings install;
    const QString key = install.databasePassword();

    if (!QFile::exists(file)) {
        QElapsedTimer t;
        t.start();
        Schema::createFile(file, key, MakePasswordHash(install.defaultPassword()));
        Database db;
        db.open(file, key);
        generateShop(db, size);
        out << "generated " << size.stockRecords << " stock and " << size.saleRecords << " sale records ("
            << (size.dateOrder ? "date order" : "random order") << ") in " << t.elapsed() / 1000.0 << " s ("
            << QFile(file).size() / 1048576 << " MiB)\n";
    }
    if (server)
        return serverBench(file, key, *server, runs, settingsFile);
    out << "runs: " << runs << " after one warm-up; times in ms\n";
    header();
    firstPaintFromExec(file, {}, runs);

    std::unique_ptr<DataModule> dm;
    row(QStringLiteral("open the database"), interleaved(
                                                 runs,
                                                 [&] {
                                                     dm.reset();
                                                     dm = std::make_unique<DataModule>(file, key);
                                                 },
                                                 nullptr));

    // The raw loads run what the program runs: the list's columns in the table's own order (the program
    // puts them in list order in memory).
    const QString stockSql = Schema::listSelect(Schema::Stock::table);
    const QString salesSql = Schema::listSelect(Schema::Sale::table);

    // The two lists as the program shows them: real grids, shown, repainted after every load.
    ListGrid stockGrid;
    stockGrid.resize(1024, 500);
    stockGrid.setColumns(stockListColumns(QStringLiteral("服 装 商 品")));
    stockGrid.setDataset(&dm->stockList());
    stockGrid.sortOnTitleClick();
    stockGrid.show();
    ListGrid salesGrid;
    salesGrid.resize(1024, 500);
    salesGrid.setColumns(salesColumns());
    salesGrid.setDataset(&dm->salesList());
    salesGrid.show();
    QApplication::processEvents();

    if (!shopOnly) {
        // Cold: the connection is opened anew before every run, so nothing of the file is in its cache.
        {
            std::unique_ptr<Database> rawDb;
            auto reopen = [&] {
                stockGrid.setDataset(nullptr);
                dm.reset();
                dm = std::make_unique<DataModule>(file, key);
                stockGrid.setDataset(&dm->stockList());
                rawDb = std::make_unique<Database>();
                rawDb->open(file, key);
            };
            row(QStringLiteral("stock list, cold (connection just opened)"),
                interleaved(
                    runs,
                    [&] {
                        dm->loadStock(ZeroStock::Shown);
                        stockGrid.repaint();
                    },
                    [&] { rawScan(*rawDb, stockSql); }, reopen));
        }

        RawScanResult stockRaw, salesRaw;
        pageCacheStats(dm->database());
        const Timing stockReload = interleaved(
            runs,
            [&] {
                dm->loadStock(ZeroStock::Shown);
                stockGrid.repaint();
            },
            [&] { stockRaw = rawScan(dm->database(), stockSql); });
        row(QStringLiteral("stock list, all records (%1 rows, shown)").arg(dm->stockList().rowCount()), stockReload);
        cacheLine(QStringLiteral("the stock reloads"), pageCacheStats(dm->database()));

        const Timing salesReload = interleaved(
            runs,
            [&] {
                dm->loadSales();
                salesGrid.repaint();
            },
            [&] { salesRaw = rawScan(dm->database(), salesSql); });
        row(QStringLiteral("sales list, all records (%1 rows, shown)").arg(dm->salesList().rowCount()), salesReload);
        cacheLine(QStringLiteral("the sales reloads"), pageCacheStats(dm->database()));

        // Memory: both lists loaded, against their raw texts (UTF-8) and numbers (8 bytes each).
        {
            const qint64 rawBytes =
                stockRaw.textBytes + 8 * stockRaw.numbers + salesRaw.textBytes + 8 * salesRaw.numbers;
            stockGrid.setDataset(nullptr);
            salesGrid.setDataset(nullptr);
            dm->stockList().releaseMemory();
            dm->salesList().releaseMemory();
            malloc_trim(0);
            const qint64 before = heapBytes();
            dm->loadStock(ZeroStock::Shown);
            dm->loadSales();
            const qint64 after = heapBytes();
            stockGrid.setDataset(&dm->stockList());
            salesGrid.setDataset(&dm->salesList());
            out << "  both lists loaded: heap " << num((after - before) / 1048576.0) << " MiB for "
                << num(rawBytes / 1048576.0) << " MiB of raw texts and numbers, ratio "
                << num(double(after - before) / double(rawBytes), 2) << " (datasets count "
                << num((dm->stockList().memoryBytes() + dm->salesList().memoryBytes()) / 1048576.0) << " MiB)\n";
            out.flush();
        }

        // Sorts: a click on a shown title, from the rows in their loaded order, repaint included; the raw
        // figure is a stable sort of the same keys in memory.
        Dataset& stock = dm->stockList();
        const QVector<GridColumn> stockColumns = stockGrid.columns();
        auto fromLoadedOrder = [&] {
            dm->loadStock(ZeroStock::Shown);
            stockGrid.setColumns(stockColumns); // markers back to none: the click sorts descending
        };
        auto columnOf = [&](const QString& field) {
            for (int c = 0; c < stockColumns.size(); ++c)
                if (stockColumns[c].field == field)
                    return c;
            return -1;
        };
        {
            const std::vector<double> amounts = numbersOf(stock, Schema::Stock::amount);
            std::vector<int> order(amounts.size());
            row(QStringLiteral("sort %1 stock rows by amount (title click)").arg(stock.rowCount()),
                interleaved(
                    runs,
                    [&] {
                        stockGrid.clickTitle(columnOf(Schema::Stock::amount));
                        stockGrid.repaint();
                    },
                    [&] {
                        for (int i = 0; i < int(order.size()); ++i)
                            order[i] = i;
                        std::stable_sort(order.begin(), order.end(),
                                         [&](int a, int b) { return amounts[b] < amounts[a]; });
                    },
                    fromLoadedOrder));
        }
        {
            const QStringList names = textsOf(stock, Schema::Stock::name);
            const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
            std::vector<int> order(names.size());
            row(QStringLiteral("sort %1 stock rows by name, pinyin (title click)").arg(stock.rowCount()),
                interleaved(
                    runs,
                    [&] {
                        stockGrid.clickTitle(columnOf(Schema::Stock::name));
                        stockGrid.repaint();
                    },
                    [&] { rawPinyinSort(names, collator, order); }, fromLoadedOrder));
        }

        // Export: 60,000 rows of the stock list written as a worksheet file.
        {
            std::vector<int> rows(std::min(60000, stock.storedRowCount()));
            for (int r = 0; r < int(rows.size()); ++r)
                rows[r] = r;
            stock.showStoredRows(rows);
            const QString xls = dir.filePath(QStringLiteral("export.xls"));
            qint64 bytes = 0;
            const Timing t = interleaved(
                runs,
                [&] {
                    const QByteArray sheet =
                        worksheetOfList(&stockGrid, QStringLiteral("商品进货统计报表"), QStringLiteral("bench"));
                    QFile f(xls);
                    f.open(QIODevice::WriteOnly);
                    bytes = f.write(sheet);
                },
                nullptr);
            row(QStringLiteral("export %1 stock rows to .xls").arg(rows.size()), t,
                QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1));
            const QString xlsx = dir.filePath(QStringLiteral("export.xlsx"));
            const Timing book = interleaved(
                runs,
                [&] {
                    XlsxSheet sheet(xlsx, QStringLiteral("商品进货统计报表"));
                    writeListSheet(&stockGrid, QStringLiteral("商品进货统计报表"), QStringLiteral("bench"), sheet);
                    sheet.finish();
                },
                nullptr);
            row(QStringLiteral("export %1 stock rows to .xlsx").arg(rows.size()), book,
                QStringLiteral("%1 MB").arg(QFileInfo(xlsx).size() / 1e6, 0, 'f', 1));
        }

        // Printing: 1,000 rows of the stock list painted onto PDF pages.
        {
            std::vector<int> rows(std::min(1000, stock.storedRowCount()));
            for (int r = 0; r < int(rows.size()); ++r)
                rows[r] = r;
            stock.showStoredRows(rows);
            const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
            const Timing t = interleaved(
                runs,
                [&] {
                    QPrinter printer(QPrinter::HighResolution);
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(pdf);
                    printList(printer, &stockGrid,
                              {QStringLiteral("商 品 进 货 统 计 报 表"), 2, QString(),
                               operatorLine(QStringLiteral("bench"))},
                              {});
                },
                nullptr);
            row(QStringLiteral("print %1 stock rows to PDF").arg(rows.size()), t,
                QStringLiteral("%1 MB").arg(QFileInfo(pdf).size() / 1e6, 0, 'f', 1));
        }

        // Import: a workbook of 50,000 stock records (made once beside the shop file by LibreOffice, which is
        // also what the import is measured against: its own conversion of the workbook to CSV).
        if (const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice")); !soffice.isEmpty()) {
            const QString workbook = file + QStringLiteral(".import-50000.xls");
            if (!QFile::exists(workbook)) {
                std::vector<int> rows(std::min(50000, stock.storedRowCount()));
                for (int r = 0; r < int(rows.size()); ++r)
                    rows[r] = r;
                stock.showStoredRows(rows);
                const QString source = dir.filePath(QStringLiteral("import.xlsx"));
                {
                    XlsxSheet sheet(source, StockImport::sheetName);
                    const QStringList headers{QStringLiteral("a"),  QStringLiteral("b"),   QStringLiteral("c"),
                                              QStringLiteral("d"),  QStringLiteral("e"),   QStringLiteral("f"),
                                              QStringLiteral("g"),  QStringLiteral("z"),   QStringLiteral("a1"),
                                              QStringLiteral("a2"), QStringLiteral("a3"),  QStringLiteral("a4"),
                                              QStringLiteral("a5"), QStringLiteral("a6"),  QStringLiteral("a7"),
                                              QStringLiteral("a8"), QStringLiteral("day1")};
                    const QStringList columns = Schema::stockColumns();
                    for (int c = 0; c < headers.size(); ++c)
                        sheet.text(0, c, headers[c]);
                    for (int r = 0; r < int(rows.size()); ++r)
                        for (int c = 0; c < columns.size(); ++c) {
                            const int f = stock.fieldIndex(columns[c]);
                            if (stock.isNullAt(r, f))
                                continue;
                            if (stock.fieldType(f) == FieldType::Number || stock.fieldType(f) == FieldType::Integer)
                                sheet.number(r + 1, c, stock.numberAt(r, f));
                            else
                                sheet.text(r + 1, c, stock.textAt(r, f));
                        }
                    sheet.finish();
                }
                runQuietly(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                     QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(), source});
                QFile::rename(dir.filePath(QStringLiteral("import.xls")), workbook);
            }
            const QString target = dir.filePath(QStringLiteral("import.mdb"));
            int records = 0;
            const Timing t = interleaved(
                std::min(runs, 3),
                [&] {
                    Database db;
                    db.open(target, key);
                    const StockImport::Records read = StockImport::read(workbook);
                    StockImport::append(db, read);
                    records = int(read.rows.size());
                },
                [&] {
                    runQuietly(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                         QStringLiteral("csv"), QStringLiteral("--outdir"), dir.path(), workbook});
                },
                [&] {
                    Database::removeFiles(target);
                    Schema::createFile(target, key, MakePasswordHash(install.defaultPassword()));
                });
            row(QStringLiteral("import a workbook of %1 stock records").arg(records), t,
                QStringLiteral("raw: LibreOffice converting it to CSV"));
        } else {
            out << "  import: skipped (soffice, which makes the workbook and is measured against, is not installed)\n";
        }
    }

    // The stock list as the user works it: the real main window, its search box and its all-records
    // button, each next to the raw loop over the statements the action runs.
    {
        stockGrid.setDataset(nullptr);
        salesGrid.setDataset(nullptr);
        dm.reset();
        QTemporaryDir settingsDir;
        AnswerEverything answers;
        installDialogs(&answers);
        Shop shop(install, std::make_unique<Settings>(settingsDir.filePath(QStringLiteral("settings.ini"))), file);
        // Start-up as the user meets it: the login window painted and taking input while the lists
        // load, a login typed at once (the lists still loading), then the rest of the loading.
        QElapsedTimer startClock;
        startClock.start();
        const double cpu0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), all0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        if (!shop.start())
            return 1;
        while (!shop.login().isVisible())
            QCoreApplication::sendPostedEvents();
        shop.login().repaint();
        const double loginShown = msSince(startClock);
        const double loginShownCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        QElapsedTimer loginClock;
        loginClock.start();
        const double cpu1 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        shop.login().findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(Schema::superAdministrator);
        shop.login().findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(install.defaultPassword());
        shop.login().findChild<QPushButton*>(QStringLiteral("bitbtn4"))->click();
        shop.mainForm().grid()->repaint();
        const double loggedIn = msSince(loginClock);
        const double loggedInCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu1;
        const int shownRows = shop.data().stockList().rowCount();
        // A sale at once, from the first record shown, while the sale records still load.
        const bool salesStillLoading = !shop.data().salesLoaded();
        const Timing firstSale = once([&] {
            shop.data().stockList().first();
            shop.salePanel().openForSelected();
            shop.salePanel().findChild<QLineEdit*>(QStringLiteral("Edit35"))->setText(QStringLiteral("1"));
            shop.salePanel().confirm();
            shop.mainForm().grid()->repaint();
        });
        while (shop.data().isPreloading())
            QCoreApplication::sendPostedEvents();
        out << "  start-up until the login window is painted: " << num(loginShown) << " ms (main thread CPU "
            << num(loginShownCpu) << " ms)\n"
            << "  login typed at once until the stock list is shown (" << shownRows
            << " rows, Argon2 included): " << num(loggedIn) << " ms (program CPU " << num(loggedInCpu) << " ms)\n"
            << "  start-up until every list is loaded: " << num(msSince(startClock)) << " ms (program CPU "
            << num(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0) << " ms)\n";
        row(salesStillLoading ? QStringLiteral("the first sale right after login (sale records still loading)")
                              : QStringLiteral("the first sale right after login (sale records already loaded)"),
            firstSale);
        // The customers of the sale records were counted on the thread that loaded them: the list opens
        // without counting them again.
        row(QStringLiteral("opening the customer list right after login (no warm-up)"), once([&] {
                shop.customers().show();
                QApplication::processEvents();
            }));
        shop.customers().hide();
        shop.mainForm().resize(1024, 700);
        QApplication::processEvents();
        DataModule& data = shop.data();
        ListGrid* grid = shop.mainForm().grid();
        auto* nameBox = shop.mainForm().findChild<QLineEdit*>(QStringLiteral("Edit23"));
        namespace S = Schema::Stock;
        std::vector<Sql> allRecordsStatements;
        for (const QString& c : {S::category, S::name, S::model, S::code, S::supplier})
            allRecordsStatements.push_back(
                QStringLiteral("select [%1] from [data] group by [%1] order by [%1]").arg(c));
        allRecordsStatements.push_back(DataModule::stockStatement(ZeroStock::Shown));
        row(QStringLiteral("all-records action (value lists and %1 rows)").arg(data.stockList().rowCount()),
            interleaved(
                runs,
                [&] {
                    shop.stockList().showAllRecords();
                    grid->repaint();
                },
                [&] {
                    for (const Sql& sql : allRecordsStatements)
                        rawScan(data.database(), sql);
                }));
        for (const QString& typed : {QStringLiteral("n"), QStringLiteral("nz"), QStringLiteral("nzcs")}) {
            StockSearch search;
            search.nameKey = typed;
            int found = 0;
            const Timing t = interleaved(
                runs,
                [&] {
                    nameBox->setText(typed); // one keystroke: the box held all but the last letter
                    grid->repaint();
                    found = data.stockList().rowCount();
                },
                [&] { rawSearch(data.database(), search.describe(ZeroStock::Shown)); },
                // The list the box showed for the letters typed before this one.
                [&] { nameBox->setText(typed.left(typed.size() - 1)); });
            row(QStringLiteral("keystroke \"%1\" in the name box (%2 rows found)").arg(typed).arg(found), t);
        }
        nameBox->clear();
        stockWriteRows(shop, runs);
        saleRows(shop, runs);
        installDialogs(nullptr);
    }

    {
        // A day of writes on a copy of the shop, in a process of its own (its peak is the program's alone).
        QTemporaryDir dayDir;
        const QString copy = dayDir.filePath(QStringLiteral("day.mdb"));
        QProcess day;
        if (QFile::copy(file, copy)) {
            day.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--day"), copy});
            day.waitForFinished(600000);
        }
        for (const QString& line : QString::fromUtf8(day.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("a day of writes")))
                out << line << '\n';
    }

    qsizetype sink = 1;
    if (!shopOnly) {
        // Pinyin keys of realistic item names.
        QStringList names;
        qint64 gbkBytes = 0;
        QStringEncoder gbk("GBK");
        for (unsigned i = 0; i < 200000; ++i) {
            names << sampleItemName(i * 2654435761u) + QStringLiteral(" ") + QString::number(i % 50);
            gbkBytes += QByteArray(gbk(names.last())).size();
        }
        sink = 0;
        const Timing pinyin = interleaved(
            runs,
            [&] {
                for (const QString& n : names)
                    sink += PinyinInitials(n).size();
            },
            nullptr);
        row(QStringLiteral("PinyinInitials, %1 names (%2 MB GBK)").arg(names.size()).arg(gbkBytes / 1e6, 0, 'f', 1),
            pinyin, QStringLiteral("%1 MB/s").arg(gbkBytes / 1e6 / (median(pinyin.ours) / 1000), 0, 'f', 0));
    }
    return sink > 0 ? 0 : 1;
}
