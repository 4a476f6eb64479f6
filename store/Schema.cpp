/*
 * Defines which columns the shop's tables have, checks a database against them, and creates and
 * maintains shops. Work that differs between the file and the server goes to the database's
 * schemaKeeper(), while column lists, types and the change feed's epoch and pruning are handled
 * here. Feed changes that belong together share one transaction. A new shop file is built under a
 * temporary name and renamed as the last step.
 */
#include "store/Schema.h"

#include "store/Database.h"
#include "store/Errors.h"
#include "store/SchemaKeeper.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <iterator>

namespace Schema {

QList<FedTable> fedTables() {
    return {{Stock::table, Stock::key}, {Sale::table, Sale::id}, {User::table, {}}, {LoginLog::table, LoginLog::id}};
}

QString columnType(const QString& name, Sql::Dialect dialect) {
    const bool server = dialect == Sql::Dialect::Server;
    switch (columnKind(name)) {
    case ColumnKind::Date:
        return server ? QStringLiteral("date") : QStringLiteral("DATE");
    case ColumnKind::Number:
        return server ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case ColumnKind::Text:
        break;
    }
    // On the server texts compare, sort and group by their characters' code points, as in the file,
    // whatever language its database was made with; LIKE and ILIKE then fold the case of ASCII letters only.
    return server ? QStringLiteral("text collate \"C\"") : QStringLiteral("TEXT");
}

QStringList tables() { return {Stock::table, Sale::table, User::table, LoginLog::table}; }

// Gives 42 names: ID, a to z, nine figures and day1 to day6. The fifth figure is "a5", not "5" as
// in the stock records.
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

// Any table other than the stock table gets the sale columns. The letters stop at j, so the seller
// (k) and the stock key (9) are not read by the lists.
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
    // Names such as 1 or 2 must pass through sqlName, because a bare 1 in a select is the number,
    // not the column.
    for (QString& n : names)
        n = sqlName(n);
    return QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), sqlName(table));
}

// Goes by the name alone, which must not be empty: "day2" is a date, "7" a number and "b" a text.
// "a5" is tested by its full name because it starts with a letter. Key columns such as "ID" fall
// through to Text.
ColumnKind columnKind(const QString& name) {
    if (name.startsWith(QLatin1String("day")))
        return ColumnKind::Date;
    if (name == QLatin1String("a5") || name.at(0).isDigit())
        return ColumnKind::Number;
    return ColumnKind::Text;
}

void checkColumns(Database& db) {
    const std::pair<QString, QStringList> needed[] = {
        {Stock::table, QStringList{Stock::key} + stockColumns()},
        {Sale::table, saleColumns()},
        {User::table, {User::name, User::password}},
        {LoginLog::table, {LoginLog::id, LoginLog::user, LoginLog::loginTime, LoginLog::logoutTime}},
    };
    // Stops at the first table that lacks something, but names all of that table's missing columns
    // in the error. Case is ignored, so a column "id" satisfies "ID".
    for (const auto& [table, columns] : needed) {
        const QStringList present = db.tableColumns(table);
        QStringList missing;
        for (const QString& c : columns)
            if (!present.contains(c, Qt::CaseInsensitive))
                missing << c;
        if (missing.isEmpty())
            continue;
        const QString what = QStringLiteral("数据表 %1 缺少字段：%2").arg(table, missing.join(QStringLiteral("、")));
        throw DbError(db.schemaKeeper().notTheShop(db, what));
    }
}

namespace {

QString newEpoch() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

bool ensureFeed(Database& db) { return db.schemaKeeper().ensureFeed(db); }

void ensureIndexes(Database& db) { db.schemaKeeper().ensureIndexes(db); }

QStringList upgrade(Database& db) { return db.schemaKeeper().upgrade(db); }

void gatherStatistics(Database& db) { db.schemaKeeper().analyze(db); }

void renewFeedEpoch(Database& db) {
    // The new epoch and the entry announcing it are committed together, so no copy can find the
    // entry while the old epoch still stands.
    Transaction tx(db);
    db.execute(QStringLiteral("update %1 set %2=?").arg(sqlName(Feed::epochTable), sqlName(Feed::epoch)), {newEpoch()});
    // An entry of its own, so that tills that are told of new entries look, and find the new epoch.
    db.execute(QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'r')")
                   .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
    tx.commit();
}

void followKeys(Database& db) { db.schemaKeeper().followKeys(db); }

void pruneFeed(Database& db) {
    Transaction tx(db);
    Statement last = db.prepare(QStringLiteral("select max(%1) from %2").arg(sqlName(Feed::seq), sqlName(Feed::table)));
    last.step();
    // The newest number sets the limit for the deletion: with 25,000 as the newest and 20,000
    // kept, the statement is given 5,000.
    const qint64 newest = last.integer(0);
    // Lets go of the finished select before the deletion and the commit run on the same
    // connection.
    last = Statement();
    // On a server the epoch row keeps the newest transaction whose entries went: a till that has not
    // yet seen all of that transaction's entries reads its lists again.
    if (db.execute(db.schemaKeeper().pruneFeedStatement(), {newest - Feed::kept}) > 0)
        // Other copies see the file changed: this entry tells them that no record did.
        db.execute(
            QStringLiteral("insert into %1 (%2,%3,%4) values ('',null,'p')")
                .arg(sqlName(Feed::table), sqlName(Feed::changedTable), sqlName(Feed::key), sqlName(Feed::kind)));
    tx.commit();
}

void create(Database& db, const QString& adminPasswordHash) { db.schemaKeeper().create(db, adminPasswordHash); }

void createFile(const QString& path, const QString& key, const QString& adminPasswordHash,
                const std::function<void(Database&)>& fill) {
    const QString target = QFileInfo(path).absoluteFilePath();
    // This early test gives a clear message before any work is done; the rename at the end is what
    // really protects a file that appears later.
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("文件已存在：%1").arg(target));
    // The process number keeps two running programs from building in the same temporary file, and
    // staying beside the target lets the rename work within one folder. Leftovers under that name
    // are removed first, since a process number can come round again.
    const QString temp = target + QStringLiteral(".%1.creating").arg(QCoreApplication::applicationPid());
    Database::removeFiles(temp);
    try {
        // Declared inside the try block, so an exception destroys the connection before the
        // handler deletes its files.
        Database db;
        db.create(temp, key);
        create(db, adminPasswordHash);
        // Runs after the tables exist; an exception from fill abandons the whole file, not just
        // its records.
        if (fill) {
            Transaction tx(db);
            fill(db);
            tx.commit();
        }
        // The file must be closed before it is renamed, and closing here means a failure still
        // reaches the cleanup below.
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
