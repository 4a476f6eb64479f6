// pellora-bench: builds a large shop and times the program's own paths against the bare engine. Each area
// of the program has its rows in a file of its own (Bench.h).
#include "Bench.h"
#include "ShopGenerator.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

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
    "  --reloads N      only the stock and the sales list loaded N times each, for a profiler to watch\n"
    "  --engine postgresql --settings INI\n"
    "                   the server engine next to the file: the shop in the server database that the\n"
    "                   installation settings file INI names (Engine=postgresql, ServerAddress, ...),\n"
    "                   copied there from the --file shop when that database has no tables; reloads,\n"
    "                   a sale and a stock-in on both engines (ratio = server / file), then 3 tills\n"
    "                   selling 500 times each from one stock record as separate processes, and 3 tills\n"
    "                   checking out 200 baskets of 3 crossing lines each\n"
    "  --help           this text\n";

} // namespace

int main(int argc, char* argv[]) {
    // Has to come before the QApplication is built, because Qt picks its platform plugin in that
    // constructor. With offscreen the windows are laid out and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ShopSize size;
    int runs = 5;
    QString file;
    bool shopOnly = false;
    QString dayFile;
    QString engine = QStringLiteral("file"), settingsFile;
    // -1 means no --till was given. Any key from 0 up starts the till mode, provided the engine is
    // a server one.
    qint64 tillStock = -1;
    std::vector<qint64> basketKeys;
    int tillSales = 0;
    int reloads = 0;
    const QStringList args = app.arguments();
    // Options are matched one at a time, and those with a value move i past it themselves. --till
    // and --basket-till take two values each, so they test for i + 2 instead of hasValue.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but stands last fails this test, matches no branch and ends
        // as an unknown argument with exit code 2.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else if (a == QLatin1String("--cpu")) {
            showCpu = true;
        } else if (a == QLatin1String("--shop-only")) {
            shopOnly = true;
        } else if (hasValue && a == QLatin1String("--reloads")) {
            // toInt() gives 0 for text that is not a number, so the floor of 1 turns a mistyped
            // count into one reload. Zero stays reserved for the mode being off.
            reloads = std::max(1, args[++i].toInt());
        } else if (a == QLatin1String("--random-order")) {
            size.dateOrder = false;
        } else if (hasValue && a == QLatin1String("--stock")) {
            size.stockRecords = std::max(1, args[++i].toInt());
        } else if (hasValue && a == QLatin1String("--sales")) {
            // A shop without sales is allowed, while the stock count above is held to at least one
            // record.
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
            // The first value is a comma-separated list of stock keys, the second the number of
            // sales: "12,15,20 200" gives three keys and tillSales 200.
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
    // The modes from here on are tried in a fixed order and each returns at once, so an earlier
    // one wins when several are given. This one needs neither a generated shop nor the server
    // settings.
    if (!dayFile.isEmpty())
        return dayOfWrites(dayFile);
    // Stays empty for the file engine. Further down, its having a value is what selects the server
    // benchmark.
    std::optional<ServerAddress> server;
    if (engine != QLatin1String("file")) {
        try {
            server = InstallSettings::load(settingsFile).server();
        } catch (const AppError& e) {
            QTextStream(stderr) << "pellora-bench: " << e.text() << '\n';
            return 2;
        }
        // Any engine name other than "file" comes here. The name itself is not compared further:
        // the settings file decides whether there is a server address.
        if (!server || settingsFile.isEmpty()) {
            QTextStream(stderr) << "pellora-bench: --engine postgresql needs --settings INI with Engine=postgresql\n";
            return 2;
        }
        // The till modes return before the shop file is looked for or generated, since they work
        // on the server database alone. With the file engine their arguments are read but not
        // acted on.
        if (tillStock >= 0)
            return runTill(*server, tillStock, tillSales);
        if (!basketKeys.empty())
            return runBasketTill(*server, basketKeys, tillSales);
    }
    // Kept at the level of main() because the directory is deleted with this object: a shop
    // generated inside it must last until all the rows have run.
    QTemporaryDir dir;
    if (file.isEmpty())
        file = dir.filePath(QStringLiteral("data.mdb"));
    // Built without settingsFile, so the shop file's password and the default login password do
    // not come from the INI given with --settings.
    const InstallSettings install;
    const QString key = install.databasePassword();

    // A file that is already there is used as it stands, so --stock, --sales and --random-order
    // change nothing for it.
    if (!QFile::exists(file)) {
        QElapsedTimer t;
        t.start();
        Schema::createFile(file, key, MakePasswordHash(install.defaultPassword()));
        // Local to this block, so this connection is gone before the rows below open the same file
        // for themselves.
        Database db;
        db.open(file, key);
        generateShop(db, size);
        out << "generated " << size.stockRecords << " stock and " << size.saleRecords << " sale records ("
            << (size.dateOrder ? "date order" : "random order") << ") in " << t.elapsed() / 1000.0 << " s ("
            << QFile(file).size() / 1048576 << " MiB)\n";
    }
    if (server)
        return serverBench(file, key, *server, runs, settingsFile);
    if (reloads > 0)
        return reloadsOnly(file, key, reloads);
    out << "runs: " << runs << " after one warm-up; times in ms\n";
    header();
    firstPaintFromExec(file, {}, runs);

    listRows(file, key, install, shopOnly, runs);
    // On a copy of the shop as it was generated (the rows below add styles to it).
    dayRowsInProcess(file);
    // The result doubles as the exit code: 0 goes on to the next rows, anything else ends the
    // program with it.
    if (const int failed = startRows(file, install, runs))
        return failed;
    if (!shopOnly && !pinyinRows(runs))
        return 1;
    return 0;
}
