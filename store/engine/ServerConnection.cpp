/*
 * Opens, re-opens and closes one libpq connection and turns libpq's English errors into Chinese
 * messages for the user. An address becomes a list of keywords and values, to which the
 * constructor adds the password before it connects; a failed attempt is worded by describeRefusal
 * and thrown as a DbError. A later reset works on the same handle in non-blocking steps and
 * reports failure by returning false instead. The text of the host alone decides whether the
 * connection uses TLS, so the loopback test and the parameter list must be changed together.
 */
#include "store/engine/ServerConnection.h"

#include "store/engine/Errors.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <QStringList>
#include <poll.h>

#include <libpq-fe.h>

#include <vector>

QString ServerAddress::describe() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }

bool ServerAddress::isLoopback() const {
    // A socket folder is this machine too.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1") ||
        host.startsWith(QLatin1Char('/')))
        return true;
    // 127.x.y.z
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // All four parts must be numbers, or a DNS name such as 127.a.b.c would pass for this machine
    // and be spoken to without TLS. toInt alone would accept "+1", hence the extra test.
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        if (!number || value < 0 || value > 255 || part.startsWith(QLatin1Char('+')))
            return false;
    }
    return parts[0] == QLatin1String("127");
}

QString ServerConnection::systemAuthorities() {
    // Debian's bundle, then the other common places.
    for (const char* path :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem"})
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    // With no bundle found a path is named all the same: verify-full then fails over the missing
    // root certificate file, which describeRefusal words as an untrusted certificate.
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

std::vector<std::pair<QByteArray, QByteArray>> ServerConnection::parameters(const ServerAddress& a) {
    std::vector<std::pair<QByteArray, QByteArray>> p{
        {"host", a.host.toUtf8()}, {"port", QByteArray::number(a.port)}, {"dbname", a.database.toUtf8()},
        {"user", a.user.toUtf8()}, {"client_encoding", "UTF8"},          {"application_name", "pellora"},
        {"connect_timeout", "10"},
    };
    if (a.isLoopback() && a.certificateFile.isEmpty()) {
        // This machine itself: nothing crosses a network. With an authority of the shop's own named, the
        // server is checked all the same.
        p.push_back({"sslmode", "disable"});
    } else {
        // TLS only, the certificate checked against the authorities and the server's name.
        p.push_back({"sslmode", "verify-full"});
        p.push_back(
            {"sslrootcert", QFile::encodeName(a.certificateFile.isEmpty() ? systemAuthorities() : a.certificateFile)});
    }
    return p;
}

namespace {

QString refusal(const ServerAddress& a, pg_conn* conn) {
    return ServerConnection::describeRefusal(a, QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                                             PQconnectionUsedPassword(conn));
}

} // namespace

ServerConnection::ServerConnection(const ServerAddress& address) : m_address(address) {
    // The pointer arrays below only borrow from p, so it must live until PQconnectdbParams has
    // returned. libpq treats an empty value as not given and falls back to its own defaults.
    std::vector<std::pair<QByteArray, QByteArray>> p = parameters(address);
    p.push_back({"password", address.password.toUtf8()});
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : p) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    // libpq reads both arrays up to the null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: the database name is a name, never read as further parameters.
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    // Null means that libpq could not allocate the handle; any other failure still returns one,
    // which has to be finished.
    if (!m_conn)
        throw DbError(QStringLiteral("无法连接数据库服务器 %1（内存不足）。").arg(address.describe()));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message belongs to the handle, so it is copied out before PQfinish. The destructor
        // does not run when a constructor throws, so the handle is freed here.
        const QString text = refusal(address, m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DbError(text);
    }
}

QString ServerConnection::describeRefusal(const ServerAddress& a, const QString& engine, bool usedPassword) {
    // The cause in the user's words, from what libpq says; libpq's text follows in brackets for support.
    const QString where = a.describe();
    // Where the user finds the value to put right.
    const QString settings = a.settingsPlace.isEmpty() ? QStringLiteral("安装设置") : a.settingsPlace;
    auto says = [&](const char* words) { return engine.contains(QLatin1String(words), Qt::CaseInsensitive); };
    QString text;
    if (usedPassword && says("password authentication failed"))
        text = QStringLiteral("数据库服务器 %1 拒绝了用户 %2 的登录：密码（%3 DatabasePassword）不对。")
                   .arg(where, a.user, settings);
    else if (says("database \"") && says("does not exist"))
        text = QStringLiteral("数据库服务器 %1:%2 上没有数据库 %3。").arg(a.host).arg(a.port).arg(a.database);
    else if (says("role \"") && says("does not exist"))
        text = QStringLiteral("数据库服务器 %1 上没有用户 %2（%3 ServerUser）。").arg(where, a.user, settings);
    else if (says("no pg_hba.conf entry"))
        text = QStringLiteral("数据库服务器 %1 不允许这台电脑连接：服务器的访问规则（pg_hba.conf）里没有这台电脑，"
                              "或者只允许加密连接。请在服务器上为这台电脑加一条规则。")
                   .arg(where);
    else if (says("does not support SSL") || says("server does not support SSL"))
        text = QStringLiteral("数据库服务器 %1 不接受加密连接（TLS）。这台电脑不在服务器本机上，只能加密连接："
                              "请在服务器上打开 ssl 并配置证书。")
                   .arg(where);
    else if (says("does not match host name") || says("server certificate for"))
        text = QStringLiteral("数据库服务器 %1 的证书不是为这个地址签发的：%2 ServerAddress 要写证书上的名字。")
                   .arg(where, settings);
    else if (says("certificate verify failed") || says("root certificate file") || says("certificate"))
        text = QStringLiteral("数据库服务器 %1 的证书不受信任：它不是%2 ServerCertificate 所指的证书颁发机构"
                              "（为空时是系统信任的颁发机构）签发的。")
                   .arg(where, settings);
    else if (says("Connection refused"))
        text = QStringLiteral("数据库服务器 %1 没有运行，或者端口（%2 ServerPort）不对：连接被拒绝。")
                   .arg(where, settings);
    else if (says("could not translate host name") || says("Name or service not known"))
        text = QStringLiteral("找不到数据库服务器 %1：地址（%2 ServerAddress）不对，或者无法解析这个名字。")
                   .arg(where, settings);
    else if (says("timeout expired") || says("timed out") || says("No route to host") || says("Network is unreachable"))
        text = QStringLiteral("连接数据库服务器 %1 超时：网络不通，或者被防火墙挡住了。").arg(where);
    else
        text = QStringLiteral("无法连接数据库服务器 %1（服务器没有运行、地址或端口不对，或网络不通）。").arg(where);
    return engine.isEmpty() ? text : text + QStringLiteral("（%1）").arg(engine);
}

ServerConnection::~ServerConnection() {
    if (m_conn)
        PQfinish(m_conn);
}

// PQresetStart closes the old connection first, so its session settings and any open transaction
// are gone even when this returns false. The handle is kept then, and a later call can try again.
bool ServerConnection::reset(int milliseconds) {
    if (!m_conn || !PQresetStart(m_conn))
        return false;
    // libpq does not apply connect_timeout to the polled form, so the limit is kept here.
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + milliseconds;
    // libpq asks that the first wait be for writing, before PQresetPoll has been called at all.
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
        if (state == PGRES_POLLING_OK)
            return PQstatus(m_conn) == CONNECTION_OK;
        if (state == PGRES_POLLING_FAILED)
            return false;
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return false;
        // The socket is asked for on every turn, since libpq may open another one when it moves on
        // to the host's next address.
        pollfd wait{PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // A signal does not end the attempt, nor does it prolong it: the time left is worked out
        // afresh on each turn.
        if (::poll(&wait, 1, int(left)) < 0 && errno != EINTR)
            return false;
        state = PQresetPoll(m_conn);
    }
}

// libpq answers 0 while the connection is bad.
int ServerConnection::serverVersion() const { return PQserverVersion(m_conn); }
