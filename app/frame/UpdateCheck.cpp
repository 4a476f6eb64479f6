/*
 * Upgrades the running program in two downloads: a small signed information file, then the program
 * itself. Control runs from check through infoArrived to programArrived, driven by the finished
 * signals of the replies, so nothing blocks between the stages. The information file must parse,
 * pass its signature and carry a later build date, and the user must agree, before the program is
 * fetched. The signed size and hash then decide whether the download may replace the program file.
 * m_running spans both stages and is cleared in finish, which also reports the outcome.
 */
#include "app/frame/UpdateCheck.h"

#include "app/core/Signatures.h"
#include "app/ui/Dialogs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

// 512 MiB, 536870912 bytes: the largest program size parseUpdateInfo accepts. The download is held
// in memory as a whole, so this also bounds what an announced size can make it occupy.
constexpr qint64 kLargestProgram = 512LL * 1024 * 1024;
constexpr qint64 kLargestInfo = 64 * 1024;

QString passwordRequested() { return QStringLiteral("升级服务器要求输入密码，请联系技术支持。"); }
QString connectionLost() { return QStringLiteral("与升级服务器的连接中断，升级没有完成。"); }

bool isHttps(const QUrl& url) { return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty(); }

// Whether the system says there is no way out to the Internet. A system that cannot tell is asked anyway.
bool systemReportsNoNetwork() {
    // The backend is loaded on first use. If the platform has none, the instance stays null and
    // the answer is false, so the check goes ahead.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return false;
    // An Unknown reachability falls through to false like Online does; the three states listed
    // stop short of the Internet.
    const auto reach = info->reachability();
    return reach == QNetworkInformation::Reachability::Disconnected ||
           reach == QNetworkInformation::Reachability::Local || reach == QNetworkInformation::Reachability::Site;
}

} // namespace

QByteArray UpdateInfo::signedText() const {
    // The signer must produce these bytes exactly: a fixed first line, the ISO date, the decimal
    // size and the hash in lower-case hex, joined by line feeds with none at the end. For a build
    // of 2024-03-05 with 1000 bytes the middle lines are "2024-03-05" and "1000". Changing the
    // layout makes existing signatures fail.
    return QByteArrayLiteral("pellora-update\n") + build.toString(Qt::ISODate).toLatin1() + '\n' +
           QByteArray::number(size) + '\n' + sha256.toHex();
}

std::optional<UpdateInfo> parseUpdateInfo(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    UpdateInfo info;
    info.build = QDate::fromString(o.value(QStringLiteral("build")).toString(), QStringLiteral("yyyy-MM-dd"));
    // A missing or non-numeric size becomes -1 and is refused below with the other sizes that are
    // not positive.
    const double size = o.value(QStringLiteral("size")).toDouble(-1);
    const QString hash = o.value(QStringLiteral("sha256")).toString();
    const QString signature = o.value(QStringLiteral("signature")).toString();
    static const QRegularExpression hashHex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    static const QRegularExpression signatureHex(QStringLiteral("^[0-9a-fA-F]{128}$"));
    // All fields are checked before the conversions. JSON numbers arrive as doubles, so 1000.5 is
    // refused by the floor comparison, and whole numbers up to the limit convert to qint64 without
    // loss.
    if (!info.build.isValid() || size <= 0 || size > kLargestProgram || size != std::floor(size) ||
        !hashHex.match(hash).hasMatch() || !signatureHex.match(signature).hasMatch())
        return std::nullopt;
    info.size = qint64(size);
    // Decoding makes the case of the digits irrelevant: a hash written in capitals is signed and
    // compared as the same 32 bytes, because signedText writes it out again in lower case.
    info.sha256 = QByteArray::fromHex(hash.toLatin1());
    info.signature = QByteArray::fromHex(signature.toLatin1());
    return info;
}

// "03/05/2024" is 5 March 2024. Text in another form gives an invalid QDate.
QDate UpdateCheck::buildDateOf(const QString& text) { return QDate::fromString(text, QStringLiteral("MM/dd/yyyy")); }

