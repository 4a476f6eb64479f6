#pragma once

#include <QString>

// The folder a shop lives in on this PC and the files in it: the shop's database file, the file with
// its own key, the connection of a till whose shop is on a server, the automatic backups. Only the
// folder's owner may read any of them.
namespace ShopFiles {

// $XDG_DATA_HOME/Pellora, by default ~/.local/share/Pellora.
QString defaultFolder();
QString dataFile(const QString& folder);     // data.mdb
QString serverFile(const QString& folder);   // server.ini: this PC's connection to the shop's server
QString backupFolder(const QString& folder); // backups
// The key file that belongs to a shop file or a backup of it: "<file>.key".
QString keyFile(const QString& dataFile);
// Makes the folder when missing, readable by its owner only. Throws AppError naming it.
void makePrivateFolder(const QString& folder);
// Writes `bytes` into `file`, readable and writable by its owner only from its first byte, replacing
// an older file only once complete. Throws AppError naming the file.
void writePrivateFile(const QString& file, const QByteArray& bytes);

} // namespace ShopFiles

// A shop file's own key: 32 random bytes, handed to the engine as a raw key ("x'…'", 64 hex digits), so
// no password is stretched at every opening. Kept in the shop's key file; a shop without one opens
// with the installation's database password, as older shops do.
namespace ShopKey {

// A new random key.
QString make();
// The key in `keyFile`, or an empty text when there is no such file. Throws AppError when the file
// is there but unreadable or no key, or lies in a folder others may write into (anyone could have put it
// there; a folder with the sticky bit is taken for a key file of the user's own).
QString read(const QString& keyFile);
// A key file beside `dataFile` that others may read is made readable by its owner alone; answers what to
// tell the user then (empty when nothing was to do).
QString keepPrivate(const QString& dataFile);
// What to do when `dataFile` did not open with its key: names the key file looked for beside it.
QString notOpenedHint(const QString& dataFile);
// Keeps `key` in `keyFile` (see ShopFiles::writePrivateFile).
void write(const QString& keyFile, const QString& key);
// The key a shop file or a backup opens with: its key file's, else `fallback`.
QString of(const QString& dataFile, const QString& fallback);
// Finishes a change of key that a stop cut short: with a new key waiting beside the shop ("<key
// file>.new"), the one that opens the file is kept as its key file and the other goes.
void settle(const QString& dataFile);

} // namespace ShopKey
