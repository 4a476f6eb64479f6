/*
 * Opens and holds one libpq connection to the database server. The constructor builds the
 * parameter list from the address, connects, and either leaves an open connection or throws a
 * DbError with a message for the user. The address also decides the encryption: a loopback host is
 * reached without TLS, any other only with a verified certificate. A lost connection can be
 * renewed in place with reset(), which keeps to a time limit.
 */
#include "store/ServerConnection.h"

#include "store/Errors.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <QStringList>
#include <poll.h>

#include <libpq-fe.h>

#include <vector>

QString ServerAddress::describe() const { return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database); }

// Decides whether parameters() may leave out TLS, so it accepts only `localhost`, `::1` and
// complete dotted addresses beginning with 127. A name such as 127.0.0.1.example splits into five
// parts and is refused.
bool ServerAddress::isLoopback() const {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
        return true;
    // 127.x.y.z
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool number = false;
        const int value = part.toInt(&number);
        // toInt() also accepts a leading plus sign, hence the separate test for it.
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
    // When none of the files exists a path is still answered, so that the certificate check fails
    // on it instead of being left out.
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

std::vector<std::pair<QByteArray, QByteArray>> ServerConnection::parameters(const ServerAddress& a) {
    std::vector<std::pair<QByteArray, QByteArray>> p{
        {"host", a.host.toUtf8()}, {"port", QByteArray::number(a.port)}, {"dbname", a.database.toUtf8()},
        {"user", a.user.toUtf8()}, {"client_encoding", "UTF8"},          {"application_name", "pellora"},
        {"connect_timeout", "10"},
    };
    if (a.isLoopback()) {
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

// The server's refusal in the user's words, naming the server and the database; libpq's text follows
// in brackets for support.
QString refusal(const ServerAddress& a, pg_conn* conn) {
    // The cases are told apart by the English wording of libpq's text; a text in another language
    // gets the general message, with the original still in the brackets.
    const QString engine = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    QString text;
    if (PQconnectionUsedPassword(conn) && engine.contains(QLatin1String("password authentication failed")))
        text = QStringLiteral("数据库服务器 %1 拒绝了用户 %2 的登录：密码（安装设置 DatabasePassword）不对。")
                   .arg(a.describe(), a.user);
    else if (engine.contains(QLatin1String("database \"")) && engine.contains(QLatin1String("does not exist")))
        text = QStringLiteral("数据库服务器 %1:%2 上没有数据库 %3。").arg(a.host).arg(a.port).arg(a.database);
    else
        text =
            QStringLiteral("无法连接数据库服务器 %1（服务器没有运行、地址或端口不对，或网络不通）。").arg(a.describe());
    return engine.isEmpty() ? text : text + QStringLiteral("（%1）").arg(engine);
}

} // namespace

ServerConnection::ServerConnection(const ServerAddress& address) : m_address(address) {
    std::vector<std::pair<QByteArray, QByteArray>> p = parameters(address);
    // Added here and not in parameters(), so that the list answered there holds no password.
    p.push_back({"password", address.password.toUtf8()});
    // These arrays only point into the byte arrays of `p`, which therefore must stay unchanged
    // until the connect call returns. libpq finds their end by the null entries.
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : p) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: the database name is a name, never read as further parameters.
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!m_conn)
        throw DbError(QStringLiteral("无法连接数据库服务器 %1（内存不足）。").arg(address.describe()));
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The message is built before PQfinish, which frees the connection that the error text is
        // read from. The destructor does not run when a constructor throws, so the connection has
        // to be released here.
        const QString text = refusal(address, m_conn);
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DbError(text);
    }
}

ServerConnection::~ServerConnection() {
    if (m_conn)
        PQfinish(m_conn);
}

// Uses libpq's non-blocking reset, since `connect_timeout` does not apply to it and the caller
// sets the limit. False means that the connection is not usable, either refused or out of time.
bool ServerConnection::reset(int milliseconds) {
    if (!m_conn || !PQresetStart(m_conn))
        return false;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + milliseconds;
    // libpq asks that the first wait after PQresetStart be for writing. The state is looked at
    // before the clock, so a connection completed during the last wait still counts.
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING;;) {
        if (state == PGRES_POLLING_OK)
            return PQstatus(m_conn) == CONNECTION_OK;
        if (state == PGRES_POLLING_FAILED)
            return false;
        // Worked out afresh each round, so that several short waits together stay within
        // `milliseconds`.
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return false;
        pollfd wait{PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (::poll(&wait, 1, int(left)) < 0 && errno != EINTR)
            return false;
        state = PQresetPoll(m_conn);
    }
}

int ServerConnection::serverVersion() const { return PQserverVersion(m_conn); }
