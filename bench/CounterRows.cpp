// The counter: a scan to its basket line, a checkout of ten lines.
#include "Bench.h"
#include "store/engine/Errors.h"

#include "app/frame/MainForm.h"
#include "counter/CounterWindow.h"
#include "program/Shop.h"
#include "sales/SalesDetailWindow.h"
#include "stock/StockList.h"
#include "store/engine/Transaction.h"
#include "store/live/DataModule.h"

#include <functional>

void counterRows(const SalesBench& bench) {
    Shop& shop = bench.shop;
    DataModule& data = shop.data();
    Database& db = data.database();
    const int runs = bench.runs;
    SalesDetailWindow& detail = bench.detail;
    const std::function<void()>& freshLists = bench.freshLists;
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
}
