#pragma once

#include "store/SaleWriting.h"
#include "store/engine/Errors.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

class DataModule;
class Database;

// Why a sale was not recorded, for the sale panel to say.
enum class SaleRefusal {
    MissingPrice,     // "实际销售价必须输入！": the price is blank
    MissingQuantity,  // "销售数量必须输入！": the quantity is blank
    ZeroQuantity,     // "销售数量不能为0"
    NegativeQuantity, // a quantity below zero would put goods back without a purchase
    NotEnoughStock,   // "库存不足": more than the stock record holds now
    BadArrears,       // arrears below 0 or above the sale's amount
};

// A sale the stock cannot serve. The text is the panel's message; the reason decides what it does.
class SaleRefused : public AppError {
public:
    SaleRefused(SaleRefusal reason, QString stock, QString text = {});
    SaleRefusal reason() const { return m_reason; }
    // The stock quantity as the record holds it, in the general form.
    const QString& stock() const { return m_stock; }

private:
    SaleRefusal m_reason;
    QString m_stock;
};

namespace SaleActions {

// Sells from one stock record in one transaction: refuses a blank price or quantity before anything
// else, then a price, quantity or arrears a shop cannot have (ConversionError naming the field: arrears in
// whole fen), arrears below 0 or above the sale's amount (SaleRefused BadArrears); reads the record's figures as stored
// at that moment (another running copy may have sold from it since the panel opened), refuses (SaleRefused) a quantity
// of 0, below 0 or above the stock, updates the record's sold quantity and amount, stock quantity and amount, and
// appends the sale record with the stock record's key. Every number and date is read before anything is written; on any
// error neither write stays.
SaleResult recordSale(DataModule& data, const SaleInput& input);

} // namespace SaleActions

// A correction or deletion of a sale record that another till deleted meanwhile; the lists have
// dropped it by the time this is thrown. The text is the message.
class SaleGone : public AppError {
public:
    using AppError::AppError;
};

// A field of a correction that another till changed too, to something else since the panel read it: its
// title, the other till's value and the user's.
struct SaleClash {
    QString title, theirs, mine;
};
// A correction refused because another till changed the same fields; the text names them.
class SaleChangedElsewhere : public AppError {
public:
    explicit SaleChangedElsewhere(std::vector<SaleClash> clashes);
    const std::vector<SaleClash>& clashes() const { return m_clashes; }

private:
    std::vector<SaleClash> m_clashes;
};

// The customer details and arrears of a sale, as the record panel holds them.
struct SaleEdit {
    QString owed, customerNumber, customer, address, contact, remark;
};

namespace SaleActions {

// Rewrites the arrears and the customer details of one sale record from `edit`, the panel's fields, which
// the user edited from `read`, the record as the panel read it. Only what the user changed is written
// (texts trimmed): a field another till changed meanwhile and the user did not keeps the other till's
// value; a field both changed to different values refuses the correction (SaleChangedElsewhere) unless
// `overwrite`. The arrears are whole fen, not below 0, and with what payments settled of the sale never
// above its amount (AppError naming both). Throws SaleGone, writing nothing, when the record is gone.
void modifySale(DataModule& data, qint64 saleId, const SaleEdit& read, const SaleEdit& edit, bool overwrite = false);

// A sale deletion refused because later returns gave back part of the sale, or because the return it is
// cancelled arrears of its sale; the text names them.
class SaleHasReturns : public AppError {
public:
    using AppError::AppError;
};

// What a sale deletion does when no stock record takes the goods back.
enum class WithoutStockRecord { Keep, Delete };
// What a sale deletion did.
enum class SaleDeletion {
    GaveBack,                 // the sale is gone and its stock record took its goods back
    NoStockRecord,            // nothing was written: no stock record takes the goods back (asked to keep)
    DeletedWithoutGivingBack, // the sale is gone; no stock record took anything back
};

// The stock record a sale was taken from: the key the sale recorded, while that record exists; for a
// sale without one, the record with the same name, model, code and category (trimmed; empty equal to
// missing) and a stock-in date equal to the sale's, preferring the one bought at the sale's purchase
// price, then the lowest key. -1 when there is none.
qint64 stockRecordOfSale(Database& db, qint64 saleId);

// Deletes one sale record and gives its quantity and amount back to its stock record, in one
// transaction (a return of damaged goods takes nothing from stock). Refuses (SaleHasReturns, nothing
// written) a sale that returns gave back part of, and a return that cancelled arrears of its sale. Without a stock
// record the sale is kept (NoStockRecord) or deleted all the same, as asked. A stock figure that is empty stops the
// deletion with the conversion error; nothing is written.
SaleDeletion deleteSale(DataModule& data, qint64 saleId, WithoutStockRecord withoutStock);

} // namespace SaleActions
