#include "store/live/Mylib.h"

#include "store/engine/Database.h"
#include "store/live/Dataset.h"

void RunSelect(Dataset& query, const Sql& sql, const QVariantList& values) {
    query.close();
    query.setSql(sql, values);
    query.open();
}

int RunCommand(Dataset& query, const Sql& sql, const QVariantList& values) {
    query.close();
    query.setSql(sql, values);
    return query.execute();
}

void OpenDistinctValues(Dataset& query, const QString& column, const QString& table) {
    const QString c = sqlName(column);
    RunSelect(query, Sql(QStringLiteral("select %1 from %2 group by %1").arg(c, sqlName(table))) + Sql::orderBy({{c}}));
    // The engine orders texts by their bytes; the lists show Chinese in pinyin order, and so does a
    // value list, so that it agrees with a column sorted by its title.
    query.sort(column);
    query.first();
}
