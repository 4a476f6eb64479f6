#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

struct pg_conn;

// Where a shop on a PostgreSQL server lives and who logs in.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // The authorities a remote server's certificate must chain to: a PEM file. Empty: the system's.
    QString certificateFile;
    // Where these values are kept, as messages name it for the user to put one right: empty for the
    // installation settings.
    QString settingsPlace;

    // "host:port/database", as messages name the shop.
    QString describe() const;
    // The server is this machine itself (127.0.0.0/8, ::1, localhost, a socket folder): no TLS is asked for, unless a
    // certificate file is named.
    bool isLoopback() const;
};

// One open connection to a PostgreSQL server through libpq. A server that is not on the loopback is
// spoken to over TLS only, its certificate checked against the authorities and its name against the
// host (sslmode verify-full). Every failure is a DbError in the user's words, naming the server and
// the database; the server's own text follows in brackets.
class ServerConnection {
public:
    // Connects; throws DbError when the server cannot be reached, refuses the login or lacks the
    // database.
    explicit ServerConnection(const ServerAddress& address);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const ServerAddress& address() const { return m_address; }
    pg_conn* handle() const { return m_conn; }
    // Connects again with the same parameters, waiting at most `milliseconds`; false when that fails.
    bool reset(int milliseconds);
    // The server's version as a number (150004 for 15.4).
    int serverVersion() const;

    // The connection parameters libpq is given (keyword, value), the password left out: each value is
    // passed on its own, never pasted into a connection string.
    static std::vector<std::pair<QByteArray, QByteArray>> parameters(const ServerAddress& address);
    // Why a connection was refused, in the user's words (the wrong password, no access rule for this PC, a
    // server without TLS, a certificate not trusted or made for another name, …), from libpq's text,
    // which follows in brackets.
    static QString describeRefusal(const ServerAddress& address, const QString& engineText, bool usedPassword);
    // The system's bundle of trusted authorities.
    static QString systemAuthorities();

private:
    ServerAddress m_address;
    pg_conn* m_conn = nullptr;
};
