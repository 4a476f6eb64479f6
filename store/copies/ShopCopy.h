#pragma once

#include <QString>

#include <functional>
#include <vector>

class Database;

// Moving a shop between engines: every record of every table of one shop database copied into another, keys included,
// so that sales keep pointing at their stock records.
namespace ShopCopy {

// The records copied, per table, in the order of Schema::shopTables().
struct TableCount {
    QString table;
    qint64 records = 0;
};
using Counts = std::vector<TableCount>;

// Copies the shop in `from` (read as one moment) into `into`, which has the shop's tables and no
// records (a shop just made; its super administrator is replaced by the users copied). Runs inside a
// transaction of `into` that the caller commits; its change feed starts afresh. Throws AppError
// naming the table and record that `into` refuses, or counts that do not agree afterwards.
// `progress` hears the table and the records copied of it so far.
Counts copy(Database& from, Database& into,
            const std::function<void(const QString& table, qint64 records)>& progress = {});

// Moves the shop file `from` (opened with `key`) into `into` as copy() does, inside the caller's transaction of
// `into`: refused while another program has the file open (which stays held against every other till until
// `from` closes); a complete backup of it as it was goes to `backup` first.
Counts moveFile(Database& from, const QString& key, const QString& backup, Database& into,
                const std::function<void(const QString& table, qint64 records)>& progress = {});

// Turns a shop file with pages of the older size into one with the size new shops have (see FileEngine),
// all or nothing: refused while any other connection has the file open; the file is held against every
// other till for the whole time; a complete copy of it as it was goes to `backup` first; the new file is
// checked record by record count against the old before it takes the old one's place. Answers false
// when the file has the new size already (nothing is written then).
bool convertPages(const QString& path, const QString& key, const QString& backup);

// Gives the shop file at `path` (opened with `oldKey`) the key `newKey`, all or nothing: refused while
// another program has the file open; a complete copy under the old key goes to `backup` first (with a
// key file beside it when the old key is a shop's own), then a copy under the new key replaces the file
// in one step, and the shop's key file follows (see ShopKey::settle for a stop in between). Throws
// AppError with the reason; the file is then as it was.
void rekeyFile(const QString& path, const QString& oldKey, const QString& newKey, const QString& backup);

} // namespace ShopCopy
