#include "store/Schema.h"

#include "store/Database.h"
#include "store/Errors.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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

namespace {
QString columnType(const QString& name) {
    if (name.startsWith(QLatin1String("day")))
        return QStringLiteral("DATE");
    if (name == QLatin1String("a5") || name.at(0).isDigit())
        return QStringLiteral("REAL");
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
        if (!missing.isEmpty())
            throw DbError(QStringLiteral("这不是本程序的数据库文件（数据表 %1 缺少字段：%2）。")
                              .arg(table, missing.join(QStringLiteral("、"))));
    }
}

void ensureIndexes(Database& db) {
    try {
        // Asked first, so that a file that has it is not even locked for writing.
        Statement has =
            db.prepare(QStringLiteral("select 1 from sqlite_master where type='index' and name='data_item'"));
        if (has.step())
            return;
        has = Statement();
        db.execute(QStringLiteral("create index if not exists [data_item] on [data] ([a],[b],[c],[d])"));
    } catch (const DbError&) {
        // Busy elsewhere or read-only: the statements run without it.
    }
}

void create(Database& db, const QString& adminPasswordHash) {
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
    // The lists are always shown in stock-in and sale date order.
    db.execute(QStringLiteral("create index [data_day1] on [data] ([day1])"));
    db.execute(QStringLiteral("create index [data1_day1] on [data1] ([day1])"));
    ensureIndexes(db);
    db.execute(QStringLiteral("insert into [userdb] ([username], [passwd]) values (?, ?)"),
               {superAdministrator, adminPasswordHash});
    tx.commit();
}

void createFile(const QString& path, const QString& key, const QString& adminPasswordHash) {
    const QString target = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(target))
        throw DbError(QStringLiteral("文件已存在：%1").arg(target));
    const QString temp = target + QStringLiteral(".%1.creating").arg(QCoreApplication::applicationPid());
    Database::removeFiles(temp);
    try {
        Database db;
        db.create(temp, key);
        create(db, adminPasswordHash);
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
