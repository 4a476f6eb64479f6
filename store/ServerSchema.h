#pragma once

#include <QString>

class Database;

// The shop's tables, functions and change feed on a PostgreSQL server: the same four tables with the
// same column names (lower case; the digit columns as quoted names) and meanings as in the file.
namespace ServerSchema {

// Makes the tables, the year()/month()/day() functions, the indexes and the change feed in an empty
// database, and the super administrator; refuses a database that already holds tables.
void create(Database& db, const QString& adminPasswordHash);
// The channel on which a transaction that changed records announces it to the other tills.
inline const QString changeChannel = QStringLiteral("pellora_changes");
// Makes the change feed, its triggers and its announcement when the database lacks them; false when
// that fails.
bool ensureFeed(Database& db);
// Sets the key sequences of the stock, sale and login tables past their largest keys.
void followKeys(Database& db);

} // namespace ServerSchema
