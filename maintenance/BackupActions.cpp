/*
 * Copies a whole database between the shop file and a backup file, both opened with the same key.
 * The backup is built in a temporary file beside the target and takes the target's name only once
 * both databases are closed. Restoring opens the source first, so the shop file is not touched
 * unless the source has opened.
 */
#include "maintenance/BackupActions.h"

#include "store/Database.h"
#include "store/Errors.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace BackupActions {

void backup(const QString& dataFile, const QString& target, const QString& key) {
    const QFileInfo to(target);
    if (target.trimmed().isEmpty())
        throw AppError(QStringLiteral("没有指定备份文件。"));
    // Absolute paths catch the same file spelled another way. Canonical paths also catch a link to
    // it, but they are empty for a missing file, hence the exists() test first.
    if (to.absoluteFilePath() == QFileInfo(dataFile).absoluteFilePath() ||
        (to.exists() && to.canonicalFilePath() == QFileInfo(dataFile).canonicalFilePath()))
        throw AppError(QStringLiteral("备份文件不能是正在使用的数据库文件本身。"));
    // The process id keeps two running copies apart: with id 4120, b.mdb is built as
    // b.mdb.4120.copying.
    const QString temp = to.absoluteFilePath() + QStringLiteral(".%1.copying").arg(QCoreApplication::applicationPid());
    Database::removeFiles(temp);
    try {
        Database from;
        from.open(dataFile, key, Schema::tables());
        Database into;
        into.create(temp, key);
        Database::copy(from, into);
        into.close();
        from.close();
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    // QFile::rename never overwrites, so an older backup has to go first.
    if (to.exists() && !QFile::remove(to.absoluteFilePath())) {
        Database::removeFiles(temp);
        throw AppError(QStringLiteral("无法替换已有的备份文件：%1").arg(to.absoluteFilePath()));
    }
    if (!QFile::rename(temp, to.absoluteFilePath())) {
        Database::removeFiles(temp);
        throw AppError(QStringLiteral("无法写入备份文件：%1").arg(to.absoluteFilePath()));
    }
}

void restore(const QString& source, const QString& dataFile, const QString& key) {
    Database from;
    from.openToRead(source, key, Schema::tables()); // a foreign or damaged file stops here
    Database into;
    into.open(dataFile, key, Schema::tables());
    Database::copy(from, into);
}

} // namespace BackupActions
