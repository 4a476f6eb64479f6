#pragma once

#include <QString>
#include <QStringList>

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

} // namespace ServerSchema
