#pragma once

#include "store/engine/Sql.h"
#include "store/live/DatasetColumn.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Database;

// A fetched result: the whole result of one select, held compactly column by column, with a
// current row. Rows can be sorted in memory. A dataset never writes: the program's writes are
// statements of its actions, and the lists that show a table (see KeptTable) follow them through the
// shop's change feed, reading changed rows again by their key.
class Dataset : public QObject {
    Q_OBJECT
public:
    Dataset(Database& db, const QString& objectName, QObject* parent = nullptr);
    ~Dataset() override;

    Database& database() const { return m_db; }

    // ---- statement and state
    void setSql(const Sql& sql, const QVariantList& values = {});
    // Loads of this dataset read whole lists: the engine may stream their rows.
    void setStreamed(bool streamed) { m_streamed = streamed; }
    const Sql& sql() const { return m_sql; }
    // Runs the statement and fetches its whole result; the current row is the first (or none).
    void open();
    // The same in steps, so that windows paint and take input between them: beginOpen() runs the
    // statement, each openStep() fetches up to `rows` more rows and answers true once the result is
    // complete and shown as open() shows it. Until then the dataset shows no row; a close or another
    // statement ends the load.
    void beginOpen();
    bool openStep(int rows);
    bool isLoading() const { return bool(m_loading); }
    // Takes over the whole result another dataset loaded (of the same statement, through another
    // connection, on another thread that has finished with it), as if this dataset had opened it.
    void adoptLoad(Dataset& from);
    // The next load expects about this many rows (its columns are made that long at once, not grown).
    void expectRows(qsizetype rows) { m_hintRows = std::max(m_hintRows, rows); }
    // Runs the statement as a command (insert, update, delete); the dataset stays closed.
    int execute();
    void close();
    bool isOpen() const { return m_open; }
    // Counts the loads and closes: equal counts mean the dataset still holds the same load.
    quint64 loadCount() const { return m_loads; }
    // Closes and gives back the memory that a closed dataset keeps for its next load.
    void releaseMemory();

    // The table the rows come from and its key column, by which a row is read again. A hidden key is not
    // among the fields.
    void setWriteTarget(const QString& table, const QString& keyField, bool hideKey);
    // Columns the result must have; open() refuses a result that lacks one of them.
    void setRequiredFields(const QStringList& fields) { m_required = fields; }

    // ---- shape
    int rowCount() const { return int(m_order.size()); }
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int field) const;
    FieldType fieldType(int field) const;
    int fieldIndex(const QString& name) const; // -1 when there is no such field

    // ---- navigation
    int currentRow() const { return m_current; } // -1 when empty
    void setCurrentRow(int row);
    void first() { setCurrentRow(rowCount() > 0 ? 0 : -1); }
    void last() { setCurrentRow(rowCount() - 1); }
    // Moves to the next row; on the last row it sets eof() and the last row stays current.
    void next();
    bool eof() const { return m_current < 0 || m_pastEnd; }

    // ---- the current row by field name (throws DbError for an unknown name)
    QString text(const QString& field) const;
    double number(const QString& field) const;
    QDate date(const QString& field) const;
    bool isNull(const QString& field) const;
    QVariant value(const QString& field) const;

    // ---- any row by position and field index (for views)
    bool isNullAt(int row, int field) const;
    QString textAt(int row, int field) const;   // as shown: numbers in general form, dates yyyy-mm-dd
    double numberAt(int row, int field) const;  // null and text give 0
    QVariant valueAt(int row, int field) const; // null, double, QDate or QString
    qint64 keyAt(int row) const;

    // Sum of a number field over the shown rows (nulls count as 0). Kept from one call to the next and
    // changed by the difference of the rows replaced, added or removed since, so that a change of a few
    // rows does not sum a long list again; the kept total is always what summing again would give.
    double sum(int field) const;

    // Sorts the loaded rows by one field: "name" ascending, "name DESC" descending. Stable; nulls first
    // when ascending. The current record stays current.
    void sort(const QString& order);
    // ---- the stored rows behind the shown ones (for filtering the loaded rows in memory)
    int storedRowCount() const { return m_storedRows; }
    // The storage of a column by name, or nullptr.
    const DatasetColumn* storedColumn(const QString& field) const;
    // False when some cell held what its column's type does not expect, so that its stored form may
    // differ from the engine's value.
    bool isRegular() const;
    // Shows these stored rows, in this order, with the first one current.
    void showStoredRows(std::vector<int> rows);
    // Shows these stored rows as a load of the same view would: the last sort() applies again, and
    // the current record stays current (or, when it is gone, the current position).
    void reshowStoredRows(std::vector<int> rows, const std::function<int(qint64 key)>& liveRow = {});
    // The record with this key keeps the place it is shown at through the reshows that follow (for a
    // record the user just corrected), until the next sort or show of other rows. `liveRow` of the reshow
    // tells the stored row holding the record now (-1: gone).
    void keepInPlace(qint64 key) {
        if (std::find(m_keep.begin(), m_keep.end(), key) == m_keep.end())
            m_keep.push_back(key);
    }
    // Reads the row with this key from the file into a new stored row, not shown; answers its index, or
    // -1 when the file no longer holds the key.
    int tryStoreRowFromFile(qint64 key);
    // The statement that reads one record by its key, as tryStoreRowFromFile() runs it.
    std::pair<Sql, QVariantList> rowStatement(qint64 key) const;
    // Stores the first row of a statement that has the same columns as a new stored row, not shown;
    // answers its index, or -1 when the statement returns no row.
    int storeRowFromStatement(const Sql& sql, const QVariantList& values);

    // Bytes held for the loaded rows (an estimate of the heap it uses).
    qint64 memoryBytes() const;

