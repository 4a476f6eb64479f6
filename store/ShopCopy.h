#pragma once

#include <QString>

#include <functional>

class Database;

// Moving a shop between engines: every stock and sale record, user and login of one shop database
// copied into another, keys included, so that sales keep pointing at their stock records.
namespace ShopCopy {

// The records copied, per table.
struct Counts {
    qint64 stock = 0, sales = 0, users = 0, logins = 0;
};

// Copies the shop in `from` (read as one moment) into `into`, which has the shop's tables and no
// records (a shop just made; its super administrator is replaced by the users copied). Runs inside a
// transaction of `into` that the caller commits; its change feed starts afresh. Throws AppError
// naming the table and record that `into` refuses, or counts that do not agree afterwards.
// `progress` hears the table and the records copied of it so far.
Counts copy(Database& from, Database& into,
            const std::function<void(const QString& table, qint64 records)>& progress = {});

} // namespace ShopCopy