UpdateCheck::UpdateCheck(Config config, QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_dialogParent(dialogParent),
      m_network(new QNetworkAccessManager(this)) {
    // Redirects are followed, but not from https to http, so the isHttps test made on the
    // configured address also holds for where the transfer ends.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::addCertificateAuthorities(const QList<QSslCertificate>& authorities) { m_authorities << authorities; }

void UpdateCheck::checkLater(int delayMs) {
    // With this object as context, the timer's call is dropped if the object is destroyed first.
    // When the system reports no network, check is not called and finished is not emitted.
    QTimer::singleShot(delayMs, this, [this] {
        if (!systemReportsNoNetwork())
            check(false);
    });
}

QNetworkReply* UpdateCheck::get(const QUrl& url) {
    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Added to the system's authorities, not put in their place. The configuration is copied into
    // the request, so authorities added later affect later requests only.
    if (!m_authorities.isEmpty())
        ssl.addCaCertificates(m_authorities);
    request.setSslConfiguration(ssl);
    // 30 seconds without data, not 30 seconds in total: a slow but steady download is not cut off.
    // The abort arrives as OperationCanceledError.
    request.setTransferTimeout(30000);
    return m_network->get(request);
}

void UpdateCheck::check(bool manual) {
    if (m_running)
        return;
    const QUrl info(m_config.infoAddress);
    const QUrl program(m_config.programAddress);
    // Only encrypted, authenticated transfers: a plain address is never asked. Without a key to check a
    // download against, nothing could be installed, so nothing is asked either.
    static const QRegularExpression key(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!isHttps(info) || !isHttps(program) || !key.match(m_config.publicKeyHex).hasMatch()) {
        if (manual)
            dialogs().information(m_dialogParent,
                                  QStringLiteral("本程序没有设置软件升级（没有配置升级公钥或 https 升级地址），"
                                                 "无法检查新版本。请联系技术支持。"));
        // Emitted directly instead of through finish, since m_running has not been set yet.
        emit finished(Outcome::NotSetUp);
        return;
    }
    m_running = true;
    QNetworkReply* reply = get(info);
    // Stops an oversized answer while it arrives, past 65536 bytes. abort makes the reply finish
    // with an error, so infoArrived treats it like an unreachable server.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kLargestInfo)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, manual] {
        // deleteLater, because the reply is still emitting its signal here; it stays readable for
        // infoArrived below.
        reply->deleteLater();
        infoArrived(reply, manual);
    });
}

void UpdateCheck::infoArrived(QNetworkReply* reply, bool manual) {
    // Reported for automatic checks as well, unlike the other failures of this stage.
    if (reply->error() == QNetworkReply::AuthenticationRequiredError) {
        dialogs().information(m_dialogParent, passwordRequested());
        finish(Outcome::PasswordRequired);
        return;
    }
    // No network, no server, an untrusted server, no information file: nothing to say unless asked.
    if (reply->error() != QNetworkReply::NoError) {
        if (manual)
            dialogs().information(m_dialogParent,
                                  QStringLiteral("无法从升级服务器取得升级信息，请检查网络连接后再试。"));
        finish(Outcome::Silent);
        return;
    }
    const std::optional<UpdateInfo> info = parseUpdateInfo(reply->readAll());
    const QByteArray key = QByteArray::fromHex(m_config.publicKeyHex.toLatin1());
    // The signature is checked over text rebuilt from the parsed values, not over the raw file, so
    // the JSON layout and extra fields do not matter. check has already made sure that the key has
    // 64 hex digits. The date, size and hash may be used only after this test.
    if (!info || !Signatures::verify(info->signedText(), info->signature, key)) {
        qWarning("update: the information file is unreadable or fails its signature check");
        if (manual)
            dialogs().information(m_dialogParent,
                                  QStringLiteral("升级服务器上的升级信息无效（没有通过签名验证），没有升级。"));
        finish(Outcome::BadInfo);
        return;
    }
    // An equal date counts as up to date: a build of 2024-03-05 is offered to a program of
    // 2024-03-04 but not to one of 2024-03-05.
    if (info->build <= m_config.build) {
        if (manual)
            dialogs().information(m_dialogParent, QStringLiteral("当前已是最新版本，无需升级。"));
        finish(Outcome::NoUpdate);
        return;
    }
    if (!dialogs().confirm(m_dialogParent, QStringLiteral("软件升级"),
                           QStringLiteral("发现新版本（%1），是否现在升级？").arg(info->build.toString(Qt::ISODate)),
                           Dialogs::Buttons::YesNo)) {
        finish(Outcome::Declined);
        return;
    }
    // The address comes from the configuration; the information file says what to expect, not
    // where to get it. m_running stays set, as finish is not called on this path.
    QNetworkReply* download = get(QUrl(m_config.programAddress));
    // With 1000 bytes announced, the 1001st aborts the transfer, which programArrived then sees as
    // OperationCanceledError and reports as a lost connection.
    const qint64 size = info->size;
    connect(download, &QNetworkReply::downloadProgress, download, [download, size](qint64 received, qint64) {
        if (received > size)
            download->abort(); // longer than announced: not the file that was signed
    });
    // The information is copied into the lambda because the local optional is gone by the time the
    // download finishes.
    connect(download, &QNetworkReply::finished, this, [this, download, info = *info] {
        download->deleteLater();
        programArrived(download, info);
    });
}

