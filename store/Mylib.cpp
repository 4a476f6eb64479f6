#include "store/Mylib.h"

#include "store/Database.h"
#include "store/Dataset.h"

void RunSelect(Dataset& query, const QString& sql, const QVariantList& values) {
    query.close();
    query.setSql(sql, values);
    query.open();
}

int RunCommand(Dataset& query, const QString& sql, const QVariantList& values) {
    query.close();
    query.setSql(sql, values);
    return query.execute();
}

void OpenDistinctValues(Dataset& query, const QString& column, const QString& table) {
    const QString c = sqlName(column);
    RunSelect(query, QStringLiteral("select ") + c + QStringLiteral(" from ") + sqlName(table) +
                         QStringLiteral(" group by ") + c + QStringLiteral(" order by ") + c);
    // The engine orders texts by their bytes; the lists show Chinese in pinyin order, and so does a
    // value list, so that it agrees with a column sorted by its title.
    query.sort(column);
    query.first();
}
