#include "store/Schema.h"

#include "store/Database.h"
#include "store/Errors.h"
#include "store/ServerSchema.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <iterator>

namespace Schema {

QStringList tables() { return {Stock::table, Sale::table, User::table, LoginLog::table}; }

QStringList saleColumns() {
    QStringList cols{QStringLiteral("ID")};
    for (char c = 'a'; c <= 'z'; ++c)
        cols << QString(QLatin1Char(c));
    cols << QStringLiteral("1") << QStringLiteral("2") << QStringLiteral("3") << QStringLiteral("4")
         << QStringLiteral("a5") << QStringLiteral("6") << QStringLiteral("7") << QStringLiteral("8")
         << QStringLiteral("9");
    for (int d = 1; d <= 6; ++d)
        cols << QStringLiteral("day%1").arg(d);
    return cols;
}

QStringList stockColumns() {
    using namespace Stock;
    return {name,     model,  code,      category,     nameKey,    modelKey,      supplier,    remark, price,
            quantity, amount, salePrice, soldQuantity, soldAmount, stockQuantity, stockAmount, day};
}

QStringList listColumns(const QString& table) {
    if (table == Stock::table)
        return QStringList{Stock::key} + stockColumns();
    using namespace Sale;
    QStringList cols{id};
    for (char c = 'a'; c <= 'j'; ++c)
        cols << QString(QLatin1Char(c));
    cols << customerNumber << purchasePrice << price << quantity << amount << profit << owed << day << stockDay;
    return cols;
}

QString listSelect(const QString& table) {
    QStringList names = listColumns(table);
    for (QString& n : names)
        n = sqlName(n);
    return QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), sqlName(table));
}

ColumnKind columnKind(const QString& name) {
    if (name.startsWith(QLatin1String("day")))
        return ColumnKind::Date;
    if (name == QLatin1String("a5") || name.at(0).isDigit())
        return ColumnKind::Number;
    return ColumnKind::Text;
}

namespace {
QString columnType(const QString& name) {
    switch (columnKind(name)) {
    case ColumnKind::Date:
        return QStringLiteral("DATE");
    case ColumnKind::Number:
        return QStringLiteral("REAL");
    case ColumnKind::Text:
        break;
    }
    return QStringLiteral("TEXT");
}
} // namespace

void checkColumns(Database& db) {
    const std::pair<QString, QStringList> needed[] = {
        {Stock::table, QStringList{Stock::key} + stockColumns()},
        {Sale::table, saleColumns()},
        {User::table, {User::name, User::password}},
        {LoginLog::table, {LoginLog::id, LoginLog::user, LoginLog::loginTime, LoginLog::logoutTime}},
    };
    for (const auto& [table, columns] : needed) {
        const QStringList present = db.tableColumns(table);
        QStringList missing;
        for (const QString& c : columns)
            if (!present.contains(c, Qt::CaseInsensitive))
                missing << c;
        if (missing.isEmpty())
            continue;
        const QString what = QStringLiteral("数据表 %1 缺少字段：%2").arg(table, missing.join(QStringLiteral("、")));
        throw DbError(
            db.isServer()
                ? QStringLiteral("数据库服务器 %1 上的这个数据库不是本程序的数据库（%2）。").arg(db.path(), what)
                : QStringLiteral("这不是本程序的数据库文件（%1）。").arg(what));
    }
}

void ensureIndexes(Database& db) {
    // A shop on a server is made whole by pellora-admin; a till only checks it (ensureFeed).
    if (db.isServer())
        return;
    // The lists are read in date order, the summary groups by item.
    const std::pair<const char*, const char*> indexes[] = {
        {"data_day1", "create index if not exists [data_day1] on [data] ([day1])"},
        {"data1_day1", "create index if not exists [data1_day1] on [data1] ([day1])"},
        {"data_item", "create index if not exists [data_item] on [data] ([a],[b],[c],[d])"},
    };
    try {
        // Asked first, so that a file that has them is not even locked for writing.
        Statement has = db.prepare(QStringLiteral("select count(*) from sqlite_master where type='index' and name in "
                                                  "('data_day1','data1_day1','data_item')"));
        has.step();
        if (has.integer(0) == qint64(std::size(indexes)))
            return;
        has = Statement();
        Transaction tx(db);
        for (const auto& [name, sql] : indexes)
            db.execute(QString::fromLatin1(sql));
        tx.commit();
    } catch (const DbError&) {
        // Busy elsewhere or read-only: the statements run without them.
    }
}

