#pragma once

#include <QtGlobal>

#include "store/engine/Sql.h"

#include <QString>
#include <QStringList>

class Database;

// What an engine does to the shop's tables, triggers and functions (see Schema, which hands these on):
// one keeper for the file, one for the server, chosen by the Database.
class SchemaKeeper {
public:
    virtual ~SchemaKeeper() = default;
    // Makes the tables, the feed and the first user in an empty database.
    virtual void create(Database& db, const QString& adminPasswordHash) = 0;
    // See Schema::ensureIndexes, Schema::ensureFeed and Schema::upgrade.
    virtual void ensureIndexes(Database& db) = 0;
    virtual bool ensureFeed(Database& db) = 0;
    virtual QStringList upgrade(Database& db) = 0;
    // See Schema::checkVersion: a shop of the older version `stored` at a till's start.
    virtual QString bringUpToDate(Database& db, int stored, const QString& backupFolder) = 0;
    // The planner's statistics, after a create, copy, restore or upgrade.
    virtual void analyze(Database&) {}
    // New records get keys above those written with keys of their own.
    virtual void followKeys(Database&) {}
    // Deletes the feed's entries up to `upto`, in the caller's transaction, and leaves an entry that tells the
    // other copies no record changed; answers whether any went.
    virtual bool pruneFeed(Database& db, qint64 upto) const = 0;
    // The refusal of a database whose tables lack a column (`what` names them).
    virtual QString notTheShop(const Database& db, const QString& what) const = 0;
};

// The keepers of the two engines.
SchemaKeeper& fileSchemaKeeper();
SchemaKeeper& serverSchemaKeeper();
