#pragma once

#include "store/engine/Database.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <vector>

class Dataset;

// Rows a window computed (a statement, a report) held in a private database in memory, with a dataset
// over them, so that a list grid shows, sorts, prints and exports them as it does any list.
class ComputedList : public QObject {
    Q_OBJECT
public:
    // `columns`: the columns as a create statement names them ("day1 DATE, kind TEXT, …"); the dataset
    // selects them all in the order they were filled.
    ComputedList(const QString& datasetName, const QString& columns, QObject* parent);

    Dataset& rows() { return *m_rows; }
    // Replaces every row by these (a value per column each) and opens the dataset over them.
    void fill(const std::vector<QVariantList>& rows);

private:
    Database m_db;
    Dataset* m_rows;
    int m_columns = 0;
};