signals:
    void aboutToReset();
    void didReset();
    void currentRowChanged(int row);
    void rowChanged(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void aboutToInsertRow(int row);
    void rowInserted(int row);

private:
    int storeIndex(const QString& field) const;
    const DatasetColumn& column(int field) const;
    void checkCurrent() const;
    void checkWritable() const;
    // Reads the row with this key into a new stored row; -1 when the file does not hold it.
    int readRowFromFile(qint64 key);
    // Stores the first row of a statement that has the dataset's columns; -1 when it returns none.
    int storeFirstRow(Statement& st);
    // The dataset's columns as a statement names them.
    QString columnList() const;
    void removeShownRow(int row);
    // Makes the row holding `key` current, or else the row at `row` (what a load again keeps current).
    void placeCurrent(qint64 key, int row);
    // Sorts stored rows by one field as sort() does.
    void sortRows(std::vector<int>& rows, const QString& order) const;
    // The same for `rows` that differ from the shown (sorted) rows by a few stored rows: the shown order
    // with those taken out and put in at their places. False (rows untouched) when more differ.
    bool sortLikeShown(std::vector<int>& rows) const;
    // Makes `rows` the shown rows by telling the few rows that differ, when that is all; false
    // (nothing changed) when the rows differ more.
    bool changeShownRowsInPlace(std::vector<int>& rows);
    void clear();
    // The kept totals: the shown rows changed wholly, or stored row `was` gave way to `now` (-1: none).
    void forgetTotals() { m_totals.clear(); }
    void changeTotals(int was, int now);
    // The stored rows shown now and not in `rows` (gone), and those in `rows` not shown now (come); false when
    // more than a few differ.
    bool rowsThatDiffer(const std::vector<int>& rows, std::vector<int>& gone, std::vector<int>& come) const;
    // The shown rows become `rows`: the totals change by the rows that differ, when they are few.
    void changeTotalsTo(const std::vector<int>& rows);

    Database& m_db;
    std::unique_ptr<Statement> m_loading; // the statement of a load in steps
    Sql m_sql;
    QVariantList m_values;
    bool m_open = false;
    bool m_streamed = false;
    std::vector<qint64> m_keep; // keys kept in place (keepInPlace)
    quint64 m_loads = 0;
    QStringList m_required;
    QString m_table;
    QString m_keyName;
    bool m_hideKey = false;

    std::vector<DatasetColumn> m_cols;  // storage, in result order
    std::vector<DatasetColumn> m_spare; // emptied columns of the previous load, reused by the next
    std::vector<int> m_fields;          // visible field -> storage column
    int m_keyCol = -1;                  // storage column of the key, or -1
    int m_storedRows = 0;               // rows in storage (deleted ones included)
    std::vector<int> m_order;           // shown row -> storage row
    int m_current = -1;
    // A number column's total over the shown rows. Where every value is a whole number of ten-thousandths
    // (money and quantities as shops write them) the total is held exactly as that count, so that taking a
    // row out and putting one in gives what summing again gives; otherwise it is summed again when changed.
    struct Total {
        bool known = false;
        bool exact = false;
        __int128 units = 0;
        double value = 0;
    };
    mutable std::vector<Total> m_totals; // by storage column
    QString m_sortOrder;                 // the last sort() since the load
    bool m_pastEnd = false;              // next() was called on the last row
    qsizetype m_hintRows = 0;            // rows of the previous load
    QList<qsizetype> m_hintBytes;        // text bytes per column of the previous load
};