void UpdateCheck::programArrived(QNetworkReply* reply, const UpdateInfo& info) {
    switch (reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
        dialogs().information(m_dialogParent, QStringLiteral("升级服务器上没有找到升级文件。"));
        finish(Outcome::MissingFile);
        return;
    case QNetworkReply::AuthenticationRequiredError:
        dialogs().information(m_dialogParent, passwordRequested());
        finish(Outcome::PasswordRequired);
        return;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        dialogs().information(m_dialogParent, connectionLost());
        finish(Outcome::LostConnection);
        return;
    default:
        finish(Outcome::Silent); // unreachable or untrusted server
        return;
    }
    const QByteArray program = reply->readAll();
    // A reply can end without an error and still be short: 900 of 1000 bytes is reported as a
    // broken connection, not as a failed check.
    if (program.size() < info.size) {
        dialogs().information(m_dialogParent, connectionLost());
        finish(Outcome::LostConnection);
        return;
    }
    // The hash was covered by the signature verified in infoArrived, so a match ties these bytes
    // to the holder of the signing key. Nothing has been written to disk before this point.
    if (program.size() != info.size || QCryptographicHash::hash(program, QCryptographicHash::Sha256) != info.sha256) {
        qWarning("update: the downloaded program is not the signed one and was discarded");
        dialogs().information(m_dialogParent, QStringLiteral("下载的升级文件没有通过校验，已丢弃，程序没有升级。"));
        finish(Outcome::Discarded);
        return;
    }
    // Written beside the program under a temporary name and renamed over it when complete; the running
    // program keeps the file it was started from.
    QSaveFile file(m_config.programFile);
    // Read before the replacement, since the renamed file is a new one and would otherwise lose
    // such things as the executable bit. Zero means there was nothing to read, and setting them is
    // then skipped.
    const QFileDevice::Permissions permissions = QFile::permissions(m_config.programFile);
    // The steps run in this order and stop at the first failure. Without a successful commit,
    // QSaveFile discards its temporary file and the old program stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size() ||
        (permissions && !file.setPermissions(permissions)) || !file.commit()) {
        dialogs().error(m_dialogParent, QStringLiteral("无法写入新版本程序 %1：%2")
                                            .arg(m_config.programFile, file.errorString()));
        finish(Outcome::Silent);
        return;
    }
    dialogs().information(m_dialogParent, QStringLiteral("升级完成，请重新启动程序以使用新版本。"));
    finish(Outcome::Replaced);
}

// Each path through infoArrived and programArrived must end here, except the one that starts the
// download; otherwise m_running stays set and later checks return at once. The flag is cleared
// before the signal, so a slot may start a new check.
void UpdateCheck::finish(Outcome outcome) {
    m_running = false;
    emit finished(outcome);
}
