#pragma once

#include <QString>

class Database;

// What the super administrator allows another user besides selling (see Schema::UserRight); the super
// administrator has every right.
namespace UserRights {

bool has(Database& db, const QString& user, const QString& right);
// Gives or takes the right, in a transaction of its own.
void set(Database& db, const QString& user, const QString& right, bool allowed);

} // namespace UserRights
