#include "store/FileBackup.h"

#include "store/Database.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/ShopFiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FileBackup {

QString workFile(const QString& file) {
    return file + QStringLiteral(".%1.copying").arg(QCoreApplication::applicationPid());
}

void removeLeftovers(const QString& file) {
    const QFileInfo info(file);
    const QDir folder = info.absoluteDir();
    const QStringList left =
        folder.entryList({info.fileName() + QStringLiteral(".*.copying*")}, QDir::Files | QDir::Hidden);
    for (const QString& name : left)
        QFile::remove(folder.filePath(name));
}

} // namespace FileBackup

namespace {

bool isSameFile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    return x.absoluteFilePath() == y.absoluteFilePath() ||
           (x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath());
}

} // namespace

namespace FileBackup {

bool sameFile(const QString& a, const QString& b) { return isSameFile(a, b); }

QString backupFile(const QString& target, const QDate& day, const QString& extension) {
    const QFileInfo to(target.trimmed());
    if (to.isDir())
        return QDir(to.absoluteFilePath())
            .filePath(QStringLiteral("data-%1.%2").arg(day.toString(Qt::ISODate), extension));
    return target.trimmed();
}

void backup(const QString& dataFile, const QString& target, const QString& key, const Progress& progress) {
    if (target.trimmed().isEmpty())
        throw AppError(QStringLiteral("没有指定备份文件。"));
    const QFileInfo to(target);
    if (isSameFile(target, dataFile))
        throw AppError(QStringLiteral("备份文件不能是正在使用的数据库文件本身。"));
    if (!QFileInfo(to.absolutePath()).isDir())
        throw AppError(QStringLiteral("备份文件夹 %1 不存在。").arg(to.absolutePath()));
    if (!QFileInfo(to.absolutePath()).isWritable())
        throw AppError(QStringLiteral("备份文件夹 %1 不能写入（只读，或者没有写入的权限）。").arg(to.absolutePath()));
    removeLeftovers(to.absoluteFilePath());
    const QString temp = workFile(to.absoluteFilePath());
    try {
        Database from;
        from.open(dataFile, key, Schema::tables());
        Database into;
        into.create(temp, key, from.pageSize()); // the engine copies pages of one size
        Database::copy(from, into, progress);
        into.makeSelfContained();
        into.close();
        from.close();
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    if (to.exists() && !QFile::remove(to.absoluteFilePath())) {
        Database::removeFiles(temp);
        throw AppError(QStringLiteral("无法替换已有的备份文件：%1").arg(to.absoluteFilePath()));
    }
    if (!QFile::rename(temp, to.absoluteFilePath())) {
        Database::removeFiles(temp);
        throw AppError(QStringLiteral("无法写入备份文件：%1").arg(to.absoluteFilePath()));
    }
    // A shop with a key of its own: the backup takes the key with it, or it could never be opened again
    // (on another PC, or here after the key was changed). An older key file beside goes.
    const QString keyFile = ShopFiles::keyFile(to.absoluteFilePath());
    if (!ShopKey::read(ShopFiles::keyFile(dataFile)).isEmpty())
        ShopKey::write(keyFile, key);
    else
        QFile::remove(keyFile);
}

} // namespace FileBackup

namespace {

// Reads `source` into the work file `temp` beside the shop and opens it there as `from`, checked: the
// shop's tables and columns, a version this program knows. Answers the key it opened with. The engine
// needs to write beside a file it opens (its lock and log files), which a stick, a disc or a share may not
// allow: the source is read once, byte for byte, and only the copy is opened.
QString openBackupCopy(const QString& source, const QString& dataFile, const QString& temp, const QString& key,
                       Database& from) {
    if (isSameFile(source, dataFile))
        throw AppError(QStringLiteral("不能用正在使用的数据库文件本身来恢复。"));
    FileBackup::removeLeftovers(dataFile);
    Database::removeFiles(temp);
    for (const char* suffix : {"", "-wal"}) {
        const QString file = source + QLatin1String(suffix);
        if ((*suffix == 0 || QFileInfo::exists(file)) && !QFile::copy(file, temp + QLatin1String(suffix)))
            throw AppError(QStringLiteral("无法读取备份文件 %1。").arg(file));
    }
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
    // A backup opens with the key file beside it (made under another key), else with the shop's key.
    const QString sourceKey = ShopKey::of(source, key);
    try {
        from.open(temp, sourceKey, Schema::tables()); // a foreign or damaged file stops here
        Schema::checkColumns(from);
        if (Schema::storedVersion(from) > Schema::version)
            throw AppError(QStringLiteral("这个备份来自较新版本的程序（数据库版本 %1，本程序是版本 %2），不能恢复。")
                               .arg(Schema::storedVersion(from))
                               .arg(Schema::version));
    } catch (const DbError& e) {
        throw AppError(QString(e.text()).replace(temp, source));
    }
    return sourceKey;
}

} // namespace

namespace FileBackup {

void check(const QString& source, const QString& dataFile, const QString& key) {
    const QString temp = workFile(QFileInfo(dataFile).absoluteFilePath());
    try {
        Database from;
        openBackupCopy(source, dataFile, temp, key, from);
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    Database::removeFiles(temp);
}

void restore(const QString& source, const QString& dataFile, const QString& key, const Progress& progress) {
    const QString temp = workFile(QFileInfo(dataFile).absoluteFilePath());
    try {
        Database from;
        const QString sourceKey = openBackupCopy(source, dataFile, temp, key, from);
        Database into;
        into.open(dataFile, key, Schema::tables());
        if (from.pageSize() != into.pageSize() || sourceKey != key) {
            // A backup of a shop with pages of the other size or another key: read into a work copy with
            // the shop's own.
            const QString alike = temp + QStringLiteral(".pages");
            Database::removeFiles(alike);
            try {
                from.exportTo(alike, key, into.pageSize());
                from.close();
                Database::removeFiles(temp);
                if (!QFile::rename(alike, temp))
                    throw AppError(QStringLiteral("无法写入文件：%1").arg(temp));
                from.open(temp, key, Schema::tables(), into.pageSize());
            } catch (...) {
                Database::removeFiles(alike);
                throw;
            }
        }
        Database::copy(from, into, progress);
        // The restored file's change feed numbers its entries its own way: a new epoch tells every
        // running copy to read its lists again.
        if (Schema::ensureFeed(into))
            Schema::renewFeedEpoch(into);
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    Database::removeFiles(temp);
}

} // namespace FileBackup
