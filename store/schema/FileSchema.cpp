/*
 * Builds the tables, indexes and change feed of a shop kept in an SQLite file, and brings an older
 * file up to date. Creation and upgrade both write the version last, because that step puts first
 * rows into tables which must exist by then. Triggers fill the feed, so a writer need not do
 * anything for its change to be entered. ensureFeed() and ensureIndexes() can be called again and
 * again: they count what the file has and begin a transaction only when something is absent. Both
 * catch database errors; create() and upgrade() turn a feed that could not be made into an error
 * of their own.
 */
#include "store/schema/SchemaKeeper.h"

#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <iterator>

using namespace Schema;

namespace {

QString newEpoch() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The shop in an encrypted file: what an older version of the program left out (indexes, the feed) is
// made when a till opens the file, as far as the file can be written then.
class FileSchemaKeeper final : public SchemaKeeper {
public:
    void create(Database& db, const QString& adminPasswordHash) override;
    void ensureIndexes(Database& db) override;
    bool ensureFeed(Database& db) override;
    QStringList upgrade(Database& db) override;
    QString bringUpToDate(Database& db, int stored, const QString& backupFolder) override;
    // False means that no entry was numbered `upto` or lower. The file then gets no marker entry
    // either, so a call with nothing to prune adds nothing to the feed.
    bool pruneFeed(Database& db, qint64 upto) const override {
        if (db.execute(QStringLiteral("delete from %1 where %2<=?").arg(sqlName(Feed::table), sqlName(Feed::seq)),
                       {upto}) == 0)
            return false;
        // Other copies see the file changed: this entry tells them that no record did.
        db.execute(
            QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'p')")
                .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
        return true;
    }
    QString notTheShop(const Database&, const QString& what) const override {
        return QStringLiteral("这不是本程序的数据库文件（%1）。").arg(what);
    }
};

bool FileSchemaKeeper::ensureFeed(Database& db) {
    // Four triggers for each fed table; the check below uses the length of this list, so ten fed
    // tables ask for 40 triggers. A kind added here needs its trigger() call in the loop further
    // down, or the counts never agree and each call runs all the statements again.
    const QStringList triggers = [] {
        QStringList names;
        for (const FedTable& t : fedTables())
            for (const char* kind : {"i", "u", "d", "k"})
                names << QStringLiteral("changefeed_%1_%2").arg(t.table, QLatin1String(kind));
        return names;
    }();
    try {
        // The feed's tables, the tables later versions brought, and the triggers.
        const QStringList tables = QStringList{Feed::table, Feed::epochTable} + laterTables();
        // The underscore is escaped because LIKE takes a bare one for any character. One absent
        // table or trigger makes the counts differ, and then everything below runs; `if not
        // exists` leaves alone what is there.
        Statement has =
            db.prepare(QStringLiteral("select count(*) from sqlite_master where (type='table' and name in (%1)) or "
                                      "(type='trigger' and name like 'changefeed\\_%' escape '\\')")
                           .arg(QStringList(tables.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        has.bind(QVariantList(tables.begin(), tables.end()));
        has.step();
        if (has.integer(0) == tables.size() + triggers.size())
            return true;
        // The count was stepped once and not run to its end, so the statement is let go before the
        // transaction starts to write.
        has = Statement();
        Transaction tx(db);
        // The tables an older version did not make; the feed's triggers below follow them too.
        for (const QString& name : laterTables())
            for (const QString& statement : tableStatements(shopTable(name), Sql::Dialect::File))
                db.execute(statement);
        db.execute(QStringLiteral("create table if not exists %1 (%2 INTEGER PRIMARY KEY AUTOINCREMENT, %3 TEXT NOT "
                                  "NULL, %4 INTEGER, %5 TEXT NOT NULL)")
                       .arg(sqlName(Feed::table), sqlName(Feed::seq), sqlName(Feed::changedTable), sqlName(Feed::key),
                            sqlName(Feed::kind)));
        db.execute(QStringLiteral("create table if not exists %1 (%2 TEXT NOT NULL)")
                       .arg(sqlName(Feed::epochTable), sqlName(Feed::epoch)));
        // Only an empty table gets an epoch. Putting back a lost trigger therefore keeps the epoch
        // that other tills already know.
        Statement epoch = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(Feed::epochTable)));
        epoch.step();
        const bool noEpoch = epoch.integer(0) == 0;
        epoch = Statement();
        if (noEpoch)
            db.execute(QStringLiteral("insert into %1 values (?)").arg(sqlName(Feed::epochTable)), {newEpoch()});
        // This arg() fills %1 to %4. The markers %5 to %7 remain as the lowest ones, which the
        // second arg() in each trigger call fills with table, key and kind.
        const QString insert =
            QStringLiteral("insert into %1 (%2,%3,%4) values ('%5',%6,'%7')")
                .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind));
        for (const FedTable& t : fedTables()) {
            const QString key = t.key.isEmpty() ? QStringLiteral("rowid") : sqlName(t.key); // userdb: its row id
            auto trigger = [&](const char* kind, const QString& event, const QString& when, const QString& body) {
                db.execute(QStringLiteral("create trigger if not exists [changefeed_%1_%2] %3 on %4 %5 begin %6; end")
                               .arg(t.table, QLatin1String(kind), event, sqlName(t.table), when, body));
            };
            const QString newKey = QStringLiteral("new.") + key, oldKey = QStringLiteral("old.") + key;
            trigger("i", QStringLiteral("after insert"), QString(), insert.arg(t.table, newKey, QStringLiteral("i")));
            // An update that moves key 5 to 8 fires both update triggers: this one enters a "u"
            // for 8, the next a "d" for 5. The condition there uses `is not`, which gives a plain
            // true or false for nulls too.
            trigger("u", QStringLiteral("after update"), QString(), insert.arg(t.table, newKey, QStringLiteral("u")));
            // A changed key: the record under the old key is gone.
            trigger("k", QStringLiteral("after update"), QStringLiteral("when %1 is not %2").arg(oldKey, newKey),
                    insert.arg(t.table, oldKey, QStringLiteral("d")));
            trigger("d", QStringLiteral("after delete"), QString(), insert.arg(t.table, oldKey, QStringLiteral("d")));
        }
        tx.commit();
        return true;
    } catch (const DbError&) {
        return false; // the lists are read again whenever the file changed
    }
}

