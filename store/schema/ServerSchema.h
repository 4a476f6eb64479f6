#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Database;

// The shop's tables, functions and change feed on a PostgreSQL server: the same four tables with the
// same column names (lower case; the digit columns as quoted names) and meanings as in the file.
namespace ServerSchema {

// Makes the tables, the year()/month()/day() functions, the indexes and the change feed in an empty
// database, and the super administrator; refuses a database that already holds tables.
void create(Database& db, const QString& adminPasswordHash);
// The channel on which a transaction that changed records announces it to the other tills.
inline const QString changeChannel = QStringLiteral("pellora_changes");
// The parts of the shop a till needs besides the tables (the change feed with its triggers and
// announcement, the functions, the indexes), checked in one read-only query; nothing is made. Throws
// DbError naming what is missing and the command that makes it.
void check(Database& db);
QStringList missingParts(Database& db);
// Makes or completes those parts in a shop an older version made, then gathers statistics.
void upgrade(Database& db);
// Gathers the planner's statistics of the shop's tables (after a create, copy, restore or upgrade).
void analyze(Database& db);
// Sets the key sequences of the stock, sale and login tables past their largest keys.
void followKeys(Database& db);

// The entries of an archive's table of contents (as `pg_restore --list` prints it) that are not the
// shop's own: tables, sequences, keys, indexes, triggers and functions other than those create() makes.
QStringList foreignArchiveEntries(const QString& toc);

// Puts the records of the script `pg_restore --data-only` writes of an archive in place of the shop's
// records, in one transaction of `db`: only the rows of the four tables' COPY sections are taken, each
// table's columns checked against the shop's own first; nothing else of the script runs, so the
// functions and triggers stay the program's. Throws AppError naming the table or column that does not
// belong to a shop (the shop then stays as it was). Afterwards new keys follow the restored ones and the
// change feed starts a new epoch, so that every till reads its lists again.
// `complete` runs after the last line, before the records are kept, and throws when the script was cut short.
void restoreRecords(Database& db, const std::function<bool(QByteArray& line)>& scriptLine,
                    const std::function<void()>& complete);

} // namespace ServerSchema
