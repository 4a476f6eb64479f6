#pragma once

#include <QByteArray>
#include <QMap>
#include <QSslServer>

// A small HTTPS server on this machine's loopback address for the update check: each path answers
// with a status and a body. A route may break off after part of its body, as a lost connection does.
class HttpsServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        int status = 200;
        QByteArray body;
        qsizetype breakAfter = -1; // >= 0: send the full length, then only this many bytes, then close
    };

    // Serves with the certificate and key of these files (PEM).
    HttpsServer(const QString& certificateFile, const QString& keyFile);
    void route(const QString& path, Route answer) { m_routes[path] = std::move(answer); }
    QString address(const QString& path) const;
    // The requests it answered, as paths.
    const QStringList& requests() const { return m_requests; }

private:
    void answer(QSslSocket* socket);

    QSslServer m_server;
    QMap<QString, Route> m_routes;
    QStringList m_requests;
};
