#pragma once

#include "store/engine/Sql.h"

#include <QDate>
#include <QString>

#include <optional>

class Database;

// A sale as the sale panel holds it: texts as typed, and the stock record it is taken from.
struct SaleInput {
    qint64 stockKey = -1; // the stock record the panel was opened on
    QString price;        // actual sale unit price
    QString quantity;
    QString owed; // arrears
    QString day;  // sale date, "yyyy-mm-dd"
    QString customerNumber, customer, address, contact, remark;
    QString seller; // the user making the sale
};

// What a sale wrote: the new running figures of its stock record and the sale record's values.
struct SaleResult {
    double soldQuantity = 0, soldAmount = 0, stockQuantity = 0, stockAmount = 0; // the stock record's 5..8
    double amount = 0, profit = 0;                                               // the sale's 4 and a5
    qint64 saleId = 0;
};

// How every sale is written, by the sale panel and the counter alike: a stock record read and locked, its
// running figures and the sale record written in the caller's transaction.
namespace SaleWriting {

// A stock record's figures as a sale reads them (texts as stored; the four item texts trimmed).
struct StockForSale {
    qint64 key = -1;
    QString name, model, code, category;
    QString purchasePrice, sold, soldAmount, stock, day; // 1, 5, 6, 7, day1
};

// Reads a stock record for a sale inside the caller's transaction, locking its row until the end of it
// (on the server); an AppError when the record is gone.
StockForSale readStockForSale(Database& db, qint64 stockKey);
// The same, nothing when the record is gone.
std::optional<StockForSale> findStockForSale(Database& db, qint64 stockKey);
// The statement findStockForSale() runs for a record, with its value (for Database::prefetch).
std::pair<Sql, QVariantList> stockForSaleStatement(qint64 stockKey);
// Writes one sale inside the caller's transaction, exactly as every sale is written: the stock record's
// running figures and the sale record (rounding, profit, pinyin initials, the stock key). Every number and
// date is read before anything is written. The quantity is checked against the stock by the caller. A return
// is a sale of a quantity below 0: its goods go back to the record, unless `moveStock` is false (damaged
// goods, which leave the record as it is; their profit is the whole refund, lost).
SaleResult writeSale(Database& db, const SaleInput& input, const StockForSale& stock, bool moveStock = true);

// The customer number a new sale proposes: the day as digits without leading zeros, then "001".
QString proposedCustomerNumber(const QDate& today);

// The six results of a sale computed from texts, in the forms the program stores: price P, quantity Q,
// stock S, sold so far N5, sales so far N6, purchase price C. Throws ConversionError.
SaleResult computeSale(const QString& price, const QString& quantity, const QString& stock, const QString& sold,
                       const QString& soldAmount, const QString& purchasePrice);

} // namespace SaleWriting
