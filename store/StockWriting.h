#pragma once

#include "store/StockEntry.h"
#include "store/engine/Database.h"

#include <QtGlobal>

// A new stock record as every stock-in writes it: the stock-in panel one at a time, the stock-in by
// style one per colour and size. Shared here so that both write exactly the same record.
namespace StockWriting {

// The fields a stock record takes from what was typed (texts trimmed, numbers as the program shows them,
// the date, the pinyin initials of name and model), each read and checked, a refusal naming the field.
FieldValues typedValues(const StockEntry& entry);
// Inserts the record in the caller's transaction and answers its key. The typed numbers and the date
// are read (a refusal names the field); the amount and stock figures are computed here, the pinyin
// initials of the name and model made here.
qint64 insertStock(Database& db, const StockEntry& entry);

} // namespace StockWriting
