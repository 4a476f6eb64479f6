#pragma once

#include "stock/StockEntry.h"

class DataModule;

// The writes of the stock records. Each reads every number and the date of its input before it writes
// anything, so a text that is not a number or a date (ConversionError) leaves the file untouched.
namespace StockActions {

// Appends a new stock record through the stock append table: names trimmed, the pinyin keys of the
// trimmed name and model, the purchase amount also as the stock amount.
void addStock(DataModule& data, const StockEntry& entry);
// Rewrites the stock record with this key, its sold and stock figures from the entry. Throws AppError,
// writing nothing, when the record no longer exists.
void changeStock(DataModule& data, qint64 key, const StockEntry& entry);
// Deletes the current record of the stock list; the row leaves the loaded list.
void deleteCurrent(DataModule& data);

} // namespace StockActions
