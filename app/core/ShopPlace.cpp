/*
 * Decides at start-up which shop this PC works with, and reads and writes the files that tie a PC
 * to a shop server. The folder is settled first; find then looks there for a server connection,
 * next at the installation's settings and last for a shop file. JoinFile carries a connection
 * between PCs: read parses the handed-over file, and keepIn turns it into the server.ini that find
 * picks up at later starts. A password change interrupted halfway is finished inside find, again
 * through keepIn.
 */
#include "app/core/ShopPlace.h"

#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace ShopPlace {

QString folder(const QStringList& arguments, const Settings& settings) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--folder"));
    // A --folder that comes last has no value and is passed over: with two arguments and at = 1, 2
    // < 2 fails and the stored setting decides.
    if (at >= 0 && at + 1 < arguments.size())
        return QDir(arguments[at + 1]).absolutePath();
    const std::optional<QString> chosen = settings.raw(QStringLiteral("ShopFolder"));
    if (chosen && !chosen->trimmed().isEmpty())
        return *chosen;
    return ShopFiles::defaultFolder();
}

namespace {

// A change of the server password that a stop cut short leaves the password it replaces in the PC's
// connection file: whichever of the two the server takes now is kept, and the other goes.
void settlePasswordChange(const QString& folder, ServerAddress& server) {
    const QString file = ShopFiles::serverFile(folder);
    // A missing entry reads as empty text, which means that no change is pending.
    const QString previous =
        QSettings(file, QSettings::IniFormat).value(QStringLiteral("PreviousDatabasePassword")).toString();
    if (previous.isEmpty())
        return;
    // Tries a real login with a copy of the address, so server keeps its own password until the
    // outcome is known.
    auto logsIn = [&](const QString& password) {
        ServerAddress a = server;
        a.password = password;
        try {
            Database db;
            db.open(a);
            return true;
        } catch (const DbError&) {
            return false;
        }
    };
    if (logsIn(server.password)) {
        // The server took the new one: the old one goes.
    } else if (logsIn(previous)) {
        server.password = previous; // the change never reached the server
    } else {
        // Both passwords stay in the file, so the next start can try again.
        return; // neither: the server is away; settled at a later start
    }
    QFile authority(server.certificateFile);
    // The certificate is read into memory before keepIn writes server-ca.pem, which may be the
    // very same file.
    JoinFile join{server, authority.open(QIODevice::ReadOnly) ? authority.readAll() : QByteArray()};
    const QString place = server.settingsPlace;
    // keepIn without a previous password writes server.ini without the PreviousDatabasePassword
    // line, and that ends the pending change. It also sets its own settingsPlace, so the caller's
    // is put back afterwards.
    server = join.keepIn(folder);
    server.settingsPlace = place;
}

} // namespace

std::optional<ShopLocation> find(const InstallSettings& install, const QString& folder) {
    const QString joined = ShopFiles::serverFile(folder);
    // A server.ini in the folder wins over the installation's server and over a data file lying
    // beside it.
    if (QFile::exists(joined)) {
        const std::optional<ServerAddress> server = InstallSettings::load(joined).server();
        if (!server)
            throw AppError(QStringLiteral("%1 没有指明数据库服务器（Engine 不是 postgresql）。")
                               .arg(QDir::toNativeSeparators(joined)));
        ShopLocation shop{QString(), QString(), server, {}};
        shop.server->settingsPlace = QStringLiteral("这台电脑的服务器连接 %1 的").arg(QDir::toNativeSeparators(joined));
        // Runs before the location is handed out, because it may put the previous password back
        // into shop.server.
        settlePasswordChange(folder, *shop.server);
        return shop;
    }
    if (std::optional<ServerAddress> server = install.server())
        return ShopLocation{QString(), QString(), std::move(server), {}};
    const QString data = ShopFiles::dataFile(folder);
    if (!QFile::exists(data))
        return std::nullopt;
    // The key is asked for last, after settle and keepPrivate have run on the data file. The
    // notice from keepPrivate travels with the location to the caller.
    ShopKey::settle(data);
    const QString notice = ShopKey::keepPrivate(data);
    return ShopLocation{data, ShopKey::of(data, install.databasePassword()), std::nullopt, notice};
}

} // namespace ShopPlace

