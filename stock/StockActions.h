#pragma once

#include "store/StockEntry.h"

#include "store/engine/Errors.h"

#include <QtGlobal>

#include <vector>

class DataModule;
class Database;

// Why a change or deletion of a stock record was not written.
enum class StockRefusal {
    Gone,               // another till deleted the record before a change
    GoneBeforeDeletion, // another till deleted the record the user was deleting
    ChangedElsewhere,   // another till changed a field the user changed too, to something else
    Missing,            // a field every stock record needs is blank (see StockRefused::missing)
};

// A field both tills changed since the panel read the record: its title, the other till's value and
// the user's.
struct FieldClash {
    QString title, theirs, mine;
};

// A change or deletion refused: the reason, and for a clash the fields. The text is the message.
class StockRefused : public AppError {
public:
    StockRefused(StockRefusal reason, std::vector<FieldClash> clashes = {});
    // A blank field of the entry (name, code, category, purchase price, quantity, sale price).
    explicit StockRefused(QString StockEntry::*missing);
    StockRefusal reason() const { return m_reason; }
    const std::vector<FieldClash>& clashes() const { return m_clashes; }
    QString StockEntry::*missing() const { return m_missing; }

private:
    StockRefusal m_reason;
    std::vector<FieldClash> m_clashes;
    QString StockEntry::*m_missing = nullptr;
};

// The figures a stock record derives from its purchase price P, purchase quantity Q and the quantity
// S sold from it, as the program stores them (the general form's value).
struct StockFigures {
    double amount = 0;        // 3: P × Q
    double stockQuantity = 0; // 7: Q − S
    double stockAmount = 0;   // 8: (Q − S) × P, from the unrounded difference
};

// The writes of the stock records. Each reads every number and the date of its input before it writes
// anything, so a text that is not a number or a date (ConversionError) leaves the file untouched.
namespace StockActions {

StockFigures figures(double price, double quantity, double sold);
// The amounts the stock-in panel shows as the user types: purchase amount P × Q, stock amount P × S
// from the stock quantity S shown, and the sale amount from the sale price and the sold quantity.
double purchaseAmount(double price, double quantity);
double stockAmount(double price, double stock);
double soldAmount(double salePrice, double sold);
// The first field a stock record needs that the entry leaves blank (StockRefused Missing); the writes
// below check it before anything else.
void checkRequired(const StockEntry& entry);

// Appends a new stock record through the stock append table: names trimmed, the pinyin keys of the
// trimmed name and model, nothing sold yet, the whole quantity in stock. Answers the new record's key.
qint64 addStock(DataModule& data, const StockEntry& entry);

// Gives a stock record without a code the code `prefix` + its key ("生成编码"), written like any change.
// Refuses (AppError), writing nothing, when the record is gone, has a code meanwhile, or another record
// already has that code (trimmed, ASCII letters in either case). Answers the code.
QString assignCode(DataModule& data, qint64 key, const QString& prefix);
// Rewrites the stock record with this key from `entry`, the panel's fields, which the user edited from
// `read`, the record as the panel read it. Only what the user changed is written: a field another till
// changed meanwhile and the user did not keeps the other till's value. A field both changed, to
// different values, refuses the change (StockRefused ChangedElsewhere, naming the fields) unless
// `overwrite`. The sold quantity and amount stay as the record holds them at the moment of the write (a
// sale made meanwhile, by any till, stays counted); the amounts and the stock follow from them. An empty
// sold quantity stops the change with the conversion error. A record another till deleted refuses it
// (StockRefused Gone) and leaves the loaded lists. Nothing is written when it is refused.
void changeStock(DataModule& data, qint64 key, const StockEntry& read, const StockEntry& entry, bool overwrite = false);
// Deletes the stock record with this key; a record another till deleted already refuses (StockRefused
// GoneBeforeDeletion) and leaves the loaded lists.
void deleteStock(DataModule& data, qint64 key);

} // namespace StockActions

// One movement of a stock record's goods, as its history lists it.
struct StockMovement {
    QString when;    // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"
    QString kind;    // 入库, 销售, 退货, 盘盈, 盘亏
    double quantity; // what it did to the stock: above 0 in, below 0 out
    double amount;   // at the sale price for a sale or return, the purchase price otherwise
    QString who;     // the customer of a sale, the sheet and user of an adjustment
};

namespace StockActions {
// The record's history: the purchase (as entered or changed, before any stocktake), its sales and returns,
// and the stocktakes' adjustments, in time order. Empty when the record is gone.
std::vector<StockMovement> history(Database& db, qint64 stockKey);
} // namespace StockActions
