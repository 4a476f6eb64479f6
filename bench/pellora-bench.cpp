// pellora-bench: builds a large shop and times the program's own paths against the bare engine.
//
//   pellora-bench [--stock N] [--sales N] [--runs N] [--file PATH]
//
// With --file an existing shop file is reused (it is generated when missing). The table lists, for
// each operation, the median time of the program's path, the median of the raw engine loop over the
// same statement, their ratio, and the process's peak memory after the operation.
#include "ShopGenerator.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/ui/ListGridModel.h"
#include "stock/StockListColumns.h"
#include "store/DataModule.h"
#include "store/Pinyin.h"
#include "store/RawScan.h"
#include "store/Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <sodium.h>

namespace {

QTextStream out(stdout);

double medianMs(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        body();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 heapBytes() { return qint64(mallinfo2().uordblks); }

void row(const QString& name, double ours, double raw, const QString& note = {}) {
    out << name.leftJustified(44) << QString::number(ours, 'f', 1).rightJustified(10)
        << (raw > 0 ? QString::number(raw, 'f', 1) : QStringLiteral("-")).rightJustified(10)
        << (raw > 0 ? QString::number(ours / raw, 'f', 2) : QStringLiteral("-")).rightJustified(8)
        << QString::number(peakKb() / 1024.0, 'f', 0).rightJustified(9) << "  " << note << '\n';
    out.flush();
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ShopSize size;
    int runs = 5;
    QString file;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--stock"))
            size.stockRecords = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--sales"))
            size.saleRecords = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--file"))
            file = args[i + 1];
    }
    QTemporaryDir dir;
    if (file.isEmpty())
        file = dir.filePath(QStringLiteral("data.mdb"));
    const InstallSettings install;
    const QString key = install.databasePassword();

    if (!QFile::exists(file)) {
        QElapsedTimer t;
        t.start();
        Database db;
        db.create(file, key);
        Schema::create(db, MakePasswordHash(install.defaultPassword()));
        generateShop(db, size);
        out << "generated " << size.stockRecords << " stock and " << size.saleRecords << " sale records in "
            << t.elapsed() / 1000.0 << " s (" << QFile(file).size() / 1048576 << " MiB)\n";
    }

    out << QStringLiteral("operation").leftJustified(44) << QStringLiteral("pellora ms").rightJustified(10)
        << QStringLiteral("raw ms").rightJustified(10) << QStringLiteral("ratio").rightJustified(8)
        << QStringLiteral("peak MiB").rightJustified(9) << '\n';

    std::unique_ptr<DataModule> dm;
    const double openMs = medianMs(runs, [&] {
        dm.reset();
        dm = std::make_unique<DataModule>(file, key);
    });
    row(QStringLiteral("open the database"), openMs, 0);

    const QString stockSql = QStringLiteral("select * from data order by day1");
    const QString salesSql = QStringLiteral("select * from data1 order by day1");
    ListGridModel stockModel;
    stockModel.setColumns(stockListColumns(QStringLiteral("服 装 商 品")));
    stockModel.setDataset(&dm->stockList());
    ListGridModel salesModel;
    {
        QVector<GridColumn> columns;
        for (const char* f : {"a", "b", "c", "d", "2", "3", "4", "a5", "6", "day1", "z", "g", "h", "i", "j"}) {
            GridColumn c;
            c.field = QLatin1String(f);
            c.title = c.field;
            const QStringList summed{"3", "4", "a5", "6"};
            c.footer = summed.contains(c.field) ? Footer::Sum : Footer::None;
            columns << c;
        }
        salesModel.setColumns(columns);
    }
    salesModel.setDataset(&dm->salesList());

    RawScanResult stockRaw, salesRaw;
    const double rawStock = medianMs(runs, [&] { stockRaw = rawScan(dm->database(), stockSql); });
    const double stockMs = medianMs(runs, [&] {
        dm->stockList().setSql(stockSql);
        dm->stockList().open();
    });
    row(QStringLiteral("stock list, all records (%1 rows)").arg(dm->stockList().rowCount()), stockMs, rawStock);

    const double rawSales = medianMs(runs, [&] { salesRaw = rawScan(dm->database(), salesSql); });
    const double salesMs = medianMs(runs, [&] {
        dm->salesList().setSql(salesSql);
        dm->salesList().open();
    });
    row(QStringLiteral("sales list, all records (%1 rows)").arg(dm->salesList().rowCount()), salesMs, rawSales);

    // Memory: both lists loaded, against their raw texts (UTF-8) and numbers (8 bytes each).
    const qint64 rawBytes = stockRaw.textBytes + 8 * stockRaw.numbers + salesRaw.textBytes + 8 * salesRaw.numbers;
    const qint64 heldBytes = dm->stockList().memoryBytes() + dm->salesList().memoryBytes();
    dm->stockList().releaseMemory();
    dm->salesList().releaseMemory();
    malloc_trim(0);
    const qint64 heapBefore = heapBytes();
    dm->stockList().setSql(stockSql);
    dm->stockList().open();
    dm->salesList().setSql(salesSql);
    dm->salesList().open();
    const qint64 heapAfter = heapBytes();
    row(QStringLiteral("both lists loaded: heap %1 MiB / raw %2 MiB")
            .arg(double(heapAfter - heapBefore) / 1048576, 0, 'f', 1)
            .arg(double(rawBytes) / 1048576, 0, 'f', 1),
        0, 0,
        QStringLiteral("memory ratio %1 (datasets hold %2 MiB)")
            .arg(double(heapAfter - heapBefore) / double(rawBytes), 0, 'f', 2)
            .arg(double(heldBytes) / 1048576, 0, 'f', 1));

    Dataset& stock = dm->stockList();
    const double rawSortNumber =
        medianMs(runs, [&] { rawScan(dm->database(), QStringLiteral("select * from data order by [3] desc")); });
    const double sortNumber = medianMs(runs, [&] { stock.sort(QStringLiteral("3 DESC")); });
    row(QStringLiteral("sort %1 stock rows by amount").arg(stock.rowCount()), sortNumber, rawSortNumber);
    const double rawSortText =
        medianMs(runs, [&] { rawScan(dm->database(), QStringLiteral("select * from data order by a")); });
    const double sortText = medianMs(runs, [&] { stock.sort(QStringLiteral("a")); });
    row(QStringLiteral("sort %1 stock rows by name (pinyin order)").arg(stock.rowCount()), sortText, rawSortText);

    // Pinyin keys of realistic item names.
    QStringList names;
    qint64 gbkBytes = 0;
    QStringEncoder gbk("GBK");
    for (unsigned i = 0; i < 200000; ++i) {
        names << sampleItemName(i * 2654435761u) + QStringLiteral(" ") + QString::number(i % 50);
        gbkBytes += QByteArray(gbk(names.last())).size();
    }
    qsizetype sink = 0;
    const double pinyinMs = medianMs(runs, [&] {
        for (const QString& n : names)
            sink += PinyinInitials(n).size();
    });
    row(QStringLiteral("PinyinInitials, %1 names (%2 MB GBK)").arg(names.size()).arg(gbkBytes / 1e6, 0, 'f', 1),
        pinyinMs, 0, QStringLiteral("%1 MB/s").arg(gbkBytes / 1e6 / (pinyinMs / 1000), 0, 'f', 0));
    return sink > 0 ? 0 : 1;
}
