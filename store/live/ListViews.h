#pragma once

#include "store/text/SaleSearch.h"
#include "store/text/StockSearch.h"

#include <vector>

class KeptTable;

// What the stock list shows of the kept stock records: all of them or a quick search's, in a zero-stock
// mode. rows() answers the stored rows a load of that view would show, in its order.
struct StockView {
    bool search = false;
    ZeroStock mode = ZeroStock::Shown;
    StockSearch terms;

    std::vector<int> rows(KeptTable& stock) const;
};

// What the ledger shows of the kept sale records: all of them, a search's, or a customer number's.
struct SalesView {
    enum class Kind { All, Search, CustomerNumber, Ticket } kind = Kind::All;
    SaleSearch terms;
    QString customerNumber;
    std::vector<qint64> ticketSales; // a ticket's sale records, in its order

    std::vector<int> rows(KeptTable& sales) const;
};
