#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class DataModule;

// The writes and checks of the user records and the login log. Names and passwords always travel as
// bound parameters and are compared for equality, never matched.
namespace UserActions {

// How many user records named exactly `name` accept `password` (trimmed). A record still holding the
// plain form of an older file that accepts it is rewritten in the hash form when exactly one accepts.
int checkLogin(DataModule& data, const QString& name, const QString& password);
// Writes the login-log record of a successful login; answers its id.
qint64 logLogin(DataModule& data, const QString& name, const QDateTime& at);
// Writes the logout time into the login-log record; a record removed meanwhile is no error.
void logLogout(DataModule& data, qint64 id, const QDateTime& at);

// The user names in the store's order, duplicates included.
QStringList userNames(DataModule& data);
// Changes the password of the one record named `name` that accepts `oldPassword`; false (nothing
// written) unless exactly one does.
bool changePassword(DataModule& data, const QString& name, const QString& oldPassword, const QString& newPassword);
// Sets the password of every record named `name` to `password` (hashed).
void resetPassword(DataModule& data, const QString& name, const QString& password);
// A user name as it is stored and compared: in Unicode's compatibility composition (NFKC), without
// invisible format characters anywhere in it (zero-width, joiners, direction marks), blanks of every
// kind trimmed from both ends.
QString userName(const QString& typed);
// Why a new user was not added.
enum class AddUser { Added, EmptyName, SuperAdministrator, NameTaken };
// Adds a user under the trimmed name with `password` (hashed), unless the name is empty, is the super
// administrator's or is held by a user already (compared trimmed), in one transaction.
AddUser addUser(DataModule& data, const QString& name, const QString& password);
// Why a user was not deleted.
enum class DeleteUser { Deleted, EmptyName, SuperAdministrator, Gone };
// Whether the user with this name (as typed) may be deleted: Deleted when it may.
DeleteUser deletionRefusal(const QString& name);
// Deletes every user record of the name (as typed, cleaned as userName does), unless deletionRefusal says
// otherwise: the super administrator is never deleted. Gone when no user has that name (any more).
DeleteUser deleteUser(DataModule& data, const QString& name);

} // namespace UserActions