namespace {

// The key column of each table as its triggers name it (userdb has only its row id).
struct FedTable {
    QString table;
    QString key;
};

QList<FedTable> fedTables() {
    return {{Stock::table, Stock::key},
            {Sale::table, Sale::id},
            {User::table, QStringLiteral("rowid")},
            {LoginLog::table, LoginLog::id}};
}

QString newEpoch() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

bool ensureFeed(Database& db) {
    if (db.isServer()) {
        ServerSchema::check(db);
        return true;
    }
    const QStringList triggers = [] {
        QStringList names;
        for (const FedTable& t : fedTables())
            for (const char* kind : {"i", "u", "d", "k"})
                names << QStringLiteral("changefeed_%1_%2").arg(t.table, QLatin1String(kind));
        return names;
    }();
    try {
        Statement has =
            db.prepare(QStringLiteral("select count(*) from sqlite_master where (type='table' and name in "
                                      "(?,?)) or (type='trigger' and name like 'changefeed\\_%' escape '\\')"));
        has.bind({Feed::table, Feed::epochTable});
        has.step();
        if (has.integer(0) == 2 + triggers.size())
            return true;
        has = Statement();
        Transaction tx(db);
        db.execute(QStringLiteral("create table if not exists %1 (%2 INTEGER PRIMARY KEY AUTOINCREMENT, %3 TEXT NOT "
                                  "NULL, %4 INTEGER, %5 TEXT NOT NULL)")
                       .arg(sqlName(Feed::table), sqlName(Feed::seq), sqlName(Feed::changedTable), sqlName(Feed::key),
                            sqlName(Feed::kind)));
        db.execute(QStringLiteral("create table if not exists %1 (%2 TEXT NOT NULL)")
                       .arg(sqlName(Feed::epochTable), sqlName(Feed::epoch)));
        Statement epoch = db.prepare(QStringLiteral("select count(*) from %1").arg(sqlName(Feed::epochTable)));
        epoch.step();
        const bool noEpoch = epoch.integer(0) == 0;
        epoch = Statement();
        if (noEpoch)
            db.execute(QStringLiteral("insert into %1 values (?)").arg(sqlName(Feed::epochTable)), {newEpoch()});
        const QString insert =
            QStringLiteral("insert into %1 (%2,%3,%4) values ('%5',%6,'%7')")
                .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind));
        for (const FedTable& t : fedTables()) {
            const QString key = t.key == QLatin1String("rowid") ? t.key : sqlName(t.key);
            auto trigger = [&](const char* kind, const QString& event, const QString& when, const QString& body) {
                db.execute(QStringLiteral("create trigger if not exists [changefeed_%1_%2] %3 on %4 %5 begin %6; end")
                               .arg(t.table, QLatin1String(kind), event, sqlName(t.table), when, body));
            };
            const QString newKey = QStringLiteral("new.") + key, oldKey = QStringLiteral("old.") + key;
            trigger("i", QStringLiteral("after insert"), QString(), insert.arg(t.table, newKey, QStringLiteral("i")));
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

QStringList upgrade(Database& db) {
    if (db.isServer()) {
        const QStringList missing = ServerSchema::missingParts(db);
        ServerSchema::upgrade(db);
        return missing;
    }
    QStringList missing;
    Statement has = db.prepare(QStringLiteral("select count(*) from sqlite_master where name='changefeed'"));
    has.step();
    if (has.integer(0) == 0)
        missing << QStringLiteral("变更记录表");
    has = Statement();
    ensureIndexes(db);
    if (!ensureFeed(db))
        throw DbError(QStringLiteral("无法创建变更记录表（文件正被另一台收银机使用，或者不能写入）。"));
    return missing;
}

void gatherStatistics(Database& db) {
    if (db.isServer())
        ServerSchema::analyze(db);
}

void renewFeedEpoch(Database& db) {
    Transaction tx(db);
    db.execute(QStringLiteral("update %1 set %2=?").arg(sqlName(Feed::epochTable), sqlName(Feed::epoch)), {newEpoch()});
    // An entry of its own, so that tills that are told of new entries look, and find the new epoch.
    db.execute(QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'r')")
                   .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
    tx.commit();
}

void followKeys(Database& db) {
    // The file's keys always follow the largest one written; the server's come from sequences.
    if (db.isServer())
        ServerSchema::followKeys(db);
}

void pruneFeed(Database& db) {
    Transaction tx(db);
    Statement last = db.prepare(QStringLiteral("select max(%1) from %2").arg(sqlName(Feed::seq), sqlName(Feed::table)));
    last.step();
    const qint64 newest = last.integer(0);
    last = Statement();
    // On a server the epoch row keeps the newest transaction whose entries went: a till that has not
    // yet seen all of that transaction's entries reads its lists again.
    const QString prune =
        db.isServer() ? QStringLiteral(
                            "with gone as (delete from changefeed where seq<=? returning tx) update changefeed_epoch "
                            "set pruned=greatest(pruned, (select max(tx) from gone)) where exists (select 1 from gone)")
                      : QStringLiteral("delete from %1 where %2<=?").arg(sqlName(Feed::table), sqlName(Feed::seq));
    if (db.execute(prune, {newest - Feed::kept}) > 0)
        // Other copies see the file changed: this entry tells them that no record did.
        db.execute(
            QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'p')")
                .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
    tx.commit();
}

void create(Database& db, const QString& adminPasswordHash) {
    if (db.isServer()) {
        ServerSchema::create(db, adminPasswordHash);
        return;
    }
    Transaction tx(db);
    QStringList stock{sqlName(Stock::key) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const QString& c : stockColumns())
        stock << sqlName(c) + QLatin1Char(' ') + columnType(c);
    db.execute(QStringLiteral("create table [data] (%1)").arg(stock.join(QLatin1String(", "))));

    QStringList sale;
    for (const QString& c : saleColumns())
        sale << (c == Sale::id ? QStringLiteral("[ID] INTEGER PRIMARY KEY AUTOINCREMENT")
                               : sqlName(c) + QLatin1Char(' ') + columnType(c));
    db.execute(QStringLiteral("create table [data1] (%1)").arg(sale.join(QLatin1String(", "))));

    db.execute(QStringLiteral("create table [userdb] ([username] TEXT, [passwd] TEXT)"));
    db.execute(QStringLiteral("create table [rz] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [username] TEXT, "
                              "[btime] DATETIME, [jtime] DATETIME)"));
    ensureIndexes(db);
    if (!ensureFeed(db))
        throw DbError(QStringLiteral("无法创建变更记录表"));
    db.execute(QStringLiteral("insert into [userdb] ([username], [passwd]) values (?, ?)"),
               {superAdministrator, adminPasswordHash});
    tx.commit();
}

void createFile(const QString& path, const QString& key, const QString& adminPasswordHash,
                const std::function<void(Database&)>& fill) {
    const QString target = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("文件已存在：%1").arg(target));
    const QString temp = target + QStringLiteral(".%1.creating").arg(QCoreApplication::applicationPid());
    Database::removeFiles(temp);
    try {
        Database db;
        db.create(temp, key);
        create(db, adminPasswordHash);
        if (fill) {
            Transaction tx(db);
            fill(db);
            tx.commit();
        }
        db.close();
    } catch (...) {
        Database::removeFiles(temp);
        throw;
    }
    // rename() never replaces an existing file, so a file made meanwhile by someone else stays.
    if (!QFile::rename(temp, target)) {
        Database::removeFiles(temp);
        throw DbError(QStringLiteral("无法创建文件：%1").arg(target));
    }
}

} // namespace Schema
