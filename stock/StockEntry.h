#pragma once

#include <QString>

// A stock record as the stock-in panel holds it: texts as typed. Numbers and the date are read when
// the record is written.
struct StockEntry {
    QString name, model, code, category, supplier, remark; // stored trimmed
    QString price;                                         // 1
    QString quantity;                                      // 2
    QString amount;                                        // 3
    QString salePrice;                                     // 4
    QString soldQuantity;                                  // 5
    QString soldAmount;                                    // 6
    QString stockQuantity;                                 // 7
    QString stockAmount;                                   // 8
    QString day;                                           // day1, "yyyy-mm-dd"
};
