/*
 * Turns a stock or ledger view into the stored row numbers to show: unfiltered views come in list
 * order, searches and customer numbers are filtered over the key order, and a ticket follows its
 * own list of keys.
 */
#include "store/live/ListViews.h"

#include "store/live/Dataset.h"
#include "store/live/KeptTable.h"

#include <functional>

std::vector<int> StockView::rows(KeptTable& stock) const {
    if (search)
        return terms.filter(stock.rows(), mode, stock.byKey());
    if (mode == ZeroStock::Shown)
        return stock.order();
    // With no search only the mode filters, and walking order() keeps the list order.
    const std::function<bool(int)> shown = StockSearch::allRecords(mode).matcher(stock.rows());
    std::vector<int> rows;
    rows.reserve(stock.order().size());
    for (int r : stock.order())
        if (shown(r))
            rows.push_back(r);
    return rows;
}

std::vector<int> SalesView::rows(KeptTable& sales) const {
    switch (kind) {
    case Kind::All:
        return sales.order();
    case Kind::Search:
        return terms.filter(sales.rows(), sales.byKey());
    case Kind::CustomerNumber:
        break;
    case Kind::Ticket: {
        std::vector<int> rows;
        // A key with no live row is skipped.
        for (qint64 key : ticketSales)
            if (const int row = sales.storedRowOfKey(key); row >= 0)
                rows.push_back(row);
        return rows;
    }
    }
    return SaleSearch::ofCustomerNumber(customerNumber).filter(sales.rows(), sales.byKey());
}
