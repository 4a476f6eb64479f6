// The stock records written through the stock-in panel and the menu.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "app/frame/MainForm.h"
#include "program/Shop.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"

#include <QCoreApplication>
#include <QPushButton>

// Times four kinds of stock write in turn on one shared shop: opening the panel after an outside
// change, saving a new record, changing one, deleting one. The writes are real and are not undone,
// so each row works on the shop the rows before it left. startRows calls this while its dialog
// answers are installed.
void stockWriteRows(Shop& shop, int runs) {
    DataModule& data = shop.data();
    Database& db = data.database();
    StockInPanel& panel = shop.stockInPanel();
    auto set = [&panel](const char* name, const QString& text) { setBox(panel, name, text); };
    int added = 0;
    // Opening the panel after the stock records changed while it was hidden (a stock-in of a new name and code
    // written by a statement): its five boxes get their lists again.
    int elsewhere = 0;
    row(QStringLiteral("opening the stock-in panel after the stock changed"),
        interleaved(
            runs,
            [&] {
                panel.openForNew();
                panel.repaint();
            },
            nullptr,
            [&] {
                panel.hide();
                // The counter goes into both name and code (别处新款1 with E1, then 别处新款2 with E2), so
                // each round brings values the panel's boxes have not listed yet.
                ++elsewhere;
                Transaction tx(db);
                // The figures agree with one another: 10 pieces at 50 make the amount 500, nothing
                // is sold, and so the stock is still 10 pieces worth 500.
                db.execute(QStringLiteral("insert into data (a,b,c,d,g,[1],[2],[3],[4],[5],[6],[7],[8],day1) values "
                                          "(?,'XL',?,'上衣','别家',50,10,500,80,0,0,10,500,'2026-12-14')"),
                           {QStringLiteral("别处新款%1").arg(elsewhere), QStringLiteral("E%1").arg(elsewhere)});
                tx.commit();
                // The insert went past the program's own windows, so the list is read again and
                // the waiting events are handled before the panel is opened.
                shop.stockList().showAllRecords();
                QCoreApplication::processEvents();
            }));
    row(QStringLiteral("saving a new stock record (stock-in panel)"),
        interleaved(
            runs,
            [&] {
                // The panel is emptied for a new record before the boxes are set. The code counts
                // up (N1, N2, ...) while the name stays the same, so no two saves write the same
                // code.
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
                // The same kind of record as the panel saves, with its key columns given
                // ready-made; the code stays R1, so repeated raw runs add records that differ in
                // rowkey alone.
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
                // openForChange takes no argument, so the row must be made current first. The
                // middle is found by whole division: of 101 rows it is index 50.
                stock.setCurrentRow(stock.rowCount() / 2);
                panel.openForChange();
                set("Edit22", QStringLiteral("改过%1").arg(++added));
                panel.changeButton()->click();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                // Changes the record in the same middle position, found by its key. The counter
                // `added` runs on from the saves above: after 5 of them the panel's first remark
                // here is 改过6, so its text differs from run to run.
                db.execute(QStringLiteral("update data set z=? where rowkey=?"),
                           {QStringLiteral("改过"), stock.keyAt(stock.rowCount() / 2)});
                tx.commit();
            }));
    panel.hide();
    row(QStringLiteral("deleting a stock record (menu)"),
        interleaved(
            runs,
            [&] {
                // The row count is read anew in each run because the run before has shortened the
                // list.
                stock.setCurrentRow(stock.rowCount() - 1);
                shop.mainForm().items().deleteStock->trigger();
                shop.mainForm().grid()->repaint();
            },
            [&] {
                Transaction tx(db);
                // Takes the record with the highest rowkey, whatever the list shows last. On an
                // empty table max gives null, which matches no row.
                db.execute(QStringLiteral("delete from data where rowkey=(select max(rowkey) from data)"));
                tx.commit();
            }));
}

// The sales paths on the real windows: the sales list, a search keystroke, the summary, a whole sale
