#pragma once

// What every area of the benchmark shares: a path timed next to the raw engine and printed as one row,
// the raw statements the program's paths are measured against, and each area's rows.

#include "app/ui/Dialogs.h"
#include "app/ui/ListGrid.h"

#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <ctime>
#include <functional>
#include <vector>

class Database;
class Dataset;
class InstallSettings;
class QCollator;
class SalesDetailWindow;
class Search;
class Shop;
class QWidget;
struct PageCacheStats;
struct ServerAddress;

// ---- timing and printing

extern QTextStream out;
// --cpu: the rows show CPU time beside wall time.
extern bool showCpu;

struct Timing {
    std::vector<double> ours, raw, ratios;
    std::vector<double> oursThreadCpu, oursProcessCpu; // CPU time of the main thread, of the whole program
};

double msSince(const QElapsedTimer& t);
double cpuMs(clockid_t clock);
double median(std::vector<double> v);
double minimum(const std::vector<double>& v);
// One warm-up of each, then `runs` pairs; the order within a pair alternates so neither path always
// meets the cache the other left. `prepare` runs untimed before every timed run.
Timing interleaved(int runs, const std::function<void()>& ours, const std::function<void()>& raw,
                   const std::function<void()>& prepare = {});
// One timed run without a warm-up: for the first time something happens (a write right after a load),
// which a warm-up would absorb.
Timing once(const std::function<void()>& body, const std::function<void()>& prepare = {});
// Memory of this process: resident now and at its peak (KiB), the heap in use (bytes).
qint64 rssKb();
qint64 peakKb();
qint64 heapBytes();
QString num(double v, int decimals = 1);
void header();
void row(const QString& name, const Timing& t, const QString& note = {});
void cacheLine(const QString& what, const PageCacheStats& s);

// ---- helpers of the rows

// Runs a program to its end with its output discarded.
void runQuietly(const QString& program, const QStringList& arguments);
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
// Types into a box of a panel by its name, as the user would: an editable list box or a line.
void setBox(QWidget& panel, const char* name, const QString& text);
// The ledger's columns as the sales window shows them.
QVector<GridColumn> salesColumns();
// Keys of one column as the raw engine hands them over, for the raw side of a sort.
std::vector<double> numbersOf(Dataset& ds, const QString& field);
QStringList textsOf(Dataset& ds, const QString& field);
// The shop's last sale day: the month of the period rows.
QDate lastSaleDay(Database& db);

// ---- the raw sides

// A stable descending sort of the texts by the collator.
void rawPinyinSort(const QStringList& names, const QCollator& collator, std::vector<int>& order);
// The engine running a search's own statement, every value of every row read.
void rawSearch(Database& db, const Search& search);
// The raw statements of one sale: the stock record read, its figures written, the sale appended.
void rawSale(Database& db, qint64 stockKey);
// The raw statements of one sale deletion, as the program runs them.
void rawDeletion(Database& db, qint64 saleId);

// ---- the areas, in the order a run prints them

// The program started as a user starts it, until its login window has painted.
void firstPaintFromExec(const QString& shopFile, const QString& settingsFile, int runs);
// --reloads N: the stock and the sales list loaded N times each, nothing else, their times printed.
int reloadsOnly(const QString& file, const QString& key, int reloads);
// The data module opened, and (unless `shopOnly`) the lists read whole, sorted, exported, printed, imported.
void listRows(const QString& file, const QString& key, const InstallSettings& install, bool shopOnly, int runs);
// The real program: start-up and login, the stock list's paths, then stockWriteRows and saleRows. Answers 0,
// or 1 when the program did not start.
int startRows(const QString& file, const InstallSettings& install, int runs);
// Stock records saved, changed and deleted through the stock-in panel and the menu.
void stockWriteRows(Shop& shop, int runs);
// The sales paths on the real windows, with the counter's and the accounts' rows in their midst.
void saleRows(Shop& shop, int runs);
// What the sale rows hand on: the shop with its sales window shown, and a way to bring every list up to date
// after raw writes behind the program's back.
struct SalesBench {
    Shop& shop;
    int runs;
    SalesDetailWindow& detail;
    std::function<void()> freshLists;
};
void counterRows(const SalesBench& bench);
void accountRows(const SalesBench& bench);
void styleRows(const SalesBench& bench);
void stocktakeRows(const SalesBench& bench);
void supplierRows(const SalesBench& bench);
void memberRows(const SalesBench& bench);
void analysisRows(const SalesBench& bench);
// The same paths without windows on the server (ours) next to the file (raw).
void stocktakeServerRows(Database& onServer, Database& onFile, int runs);
void supplierServerRows(Database& onServer, Database& onFile, int runs);
void memberServerRows(Database& onServer, Database& onFile, int runs);
void analysisServerRows(Database& onServer, Database& onFile, int runs);
// A day of writes on a copy of the shop in a process of its own (dayOfWrites there), its line printed.
void dayRowsInProcess(const QString& file);
// --day FILE: that process.
int dayOfWrites(const QString& file);
// Pinyin keys of realistic item names; false when nothing was computed.
bool pinyinRows(int runs);
// --engine postgresql: the server next to the file, then tills as processes of their own.
int serverBench(const QString& file, const QString& key, const ServerAddress& server, int runs,
                const QString& settingsFile);
// A till process of that run: selling from one stock record, or checking out baskets.
int runTill(const ServerAddress& server, qint64 stockKey, int sales);
int runBasketTill(const ServerAddress& server, const std::vector<qint64>& keys, int baskets);
