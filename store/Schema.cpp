#include "store/Schema.h"

#include "store/Database.h"
#include "store/Transaction.h"

namespace Schema {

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
    QStringList cols;
    for (const char* c : {"a", "b", "c", "d", "e", "f", "g", "z"})
        cols << QLatin1String(c);
    for (int n = 1; n <= 8; ++n)
        cols << QString::number(n);
    cols << QStringLiteral("day1");
    return cols;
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

void create(Database& db, const QString& adminPasswordHash) {
    Transaction tx(db);
    QStringList stock{QStringLiteral("[rowkey] INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const QString& c : stockColumns())
        stock << sqlName(c) + QLatin1Char(' ') + columnType(c);
    db.execute(QStringLiteral("create table [data] (%1)").arg(stock.join(QLatin1String(", "))));

    QStringList sale;
    for (const QString& c : saleColumns())
        sale << (c == QLatin1String("ID") ? QStringLiteral("[ID] INTEGER PRIMARY KEY AUTOINCREMENT")
                                          : sqlName(c) + QLatin1Char(' ') + columnType(c));
    db.execute(QStringLiteral("create table [data1] (%1)").arg(sale.join(QLatin1String(", "))));

    db.execute(QStringLiteral("create table [userdb] ([username] TEXT, [passwd] TEXT)"));
    db.execute(QStringLiteral("create table [rz] ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [username] TEXT, "
                              "[btime] DATETIME, [jtime] DATETIME)"));
    // The lists are always shown in stock-in and sale date order.
    db.execute(QStringLiteral("create index [data_day1] on [data] ([day1])"));
    db.execute(QStringLiteral("create index [data1_day1] on [data1] ([day1])"));
    db.execute(QStringLiteral("insert into [userdb] ([username], [passwd]) values (?, ?)"),
               {superAdministrator(), adminPasswordHash});
    tx.commit();
}

} // namespace Schema
