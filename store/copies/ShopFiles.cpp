#include "store/copies/ShopFiles.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cctype>
#include <cstdio>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ShopFiles {

QString defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Pellora"));
}

QString dataFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("data.mdb")); }
QString serverFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("server.ini")); }
QString backupFolder(const QString& folder) { return QDir(folder).filePath(QStringLiteral("backups")); }
// The suffix is added to the whole name, so "data.mdb" gets "data.mdb.key" and a backup under
// another name has a key file of its own.
QString keyFile(const QString& dataFile) { return dataFile + QStringLiteral(".key"); }

// mkpath() also succeeds for a folder that already exists, so an older folder with wider
// permissions is narrowed here too.
void makePrivateFolder(const QString& folder) {
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw AppError(QStringLiteral("无法建立文件夹 %1。").arg(QDir::toNativeSeparators(folder)));
}

void writePrivateFile(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    // The temporary file is made private before anything is written into it.
    const bool written = out.open(QIODevice::WriteOnly) && out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                         out.write(bytes) == bytes.size() && out.commit();
    // The chain above stops at the first step that fails. Without commit() QSaveFile drops its
    // temporary file, and an older file of that name stays as it was.
    if (!written)
        throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(file), out.errorString()));
}

} // namespace ShopFiles

namespace ShopKey {

namespace {

constexpr int keyBytes = 32;

bool isHex(const QByteArray& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

QString make() {
    // sodium_init() answers 1 when the library was already initialised, so only a negative result
    // is a failure.
    if (sodium_init() < 0)
        throw AppError(QStringLiteral("无法生成随机密钥（libsodium 初始化失败）。"));
    unsigned char key[keyBytes];
    randombytes_buf(key, sizeof key);
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(key), keyBytes).toHex();
    sodium_memzero(key, sizeof key);
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(hex));
}

QString read(const QString& keyFile) {
    QFile file(keyFile);
    if (!file.exists())
        return {};
    struct stat folder {};
    struct stat own {};
    const QByteArray folderPath = QFile::encodeName(QFileInfo(keyFile).absolutePath());
    // A folder with mode 0775 is refused even if the key file is the user's own, since others
    // could swap the file. With the sticky bit (1777, as /tmp has) others cannot replace it, so it
    // passes when its owner is the effective user.
    if (::stat(folderPath.constData(), &folder) == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        !((folder.st_mode & S_ISVTX) != 0 && ::stat(QFile::encodeName(keyFile).constData(), &own) == 0 &&
          own.st_uid == ::geteuid()))
        throw AppError(QStringLiteral("密钥文件 %1 所在的文件夹别人也能写入，为了安全没有使用这个密钥文件。"
                                      "请把店铺（或备份）和它的密钥文件放到只有您能写入的文件夹里。")
                           .arg(QDir::toNativeSeparators(keyFile)));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("无法读取密钥文件 %1：%2").arg(QDir::toNativeSeparators(keyFile), file.errorString()));
    // A key file is 64 digits and a newline, which trimmed() drops; the limit keeps a large file
    // that is no key from being loaded whole.
    const QByteArray hex = file.read(256).trimmed();
    if (hex.size() != 2 * keyBytes || !isHex(hex))
        throw AppError(QStringLiteral("密钥文件 %1 不是本程序的密钥文件。").arg(QDir::toNativeSeparators(keyFile)));
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(hex.toLower()));
}

void write(const QString& keyFile, const QString& key) {
    // Only the 64 hex digits are kept; the engine's raw-key form is made again when read.
    const QByteArray hex = key.toLatin1().mid(2, 2 * keyBytes);
    // An ordinary password has no x' in front and is refused here, before the existing key file is
    // touched.
    if (!key.startsWith(QLatin1String("x'")) || hex.size() != 2 * keyBytes || !isHex(hex))
        throw AppError(QStringLiteral("密钥的格式不对。"));
    ShopFiles::writePrivateFile(keyFile, hex + '\n');
}

void settle(const QString& dataFile) {
    const QString keyFile = ShopFiles::keyFile(dataFile);
    const QString pending = keyFile + QStringLiteral(".new");
    if (!QFile::exists(pending))
        return;
    bool opens = false;
    try {
        Database db;
        // Opening the shop is the test of which key it has. The connection lives only inside this
        // block, so it is closed again before the key file is replaced.
        db.open(dataFile, read(pending), Schema::tables());
        opens = true;
    } catch (const AppError&) {
        // The file still has the old key.
    }
    if (!opens) {
        QFile::remove(pending);
        return;
    }
    // rename() replaces the old key file in one step; QFile::rename() would refuse because the
    // target exists.
    if (::rename(QFile::encodeName(pending).constData(), QFile::encodeName(keyFile).constData()) != 0)
        throw AppError(QStringLiteral("无法写入密钥文件 %1。").arg(QDir::toNativeSeparators(keyFile)));
}

QString keepPrivate(const QString& dataFile) {
    const QString keyFile = ShopFiles::keyFile(dataFile);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 or no key file gives an empty answer; one group or other bit, as in 0640, is
    // enough to go on.
    if (!QFileInfo::exists(keyFile) || (QFile::permissions(keyFile) & others) == 0)
        return {};
    QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QStringLiteral("密钥文件 %1 原来别人也能读取，已改为只有您能读写。有了它就能打开店铺的数据，"
                          "请检查是否有人拷走过它。")
        .arg(QDir::toNativeSeparators(keyFile));
}

QString notOpenedHint(const QString& dataFile) {
    const QString keyFile = QDir::toNativeSeparators(ShopFiles::keyFile(dataFile));
    if (QFileInfo::exists(ShopFiles::keyFile(dataFile)))
        return QStringLiteral("用的是它旁边的密钥文件 %1，这个密钥打不开它（密钥文件可能属于另一个店铺或另一个备份）。"
                              "请把这个文件自己的密钥文件放在它旁边，文件名为 %2。")
            .arg(keyFile, QFileInfo(keyFile).fileName());
    return QStringLiteral("它旁边没有密钥文件 %1。“新建店铺”建立的店铺和它的备份只能用自己的密钥文件打开："
                          "请把它的密钥文件放在它旁边，文件名为 %2；没有密钥文件的店铺用安装设置 DatabasePassword "
                          "打开，请检查这个设置。")
        .arg(keyFile, QFileInfo(keyFile).fileName());
}

// Only a missing key file leads to `fallback`. One that is damaged or lies in a refused folder
// makes read() throw, so the wrong key is not tried silently.
QString of(const QString& dataFile, const QString& fallback) {
    const QString own = read(ShopFiles::keyFile(dataFile));
    return own.isEmpty() ? fallback : own;
}

} // namespace ShopKey
