#pragma once

#include "stock/StockEntry.h"

#include <QtGlobal>

class DataModule;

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

// Appends a new stock record through the stock append table: names trimmed, the pinyin keys of the
// trimmed name and model, nothing sold yet, the whole quantity in stock.
void addStock(DataModule& data, const StockEntry& entry);
// Rewrites the stock record with this key. The sold quantity and amount stay as the record holds them
// at the moment of the write (a sale made meanwhile, by any till, stays counted); the amounts and the
// stock follow from them. An empty sold quantity stops the change with the conversion error. Throws
// AppError, writing nothing, when the record no longer exists.
void changeStock(DataModule& data, qint64 key, const StockEntry& entry);
// Deletes the current record of the stock list; the row leaves the loaded list.
void deleteCurrent(DataModule& data);

} // namespace StockActions
