#pragma once

#include "store/engine/Sql.h"

#include <QString>
#include <QVariantList>

class Dataset;

// Runs one select on a query: closes it, replaces its statement, binds the values in order and
// fetches the whole result (the current row is the first, or none).
void RunSelect(Dataset& query, const Sql& sql, const QVariantList& values = {});
// The same for an insert, update or delete; the query stays closed. Answers the rows changed.
int RunCommand(Dataset& query, const Sql& sql, const QVariantList& values = {});
// One row per distinct value of a column, in ascending order (Chinese by pinyin, as the grids sort);
// all nulls make one row, first. The column
// and table names come from the program, never from the user.
void OpenDistinctValues(Dataset& query, const QString& column, const QString& table);