void FileSchemaKeeper::ensureIndexes(Database& db) {
    // Those of the tables the file has (a later version's tables come with theirs).
    QStringList names, statements;
    for (const Table& t : shopTables()) {
        // A later table that the file lacks is passed over, since an index cannot be made on it
        // and its names would keep the count below from ever matching.
        if (t.indexes.isEmpty() || (t.since > 1 && db.tableColumns(t.name).isEmpty()))
            continue;
        for (const Index& i : t.indexes)
            names << i.name;
        statements << indexStatements(t, Sql::Dialect::File);
    }
    try {
        // Asked first, so that a file that has them is not even locked for writing.
        Statement has =
            db.prepare(QStringLiteral("select count(*) from sqlite_master where type='index' and name in (%1)")
                           .arg(QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))));
        has.bind(QVariantList(names.begin(), names.end()));
        has.step();
        if (has.integer(0) == names.size())
            return;
        has = Statement();
        Transaction tx(db);
        for (const QString& sql : statements)
            db.execute(sql);
        tx.commit();
    } catch (const DbError&) {
        // Busy elsewhere or read-only: the statements run without them.
    }
}

// What is absent is noted first, in words for the user, because the steps below make it.
// ensureIndexes() passes over later tables the file lacks, ensureFeed() then makes those with
// their indexes, and writeVersion() can fill them.
QStringList FileSchemaKeeper::upgrade(Database& db) {
    QStringList missing;
    Statement has = db.prepare(QStringLiteral("select count(*) from sqlite_master where name='changefeed'"));
    has.step();
    if (has.integer(0) == 0)
        missing << QStringLiteral("变更记录表");
    has = Statement();
    if (Schema::storedVersion(db) < Schema::version)
        missing << QStringLiteral("版本记录");
    Transaction tx(db);
    ensureIndexes(db);
    if (!ensureFeed(db))
        throw DbError(QStringLiteral("无法创建变更记录表（文件正被另一台收银机使用，或者不能写入）。"));
    Schema::writeVersion(db);
    tx.commit();
    return missing;
}

QString FileSchemaKeeper::bringUpToDate(Database& db, int stored, const QString& backupFolder) {
    // The file as it was is kept whole before anything changes in it.
    if (!QDir().mkpath(backupFolder))
        throw DbError(QStringLiteral("无法建立备份文件夹 %1，店铺没有升级。").arg(backupFolder));
    const QString backup =
        QDir(backupFolder)
            .filePath(QStringLiteral("data-v%1-before-upgrade-%2.mdb")
                          .arg(stored)
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // Outside the transaction of upgrade() and before it: if the copy throws, the shop keeps its
    // old version and contents.
    db.backupTo(backup);
    upgrade(db);
    return backup;
}

void FileSchemaKeeper::create(Database& db, const QString& adminPasswordHash) {
    Transaction tx(db);
    for (const Table& t : shopTables())
        for (const QString& statement : tableStatements(t, Sql::Dialect::File))
            db.execute(statement);
    // After the tables, because a trigger can only be made on a table that exists.
    if (!ensureFeed(db))
        throw DbError(QStringLiteral("无法创建变更记录表"));
    db.execute(QStringLiteral("insert into %1 (%2, %3) values (?, ?)")
                   .arg(sqlName(User::table), sqlName(User::name), sqlName(User::password)),
               {superAdministrator, adminPasswordHash});
    writeVersion(db);
    tx.commit();
}

} // namespace

// One keeper serves all file databases. It has no fields, so nothing passes from one database to
// another through it.
SchemaKeeper& fileSchemaKeeper() {
    static FileSchemaKeeper keeper;
    return keeper;
}
