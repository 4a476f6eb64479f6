#include "store/SaleSearch.h"

#include "store/Schema.h"

namespace {
struct TextCondition {
    const QString& column;
    const QString& typed;
};
} // namespace

QString SaleSearch::statement() const {
    namespace L = Schema::Sale;
    QString sql = QStringLiteral("select * from data1 where [3]>0");
    for (const auto& [column, typed] :
         {TextCondition{L::category, category}, TextCondition{L::nameKey, nameKey}, TextCondition{L::code, code},
          TextCondition{L::modelKey, modelKey}, TextCondition{L::customer, customer}})
        if (!typed.isEmpty())
            sql += QStringLiteral(" and [%1] like ?").arg(column);
    if (dateRange)
        sql += QStringLiteral(" and day1>=? and day1<=?");
    return sql;
}

QVariantList SaleSearch::values() const {
    QVariantList values;
    for (const QString* typed : {&category, &nameKey, &code, &modelKey, &customer})
        if (!typed->isEmpty())
            values << QStringLiteral("%") + *typed + QStringLiteral("%");
    if (dateRange)
        values << from << to;
    return values;
}
