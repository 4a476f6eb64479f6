// The benchmark's shared parts: timing a path next to the raw engine, printing a row, the raw statements.
#include "Bench.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include "app/ui/Dialogs.h"
#include "app/ui/ListGrid.h"
#include "store/engine/RawScan.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"

#include <QCollator>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <functional>
#include <malloc.h>

QTextStream out(stdout);
bool showCpu = false;

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Runs a program to its end with its output discarded.
void runQuietly(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    p.waitForFinished(-1);
}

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
Timing interleaved(int runs, const std::function<void()>& ours, const std::function<void()>& raw,
                   const std::function<void()>& prepare) {
    Timing t;
    double threadCpu = 0, processCpu = 0;
    auto time = [&](const std::function<void()>& body) {
        if (prepare)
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
Timing once(const std::function<void()>& body, const std::function<void()>& prepare) {
    Timing t;
    if (prepare)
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

QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }

void header() {
    out << QStringLiteral("operation").leftJustified(50) << QStringLiteral("ours min").rightJustified(10)
        << QStringLiteral("ours med").rightJustified(10) << QStringLiteral("raw min").rightJustified(10)
        << QStringLiteral("raw med").rightJustified(10) << QStringLiteral("ratio").rightJustified(7)
        << QStringLiteral("peak MiB").rightJustified(9);
    if (showCpu)
        out << QStringLiteral("cpu main").rightJustified(10) << QStringLiteral("cpu all").rightJustified(9);
    out << '\n';
}

void row(const QString& name, const Timing& t, const QString& note) {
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

// Types into a box of a panel by its name, as the user would: an editable list box or a line.
void setBox(QWidget& panel, const char* name, const QString& text) {
    if (auto* box = panel.findChild<QComboBox*>(QLatin1String(name)))
        box->setEditText(text);
    else
        panel.findChild<QLineEdit*>(QLatin1String(name))->setText(text);
}
