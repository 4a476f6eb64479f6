// Start-up of the data module and the lists read whole: reloads, sorts, export, printing, import, pinyin.
#include "Bench.h"
#include "ShopGenerator.h"
#include "store/engine/Errors.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/ui/ListGrid.h"
#include "maintenance/ListExport.h"
#include "maintenance/ListPrint.h"
#include "maintenance/StockImport.h"
#include "maintenance/XlsxSheet.h"
#include "stock/StockList.h"
#include "stock/StockListColumns.h"
#include "store/engine/RawScan.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <malloc.h>

// Times the data module and its lists on one shop file. The grids and the module opened here serve
// all the blocks in turn, and each block sets up the rows it needs. With shopOnly only the opening
// is timed.
void listRows(const QString& file, const QString& key, const InstallSettings& install, bool shopOnly, int runs) {
    QTemporaryDir dir;
    std::unique_ptr<DataModule> dm;
    row(QStringLiteral("open the database"), interleaved(
                                                 runs,
                                                 [&] {
                                                     // The old module is closed first. The assignment
                                                     // alone would build the new one while the old one
                                                     // still had the file open.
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
    // A fixed size keeps the number of painted rows, and so the cost of a repaint, the same from
    // run to run.
    stockGrid.resize(1024, 500);
    stockGrid.setColumns(stockListColumns(QStringLiteral("服 装 商 品")));
    stockGrid.setDataset(&dm->stockList());
    // The sort rows further down click this grid's titles, so sorting by title must be switched
    // on.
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
            // The raw scan has a connection of its own, so neither side can profit from pages that
            // the other has just read.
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

        // The results of the raw scans outlive the timings: their text bytes and number counts are
        // the base of the memory ratio below.
        RawScanResult stockRaw, salesRaw;
        // The result is not used: the call marks where the span begins that the next cache line
        // reports, leaving out the loads before it.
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

        // The timing is taken in a statement of its own because the label shows the row count,
        // which must be read after the loads, and C++ leaves the order in which arguments are
        // evaluated open.
        const Timing salesReload = interleaved(
            runs,
            [&] {
                dm->loadSales();
                salesGrid.repaint();
            },
            [&] { salesRaw = rawScan(dm->database(), salesSql); });
        row(QStringLiteral("sales list, all records (%1 rows, shown)").arg(dm->salesList().rowCount()), salesReload);
        cacheLine(QStringLiteral("the sales reloads"), pageCacheStats(dm->database()));
        // The raw side above reads the rows in the table's order, as a list needs nothing more; the same scans in
        // the lists' order ("order by day1, key"), for comparison.
        row(QStringLiteral("  raw: the stock list's statement with its order"),
            interleaved(
                runs, [&] { rawScan(dm->database(), DataModule::stockStatement(ZeroStock::Shown)); }, nullptr));
        row(QStringLiteral("  raw: the sales list's statement with its order"),
            interleaved(
                runs, [&] { rawScan(dm->database(), DataModule::salesStatement()); }, nullptr));

        // Memory: both lists loaded, against their raw texts (UTF-8) and numbers (8 bytes each).
        {
            // A number counts as 8 bytes whatever its column: a list with 3,000,000 bytes of text
            // and 250,000 numbers comes to 5,000,000 bytes.
            const qint64 rawBytes =
                stockRaw.textBytes + 8 * stockRaw.numbers + salesRaw.textBytes + 8 * salesRaw.numbers;
            // The base must be a heap without the lists. The grids let go of them first, then the
            // lists give up their memory, and malloc_trim hands free heap memory back to the
            // system. The grids are attached again only after the second reading, so that what
            // they allocate is not counted as the lists'.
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
            // The ratio is the growth of the heap over the raw bytes: 30 MiB for 20 MiB of raw
            // data prints as 1.50. The datasets' own count stands beside it as a check on their
            // bookkeeping.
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
        // Runs before the timed sorts. Without the reload a later run would be given rows that the
        // run before had already sorted.
        auto fromLoadedOrder = [&] {
            dm->loadStock(ZeroStock::Shown);
            stockGrid.setColumns(stockColumns); // markers back to none: the click sorts descending
        };
        // The column is looked up by its field, so the sort rows keep working when the order of
        // the columns changes. A field that the grid does not show gives -1.
        auto columnOf = [&](const QString& field) {
            for (int c = 0; c < stockColumns.size(); ++c)
                if (stockColumns[c].field == field)
                    return c;
            return -1;
        };
        {
            // The keys are copied out once, in loaded order, so the raw figure covers the sorting
            // and not the reading of the values.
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
                        // The index is reset in every run, since the sort works in place and would
                        // otherwise start from its own result.
                        for (int i = 0; i < int(order.size()); ++i)
                            order[i] = i;
                        // The swapped operands sort downwards, as the title click does, and the
                        // stable sort keeps equal amounts in loaded order: 5, 9, 5 gives the rows
                        // 1, 0, 2.
                        std::stable_sort(order.begin(), order.end(),
                                         [&](int a, int b) { return amounts[b] < amounts[a]; });
                    },
                    fromLoadedOrder));
        }
        {
            const QStringList names = textsOf(stock, Schema::Stock::name);
            // The collator and the names are made ready outside the timing, so the raw side is
            // charged for rawPinyinSort alone.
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
            // A smaller shop exports all it has. The label takes its number from the rows really
            // used, not from the limit.
            std::vector<int> rows(std::min(60000, stock.storedRowCount()));
            for (int r = 0; r < int(rows.size()); ++r)
                rows[r] = r;
            // The grid now shows the stored rows 0 to n-1, which also undoes the order left by the
            // sorts. The exports below write what the grid shows.
            stock.showStoredRows(rows);
            const QString xls = dir.filePath(QStringLiteral("export.xls"));
            qint64 bytes = 0;
            const Timing t = interleaved(
                runs,
                [&] {
                    // The .xls sheet is built whole in memory and then written, and both steps are
                    // timed. Opening for writing empties the file, so each run writes it from the
                    // start, and "bytes" keeps the size of the last run.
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
                    // Here the sheet object writes the file itself. finish() completes it, and the
                    // size is read from the disk afterwards.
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
            // The list still shows the rows of the export, so it is cut down to those to be
            // printed.
            stock.showStoredRows(rows);
            const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
            const Timing t = interleaved(
                runs,
                [&] {
                    // Each run makes its own printer. It is gone when the run ends, so the PDF is
                    // complete before its size is read for the label.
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
            // The workbook is kept beside the shop file and used again by later runs. After a
            // change to the columns or headers it has to be deleted, or the old one goes on being
            // imported. Its name says 50000 even when the shop had fewer records.
            const QString workbook = file + QStringLiteral(".import-50000.xls");
            if (!QFile::exists(workbook)) {
                std::vector<int> rows(std::min(50000, stock.storedRowCount()));
                for (int r = 0; r < int(rows.size()); ++r)
                    rows[r] = r;
                stock.showStoredRows(rows);
                const QString source = dir.filePath(QStringLiteral("import.xlsx"));
                {
                    XlsxSheet sheet(source, StockImport::sheetName);
                    // Headers and columns are paired by position: headers[c] stands above the
                    // values of columns[c]. A column added to the schema's list needs its header
                    // at the same place here.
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
                            // A null leaves its cell unwritten, so it does not turn into a 0 or an
                            // empty text in the workbook.
                            if (stock.isNullAt(r, f))
                                continue;
                            // Numbers are written as number cells and the rest as text. Sheet row
                            // 0 holds the headers, so record 0 goes into sheet row 1.
                            if (stock.fieldType(f) == FieldType::Number || stock.fieldType(f) == FieldType::Integer)
                                sheet.number(r + 1, c, stock.numberAt(r, f));
                            else
                                sheet.text(r + 1, c, stock.textAt(r, f));
                        }
                    // The file must be complete before LibreOffice opens it.
                    sheet.finish();
                }
                // LibreOffice names its output after the source, so import.xlsx becomes import.xls
                // in the temporary directory; the rename then puts it in its lasting place.
                runQuietly(soffice, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                     QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(), source});
                QFile::rename(dir.filePath(QStringLiteral("import.xls")), workbook);
            }
            const QString target = dir.filePath(QStringLiteral("import.mdb"));
            int records = 0;
            // The import is slow on both sides, so it runs three times at most, however many runs
            // were asked for.
            const Timing t = interleaved(
                std::min(runs, 3),
                [&] {
                    // Opening the target, reading the workbook and appending the records are all
                    // timed, as together they are the import.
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
                    // Each import starts from a newly made file. Otherwise the records would be
                    // added to those of the run before, and the file would grow from run to run.
                    // Hashing the password falls outside the timing here.
                    Database::removeFiles(target);
                    Schema::createFile(target, key, MakePasswordHash(install.defaultPassword()));
                });
            row(QStringLiteral("import a workbook of %1 stock records").arg(records), t,
                QStringLiteral("raw: LibreOffice converting it to CSV"));
        } else {
            out << "  import: skipped (soffice, which makes the workbook and is measured against, is not installed)\n";
        }
    }

    // The lists' connection closes before the program's own opens.
    stockGrid.setDataset(nullptr);
    salesGrid.setDataset(nullptr);
    dm.reset();
}

bool pinyinRows(int runs) {
    qsizetype sink = 1;
    {
        // Pinyin keys of realistic item names.
        QStringList names;
        qint64 gbkBytes = 0;
        // The size in GBK is the base of the MB/s figure. Calling the encoder gives only a lazy
        // result, and turning it into a QByteArray carries out the conversion.
        QStringEncoder gbk("GBK");
        for (unsigned i = 0; i < 200000; ++i) {
            // The product wraps around at 32 bits, and as the factor is odd no two values of i
            // give the same seed: i=2 gives 1013904226. The suffix runs from 0 to 49.
            names << sampleItemName(i * 2654435761u) + QStringLiteral(" ") + QString::number(i % 50);
            gbkBytes += QByteArray(gbk(names.last())).size();
        }
        // Adding up the lengths gives the results a use, so the optimizer cannot drop the calls
        // being timed.
        sink = 0;
        const Timing pinyin = interleaved(
            runs,
            [&] {
                for (const QString& n : names)
                    sink += PinyinInitials(n).size();
            },
            nullptr);
        // The median is in milliseconds, so it is divided by 1000 first: 2 MB in a median of 40 ms
        // prints as 50 MB/s.
        row(QStringLiteral("PinyinInitials, %1 names (%2 MB GBK)").arg(names.size()).arg(gbkBytes / 1e6, 0, 'f', 1),
            pinyin, QStringLiteral("%1 MB/s").arg(gbkBytes / 1e6 / (median(pinyin.ours) / 1000), 0, 'f', 0));
    }
    return sink > 0 ? 0 : 1;
    return sink > 0;
}

// Loads the lists without grids or a raw side, so that the loads stand alone. The count divides
// the total time and must be above zero.
int reloadsOnly(const QString& file, const QString& key, int reloads) {
    DataModule data(file, key);
    // The stock list goes first and stays loaded while the sales list is timed on the same
    // connection. Each average includes the first load, which has no earlier load of its list to
    // build on.
    for (const bool stock : {true, false}) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < reloads; ++i)
            stock ? data.loadStock(ZeroStock::Shown) : data.loadSales();
        out << (stock ? "stock" : "sales") << " list loaded " << reloads << " times: " << num(msSince(t) / reloads)
            << " ms each\n";
    }
    return 0;
}