namespace {

// The order is shared: read takes values[0] to values[5] by position and write lists its values
// the same way. A name added or moved here must be moved in both.
const char* const kNames[] = {"ServerAddress", "ServerPort",     "ServerDatabase",
                              "ServerUser",    "ServerPassword", "CertificateAuthority"};

} // namespace

JoinFile JoinFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取文件 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QStringList values(std::size(kNames));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also removes the carriage return of a file saved with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        // Only the first equals sign divides name and value, so base64 padding survives:
        // "CertificateAuthority=QUI=" gives the value "QUI=".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips comments, lines without an equals sign (eq is -1) and lines with no name before it
        // (eq is 0).
        if (line.startsWith(QLatin1Char(';')) || eq <= 0)
            continue;
        // Unknown names match nothing and are ignored; of a repeated name the last line counts.
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (line.left(eq).trimmed() == QLatin1String(kNames[i]))
                values[qsizetype(i)] = line.mid(eq + 1).trimmed();
    }
    // A name that is absent and a name with an empty value are refused alike, so the code below
    // can rely on all values being filled.
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (values[qsizetype(i)].isEmpty())
            throw AppError(QStringLiteral("%1 不是完整的加入文件：缺少 %2。")
                               .arg(QDir::toNativeSeparators(path), QLatin1String(kNames[i])));
    JoinFile join;
    join.server.host = values[0];
    bool number = false;
    join.server.port = values[1].toInt(&number);
    if (!number || join.server.port < 1 || join.server.port > 65535)
        throw AppError(QStringLiteral("加入文件里的端口“%1”无效。").arg(values[1]));
    join.server.database = values[2];
    join.server.user = values[3];
    join.server.password = values[4];
    join.authority = QByteArray::fromBase64(values[5].toLatin1());
    // Decoding base64 does not report bad input here, so the PEM header is what shows that a
    // certificate came out.
    if (!join.authority.contains("-----BEGIN CERTIFICATE-----"))
        throw AppError(QStringLiteral("加入文件里的证书无效。"));
    return join;
}

void JoinFile::write(const QString& path) const {
    QByteArray text = "; Pellora: 连接店铺服务器所需的一切。其他电脑首次启动时选“连接店铺服务器”并导入这个文件。\n"
                      "; 其中有数据库密码：只交给店里的电脑，用完删除。\n";
    // Same order as kNames. toBase64 adds no line breaks, which keeps the certificate on the one
    // line that read expects.
    const QString values[] = {server.host,     QString::number(server.port),
                              server.database, server.user,
                              server.password, QString::fromLatin1(authority.toBase64())};
    for (size_t i = 0; i < std::size(kNames); ++i)
        text += QByteArray(kNames[i]) + '=' + values[i].toUtf8() + '\n';
    ShopFiles::writePrivateFile(path, text);
}

ServerAddress JoinFile::keepIn(const QString& folder) const { return keepIn(folder, QString()); }

ServerAddress JoinFile::keepIn(const QString& folder, const QString& previousPassword) const {
    ShopFiles::makePrivateFolder(folder);
    ServerAddress kept = server;
    kept.certificateFile = QDir(folder).filePath(QStringLiteral("server-ca.pem"));
    kept.settingsPlace =
        QStringLiteral("这台电脑的服务器连接 %1 的").arg(QDir::toNativeSeparators(ShopFiles::serverFile(folder)));
    // The certificate goes first: find reacts to server.ini, so a stop between the two writes
    // leaves no new server.ini naming a certificate that was not yet written.
    ShopFiles::writePrivateFile(kept.certificateFile, authority);
    const QString lines[] = {
        QStringLiteral("Engine=postgresql"),
        QStringLiteral("ServerAddress=") + kept.host,
        QStringLiteral("ServerPort=") + QString::number(kept.port),
        QStringLiteral("ServerDatabase=") + kept.database,
        QStringLiteral("ServerUser=") + kept.user,
        QStringLiteral("DatabasePassword=") + kept.password,
        QStringLiteral("ServerCertificate=") + kept.certificateFile,
    };
    QByteArray text = "; 这台电脑连接店铺服务器的设置（首次启动时写入）。\n[General]\n";
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    // Written only while a change is under way; settlePasswordChange looks for this line at the
    // next start.
    if (!previousPassword.isEmpty())
        text += QStringLiteral("PreviousDatabasePassword=%1\n").arg(previousPassword).toUtf8();
    ShopFiles::writePrivateFile(ShopFiles::serverFile(folder), text);
    return kept;
}
