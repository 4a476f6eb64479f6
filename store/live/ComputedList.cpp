/*
 * Holds computed rows in a single table of an in-memory database and offers them through a
 * dataset. The constructor creates the table and fixes the select, and fill() replaces the rows in
 * one transaction before it opens the dataset.
 */
#include "store/live/ComputedList.h"

#include "store/live/Dataset.h"

#include <QStringList>

ComputedList::ComputedList(const QString& datasetName, const QString& columns, QObject* parent) : QObject(parent) {
    m_db.openInMemory();
    m_db.execute(QStringLiteral("create table computed (%1)").arg(columns));
    QStringList names;
    // The first word of each part is taken as the name: "day1 DATE, kind TEXT" gives day1 and
    // kind. A type must therefore hold no comma.
    for (const QString& column : columns.split(QLatin1Char(',')))
        names << column.trimmed().section(QLatin1Char(' '), 0, 0);
    m_columns = int(names.size());
    m_rows = new Dataset(m_db, datasetName, this);
    m_rows->setSql(QStringLiteral("select %1 from computed order by rowid").arg(names.join(QLatin1Char(','))));
}

void ComputedList::fill(const std::vector<QVariantList>& rows) {
    QStringList marks;
    for (int i = 0; i < m_columns; ++i)
        marks << QStringLiteral("?");
    m_db.begin(Database::Begin::Writing);
    try {
        m_db.execute(QStringLiteral("delete from computed"));
        Statement insert =
            m_db.prepare(QStringLiteral("insert into computed values (%1)").arg(marks.join(QLatin1Char(','))));
        for (const QVariantList& row : rows) {
            insert.bind(row);
            insert.step();
            insert.reset();
        }
        insert = Statement();
        m_db.commit();
    } catch (...) {
        // The delete is undone as well, so a row that fails to insert leaves the former rows in
        // place.
        m_db.rollback();
        throw;
    }
    m_rows->expectRows(qsizetype(rows.size()));
    m_rows->open();
}
