#pragma once

#include "store/engine/ServerConnection.h"

#include <QString>

#include <optional>

// Where a shop is, as the installation settings say once at start-up: a database file with its key, or a
// database on a server.
struct ShopLocation {
    QString file;
    QString key;
    std::optional<ServerAddress> server;
    QString notice; // what start-up found and put right (a key file others could read)

    // What start-up says when the shop cannot be opened, with the reason.
    QString openFailure(const QString& reason) const;
};
