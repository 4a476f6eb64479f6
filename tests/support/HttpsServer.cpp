/*
 * Answers each HTTPS request from a table of routes and then closes the connection. The
 * constructor listens and hooks every new socket to answer(), which gathers the request, notes its
 * path and writes the matching route.
 */
#include "HttpsServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {
QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

HttpsServer::HttpsServer(const QString& certificateFile, const QString& keyFile) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(fileBytes(certificateFile), QSsl::Pem));
    ssl.setPrivateKey(QSslKey(fileBytes(keyFile), QSsl::Rsa, QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    // No port is named, so the system picks a free one; address() reads it back from the server.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString HttpsServer::address(const QString& path) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void HttpsServer::answer(QSslSocket* socket) {
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    // A request can arrive in pieces; the bytes so far stay on the socket until the blank line
    // that ends the headers.
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    // "GET /a.json HTTP/1.1" split at spaces gives "/a.json" at index 1.
    const QString path = QString::fromLatin1(request.split(' ').value(1));
    m_requests << path;
    const Route route = m_routes.value(path, Route{404, "not found", -1});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
    if (route.status == 401)
        head += "WWW-Authenticate: Basic realm=\"update\"\r\n";
    // The length is always that of the whole body: with 10 bytes and breakAfter 4 the client is
    // promised 10 and gets 4.
    head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->write(route.breakAfter >= 0 ? route.body.left(route.breakAfter) : route.body);
    socket->flush();
    // Bytes still waiting are written before the socket closes.
    socket->disconnectFromHost();
}
