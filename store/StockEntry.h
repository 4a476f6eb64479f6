#pragma once

#include <QString>

// A stock record as the stock-in panel holds it: texts as typed. Numbers and the date are read when
// the record is written; the amounts and stock figures are computed by the write, never taken from
// the panel.
struct StockEntry {
    QString name, model, code, category, supplier, remark; // stored trimmed
    QString price;                                         // 1
    QString quantity;                                      // 2
    QString salePrice;                                     // 4
    QString day;                                           // day1, "yyyy-mm-dd"
    // What is paid to the supplier with a new record ("本次付款"; empty: its whole amount), and by whom.
    QString paidNow{};
    QString user{};
};
