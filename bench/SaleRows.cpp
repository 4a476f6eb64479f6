// The sales paths on the real windows: the ledger, its searches, the summary, whole sales and deletions.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/ui/ListGrid.h"
#include "program/Shop.h"
#include "sales/SalePanel.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SalesRecordPanel.h"
#include "sales/SummaryWindow.h"
#include "stock/StockList.h"
#include "store/engine/RawScan.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QCollator>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// The rows run one after another on a single shop, so each depends on the state the earlier ones
// left: which windows are open, whether the search boxes are empty, how much has been sold. A row
// moved elsewhere needs the show, close and clear calls around it moved too. In interleaved() the
// first function is the program's way, the second the raw work it is compared with, and the third
// an untimed preparation.
void saleRows(Shop& shop, int runs) {
    DataModule& data = shop.data();
    Database& db = data.database();
    SalesDetailWindow& detail = shop.salesDetail();
    // repaint() draws nothing on a hidden widget, so the window has to be open before the rows
    // that count drawing in their time.
    detail.show();
    QApplication::processEvents();
    const Sql salesSql = DataModule::salesStatement();
    // Each statement gives the distinct values of one sales column in order. The raw side scans
    // them along with the sales themselves, here and in the reload rows further down.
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
                    // Each click has to meet the full list in its unsorted order; otherwise it
                    // would sort what the run before had already sorted.
                    detail.showAllRecords();
                    grid->setColumns(columns); // markers back to none: the click sorts descending
                }));
    }
    auto* customerBox = detail.findChild<QLineEdit*>(QStringLiteral("Edit14"));
    // One search feeds both sides: the box gets its customer text, the raw scan its describe(). In
    // a shop from generateShop the text matches the customer 王女士, about 1 sale in 40 (1 surname in
    // 20, and half of the customers are 女士).
    SaleSearch search;
    search.customer = QStringLiteral("王女");
    int found = 0;
    // The timing is kept in a variable because found is set while it runs. As an argument inside
    // the call to row() it could be evaluated after the note, which would then say 0 rows.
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
    // Closed so that the next sale rows run without a shown summary; it is opened again for a row
    // of its own.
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
        // The record is found by its key and not by a remembered row number, because loading and
        // sorting move the rows. The panel opens for the current row, so this search has to come
        // before openForSelected().
        for (int r = stock.rowCount() - 1; r >= 0; --r)
            if (stock.keyAt(r) == stockKey) {
                stock.setCurrentRow(r);
                break;
            }
        panel.openForSelected();
        quantity->setText(QStringLiteral("1"));
    };
    // confirm() sells what selectStock left in the panel, so each preparation used with sell ends
    // in selectStock. The repaints count the redrawing of both lists; with the sales window closed
    // the second one draws nothing, which lets one function serve the rows with and without that
    // window.
    auto sell = [&] {
        panel.confirm();
        shop.mainForm().grid()->repaint();
        detail.grid()->repaint();
    };
    // The raw runs write behind the program's back: before each run the lists are brought up to date
    // (untimed), so every timed sale starts from lists that match the file, as a shop's next sale does.
    auto freshLists = [&] {
        // The lists have to be caught up and complete before selectStock looks for the record in
        // them.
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
                                                                           // Sorting moves the rows, so the record is looked up
                                                                           // again and the panel opened on it once more.
                                                                           selectStock();
                                                                       }));
    // The first sale after both lists were loaded afresh: the columns are as a load left them.
    row(QStringLiteral("the first sale after a full load (no warm-up)"), once(sell, [&] {
            data.loadStock(ZeroStock::Shown);
            data.loadSales();
            freshLists();
        }));
    // counterRows and accountRows start with the sales window closed and the summary shown; the
    // groups at the end get the same bench with the sales window open. freshLists goes along so
    // that they can start a run from the same state.
    const SalesBench bench{shop, runs, detail, freshLists};
    counterRows(bench);
    accountRows(bench);
    summary.close();
    detail.show();
    QApplication::processEvents();
    // Another running copy writes before every sale: the lists are read again.
    Database other;
    other.open(data.database().path(), InstallSettings().databasePassword());
    // Nine statements in the end: the two value lists and the sales, then the stock and five value
    // lists of its own. Together they are the raw cost of reading the lists again.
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
                // Neither statement touches stock or sales: the first sets a column to itself, the
                // second adds a row to rz. freshLists can't be used here, as its catchUp() would
                // deal with the write before the clock starts.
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
                                                                        // This time the other copy sells from the same
                                                                        // record, so the program has a real change in stock
                                                                        // and sales to bring in. Again nothing catches up
                                                                        // before the timed sale.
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
            // The box is set back before the other copy sells. The other way round, this untimed
            // change of text could already bring the sale in, and the timed keystroke would have
            // nothing new to fetch.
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
                // The preparation puts 202 in the box, so this adds the last digit. Without that
                // step later runs would set the text already there, which a QLineEdit doesn't
                // report as a change.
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
                                                                  // Goes through the button to time the whole way from
                                                                  // the click. processEvents() belongs to the time
                                                                  // because showing a window leaves its drawing to the
                                                                  // event loop.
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

    // Asked again in each raw run, because rawDeletion has removed the sale found the time before.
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
        // With the whole list shown, last() lands on its last record and not on that of a search.
        // openDelete() has to follow, since the timed click on Button6 acts on what it opened.
        shop.showAllSales();
        data.salesList().last();
        detail.recordPanel()->openDelete();
    };
    row(QStringLiteral("a sale deletion (write, lists, profit charts)"),
        interleaved(
            runs, deleteLast, [&] { rawDeletion(db, lastSale()); }, openLast));
    // memberRows leaves its 50,000 members behind, so analysisRows and styleRows run on a shop
    // that has them.
    stocktakeRows(bench);
    supplierRows(bench);
    memberRows(bench);
    analysisRows(bench);
    // Last: the styles it adds to the shop would change what every row after them measures.
    styleRows(bench);
    detail.close();
}
