#pragma once

#include <QString>

// Backup and restore of the shop's database file, with the engine's online backup: a copy taken while
// another running copy writes is still complete and consistent, and a restore replaces the data only
// with a shop database that opens with the key.
namespace BackupActions {

// Copies the shop file into `target` (a new file, replacing an older one only once the copy is
// complete). Refuses the shop file itself as target. Throws AppError with the reason.
void backup(const QString& dataFile, const QString& target, const QString& key);
// Copies `source` over the shop file. The source must open with the key and hold the shop's four
// tables; otherwise nothing changes. Throws AppError with the reason.
void restore(const QString& source, const QString& dataFile, const QString& key);

} // namespace BackupActions
