#include "store/copies/FileBackup.h"

#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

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

namespace {

// Flushes a file, or a folder's entries, to the disk.
void sync(const QString& path, bool folder = false) {
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

namespace {

std::function<void(const char*)>& stepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name) {
    if (stepHook())
        stepHook()(name);
}

} // namespace

void setStepHook(std::function<void(const char* step)> hook) { stepHook() = std::move(hook); }

void syncToDisk(const QString& file) {
    sync(file);
    sync(QFileInfo(file).absolutePath(), true);
}

void writeComplete(const QString& target, const QString& key, const QString& ownKey,
                   const std::function<void(const QString& work)>& write,
                   const std::function<void(Database& copy)>& check) {
    const QFileInfo to(target);
    removeLeftovers(to.absoluteFilePath());
    const QString work = workFile(to.absoluteFilePath());
    Database::removeFiles(work);
    try {
        write(work);
        step("written");
        {
            Database copy;
            copy.open(work, key, Schema::tables());
            if (check)
                check(copy);
            Schema::markComplete(copy);
            copy.makeSelfContained();
        }
        step("marked");
        sync(work); // journal_mode=delete folded the log into the file as it closed
        step("synced");
        // The key is in place before the copy has its name: a copy is never there without it.
        const QString keyFile = ShopFiles::keyFile(to.absoluteFilePath());
        if (!ownKey.isEmpty()) {
            ShopKey::write(keyFile, ownKey);
        } else if (QFileInfo::exists(keyFile) && !QFile::remove(keyFile)) {
            throw AppError(QStringLiteral("无法删除旧的密钥文件：%1").arg(keyFile));
        }
        step("key");
        if (::rename(QFile::encodeName(work).constData(), QFile::encodeName(to.absoluteFilePath()).constData()) != 0)
            throw AppError(QStringLiteral("无法写入备份文件：%1").arg(to.absoluteFilePath()));
        sync(to.absolutePath(), true);
        step("renamed");
    } catch (...) {
        Database::removeFiles(work);
        throw;
    }
}

QString freeName(const QString& wanted) {
    const QFileInfo info(wanted);
    QString name = wanted;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = info.dir().filePath(QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    return name;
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
    // A shop with a key of its own: the backup takes the key with it, or it could never be opened again
    // (on another PC, or here after the key was changed).
    const QString ownKey = ShopKey::read(ShopFiles::keyFile(dataFile)).isEmpty() ? QString() : key;
    writeComplete(to.absoluteFilePath(), key, ownKey, [&](const QString& work) {
        Database from;
        from.open(dataFile, key, Schema::tables());
        Database into;
        into.create(work, key, from.pageSize()); // the engine copies pages of one size
        Database::copy(from, into, progress);
        into.makeSelfContained();
    });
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
    // A file still being written (or cut off while it was) has its journal beside it.
    if (QFileInfo::exists(source + QStringLiteral("-journal")))
        throw AppError(QStringLiteral("备份文件 %1 没有写完（旁边还有 %1-journal），不能用来恢复。").arg(source));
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
        Schema::checkComplete(from, source);
    } catch (const DbError& e) {
        QString text = QString(e.text()).replace(temp, source);
        if (text.contains(QStringLiteral("不是本程序的数据库，或者数据库密码不对")))
            text += QLatin1Char('\n') + ShopKey::notOpenedHint(source);
        throw AppError(text);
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
        Schema::forgetComplete(into); // the mark was the backup's, not the shop's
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

QString restoreAsNewShop(const QString& source, const QString& dataFile, const QString& installKey) {
    const QString key = ShopKey::of(source, installKey);
    const bool ownKey = key != installKey;
    if (ownKey)
        ShopKey::write(ShopFiles::keyFile(dataFile), key);
    try {
        check(source, dataFile, key); // whole, and not being written
        backup(source, dataFile, key);
        Database shop;
        shop.open(dataFile, key, Schema::tables());
        Schema::forgetComplete(shop);
    } catch (...) {
        if (ownKey)
            QFile::remove(ShopFiles::keyFile(dataFile));
        Database::removeFiles(dataFile);
        throw;
    }
    return key;
}

} // namespace FileBackup
