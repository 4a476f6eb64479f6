#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

#include <functional>

// `pellora-admin server-setup`: what a technician does to share one shop between the PCs of a shop,
// done on its main PC with Debian's PostgreSQL: a database and two roles (an owner that holds the
// tables, and a till role that may only read and write them), TLS with a certificate for the PC's
// names and addresses signed by a small authority of the shop's own, a hostssl rule for the local
// networks only, the server listening on them, a reload; then a join file for the other PCs. Every
// step looks first and changes only what is not yet so: a second run changes nothing.
struct ServerSetup {
    // The superuser's connection: Debian's socket folder as the cluster's owner (peer login, for which
    // root takes the owner's user id while connecting), or a host, port and user (the password from
    // PGPASSWORD).
    QString host = QStringLiteral("/var/run/postgresql");
    int port = 5432;
    QString superuser = QStringLiteral("postgres");
    QString database = QStringLiteral("pellora");
    QString owner = QStringLiteral("pellora_owner");
    QString till = QStringLiteral("pellora_till");
    // The authority, its key and the till's password are kept here (root's alone).
    QString stateFolder = QStringLiteral("/etc/pellora/server");
    QString joinFile = QStringLiteral("pellora-join.ini");
    // Names and addresses the server certificate is made for besides the PC's own; the first is the
    // address the join file gives (else the PC's first network address).
    QStringList addresses;
    // The networks allowed in (CIDR); the PC's own networks when none is given. Only when some are given does
    // the server listen beyond this PC (listen_addresses).
    QStringList networks;
    // Restart the cluster when a setting needs it (Debian's pg_ctlcluster); otherwise say so.
    bool restart = true;
    // Asks for the super administrator's password of a new shop (twice); empty when not given.
    std::function<QString()> askAdminPassword;
    // --from: the shop file moved into the server's shop (with its users), opened with this key; afterwards
    // the file is renamed "<file>.moved-to-server" and its folder joins the server as this PC's shop.
    QString fromFile;
    QString fromKey;

    // Runs every step, printing what was done; throws AppError with the reason.
    void run(QTextStream& out);
};
