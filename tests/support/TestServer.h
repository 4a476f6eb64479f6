#pragma once

#include "store/engine/Database.h"
#include "store/engine/ServerConnection.h"

#include <QtGlobal>

#include <optional>

// The throw-away PostgreSQL cluster that scripts/test-cluster.sh starts for the tests (scripts/test.sh
// starts it and passes its settings on); none when the tests run without it.
inline std::optional<ServerAddress> testServer() {
    if (qEnvironmentVariableIsEmpty("PELLORA_TEST_PG_PORT"))
        return std::nullopt;
    ServerAddress a;
    a.host = qEnvironmentVariable("PELLORA_TEST_PG_HOST", QStringLiteral("127.0.0.1"));
    a.port = qEnvironmentVariableIntValue("PELLORA_TEST_PG_PORT");
    a.user = qEnvironmentVariable("PELLORA_TEST_PG_USER");
    a.password = qEnvironmentVariable("PELLORA_TEST_PG_PASSWORD");
    a.database = qEnvironmentVariable("PELLORA_TEST_PG_DATABASE");
    return a;
}

// A new, empty database of this name in the test cluster (one left by an earlier run is dropped first).
inline ServerAddress freshServerDatabase(const ServerAddress& server, const QString& name) {
    Database admin;
    admin.open(server);
    admin.execute(QStringLiteral("drop database if exists [%1]").arg(name));
    admin.execute(QStringLiteral("create database [%1]").arg(name));
    ServerAddress a = server;
    a.database = name;
    return a;
}

// Drops it, ending any connection a failed test left open to it.
inline void dropServerDatabase(const ServerAddress& server, const QString& name) {
    Database admin;
    admin.open(server);
    admin.execute(QStringLiteral("drop database [%1] with (force)").arg(name));
}
