#pragma once

#include <QString>
#include <QStringList>

class Database;

namespace Schema {

// The columns of the sale records, in their fixed order.
QStringList saleColumns();
// The columns of the stock records that the program reads and writes (the row key not included).
QStringList stockColumns();
// The hidden row key of the stock records.
inline QString stockKey() { return QStringLiteral("rowkey"); }
inline QString superAdministrator() { return QStringLiteral("超级管理员"); }

// Creates the four tables in an empty database and the one super administrator, whose password is
// given already in stored form.
void create(Database& db, const QString& adminPasswordHash);

} // namespace Schema
