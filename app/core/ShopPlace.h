#pragma once

#include "store/copies/ShopLocation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class InstallSettings;
class Settings;

// Where this PC's shop is, looked for once at start-up.
namespace ShopPlace {

// The shop folder: the one given after --folder on the command line, else the one chosen at the first
// start (setting "ShopFolder"), else ShopFiles::defaultFolder(). Never the program's own folder.
QString folder(const QStringList& arguments, const Settings& settings);

// The shop: this PC's connection to the shop's server kept in the folder (server.ini, written when a
// join file was imported), else the installation's server (Engine=postgresql), else the folder's shop
// file with its own key (or the installation's database password when it has no key file). Nothing
// when the folder holds no shop: the first start. Throws AppError for a setting that does not parse or
// a key file that cannot be read.
std::optional<ShopLocation> find(const InstallSettings& install, const QString& folder);

} // namespace ShopPlace

// What a second PC needs to reach the shop's server, written by `pellora-admin server-setup` into
// pellora-join.ini: the server, its till user and password, and the certificate of the shop's own
// authority that signed the server's certificate. Lines "name=value"; the certificate is one line of
// base64.
struct JoinFile {
    ServerAddress server; // its certificateFile unused
    QByteArray authority; // PEM

    // Throws AppError naming what is missing or wrong.
    static JoinFile read(const QString& path);
    // A private file (only the owner reads it: it holds the password).
    void write(const QString& path) const;
    // Keeps the connection in the shop folder (server.ini and server-ca.pem, both private), so that
    // ShopPlace::find answers it from now on; answers the address with the certificate file set.
    ServerAddress keepIn(const QString& folder) const;
    // The same, with the password it replaces kept beside it while the server's role changes over to the new
    // one: a stop in between is settled at the next start (see ShopPlace::find).
    ServerAddress keepIn(const QString& folder, const QString& previousPassword) const;
};
