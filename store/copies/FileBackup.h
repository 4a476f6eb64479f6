#pragma once

#include <QString>

#include <functional>

class Database;
class QDate;

// Backup and restore of the shop's database file, with the engine's online backup: a copy taken while
// another running copy writes is still complete and consistent, and a restore replaces the data only
// with a shop database that opens with the key and holds the shop's tables and columns.
namespace FileBackup {

// Pages copied and pages in all.
using Progress = std::function<void(int done, int total)>;

// The file a backup goes to: `target` itself, or for a folder the file "data-yyyy-MM-dd.mdb" of that
// day inside it (`extension` instead of "mdb" when given).
// Two paths name the same file (also through a link).
bool sameFile(const QString& a, const QString& b);

QString backupFile(const QString& target, const QDate& day, const QString& extension = QStringLiteral("mdb"));
// What a backup or restore writes while it works, beside the file it makes: "<name>.<pid>.copying".
QString workFile(const QString& file);
// Removes the work files a backup or restore left beside `file` when it was cut off (power, kill).
void removeLeftovers(const QString& file);
// Writes a complete copy of a shop as `target`, one file that stands alone: `write` makes it under a work
// name beside the target (workFile); it is then opened with `key`, its records counted and the counts kept
// in it as its mark of completeness (the last thing written), made self-contained and synced; the copy's
// key file (`ownKey`, a raw key, when the shop has one; otherwise an older key file beside the target goes)
// is written and synced first, then the copy takes its name in one rename and the folder is synced. A stop
// at any moment leaves the complete copy with its key, or no copy (the work file goes at the next run).
// `check`, when given, looks at the opened copy before it is kept (it throws to refuse it).
void writeComplete(const QString& target, const QString& key, const QString& ownKey,
                   const std::function<void(const QString& work)>& write,
                   const std::function<void(Database& copy)>& check = {});
// Called at each step of writeComplete with the step's name ("written", "marked", "synced", "key",
// "renamed"); for the tests, which stop a process there as a power cut would.
void setStepHook(std::function<void(const char* step)> hook);

// Flushes a file's bytes, and the entries of the folder it lies in, to the disk: what is renamed after it is
// there after a power cut.
void syncToDisk(const QString& file);

// A name for a new backup beside `wanted`: `wanted` itself when nothing is there, otherwise with "-2",
// "-3", … before its extension, so that an earlier backup is never overwritten.
QString freeName(const QString& wanted);

// Copies the shop file into `target` (a new file, replacing an older one only once the copy is
// complete) as one file that stands alone, so it restores from a medium that cannot be written.
// Leftovers of a backup or restore cut off earlier are removed first. Refuses the shop file itself as
// target. Throws AppError with the reason.
void backup(const QString& dataFile, const QString& target, const QString& key, const Progress& progress = {});
// Copies `source` over the shop file. The source is only read (it may lie on a medium that cannot be
// written); it must open with the key and hold the shop's tables and their columns, and must not be the
// shop file itself; otherwise nothing changes. Throws AppError with the reason.
void restore(const QString& source, const QString& dataFile, const QString& key, const Progress& progress = {});
// The checks restore() makes before it changes anything: throws AppError with the reason when `source` is
// not a backup it would restore.
void check(const QString& source, const QString& dataFile, const QString& key);
// Makes a new shop at `dataFile` (none there yet) from the backup `source`: it opens with the key file beside
// it, or (a backup of a shop without a key of its own) with `installKey`; a key of its own goes beside the new
// shop. Checked whole first; the new shop keeps no mark of a backup. All or nothing: on a failure neither the
// file nor its key file is left. Answers the new shop's key.
QString restoreAsNewShop(const QString& source, const QString& dataFile, const QString& installKey);

} // namespace FileBackup
