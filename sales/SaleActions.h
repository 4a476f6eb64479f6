#pragma once

#include "store/Errors.h"

#include <QString>

class DataModule;

// A sale as the sale panel holds it: texts as typed, and the stock record it is taken from.
struct SaleInput {
    qint64 stockKey = -1; // the stock record the panel was opened on
    QString price;        // actual sale unit price
    QString quantity;
    QString owed; // arrears
    QString day;  // sale date, "yyyy-mm-dd"
    QString customerNumber, customer, address, contact, remark;
};

// What a sale wrote: the new running figures of its stock record and the sale record's values.
struct SaleResult {
    double soldQuantity = 0, soldAmount = 0, stockQuantity = 0, stockAmount = 0; // the stock record's 5..8
    double amount = 0, profit = 0;                                               // the sale's 4 and a5
    qint64 saleId = 0;
};

// A sale the stock cannot serve: the quantity is 0, or more than the stock record holds now.
class SaleRefused : public AppError {
public:
    SaleRefused(QString text, QString stock) : AppError(std::move(text)), m_stock(std::move(stock)) {}
    // The stock quantity as the record holds it, in the general form.
    const QString& stock() const { return m_stock; }

private:
    QString m_stock;
};

namespace SaleActions {

// Sells from one stock record in one transaction: reads the record's figures as stored at that
// moment (another running copy may have sold from it since the panel opened), refuses a quantity of 0
// ("销售数量不能为0") or above the stock ("库存不足"), updates the record's sold quantity and amount,
// stock quantity and amount, and appends the sale record. Every number and date is read before
// anything is written; on any error neither write stays.
SaleResult recordSale(DataModule& data, const SaleInput& input);

// The six results of a sale computed from texts, in the forms the program stores: price P, quantity Q,
// stock S, sold so far N5, sales so far N6, purchase price C. Throws ConversionError.
SaleResult computeSale(const QString& price, const QString& quantity, const QString& stock, const QString& sold,
                       const QString& soldAmount, const QString& purchasePrice);

} // namespace SaleActions

// The customer details and arrears of a sale, as the record panel holds them.
struct SaleEdit {
    QString owed, customerNumber, customer, address, contact, remark;
};

namespace SaleActions {

// Rewrites the arrears and the customer details of one sale record (texts trimmed, arrears read as a
// number before anything is written).
void modifySale(DataModule& data, qint64 saleId, const SaleEdit& edit);

// Deletes one sale record and gives its quantity and amount back to its stock record, in one
// transaction. The stock record is looked up in the stock list (which then shows the lookup): equal
// name, model, code and category (trimmed) and a stock-in date equal to the sale's; the first one
// found is corrected. When its sold or stock quantity is empty it is left as it is; an empty sales or
// stock amount stops the deletion with the conversion error. Answers whether a stock record was corrected.
bool deleteSale(DataModule& data, qint64 saleId);

} // namespace SaleActions
