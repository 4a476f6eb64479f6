#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

#include "store/engine/Database.h"

enum class FieldType { Text, Number, Integer, Date, DateTime };

// The type of a result column from its declared type; an expression column (no declared type) is
// not known until its first value.
FieldType fieldTypeFromDeclaration(const QString& declared, bool* known);

// One column of a loaded result. Numbers and dates (as Julian day numbers) sit in `nums`, with NaN
// for null; texts sit as UTF-8 in one buffer, one after the other, with where each cell ends (and
// whether it is null) per cell. A column that has been null in every row so far holds nothing at all,
// which keeps unused columns free.
struct DatasetColumn {
    QString name;
    FieldType type = FieldType::Text;
    bool typeKnown = true;

    bool isText() const { return type == FieldType::Text || type == FieldType::DateTime; }
    // The UTF-8 bytes of a text cell (empty for a null).
    std::string_view view(int row) const {
        const quint32 from = row == 0 ? 0 : ends[size_t(row) - 1] & ~kNullText;
        return std::string_view(bytes.constData() + from, (ends[size_t(row)] & ~kNullText) - from);
    }
    bool isNull(int row) const;
    // A number; null gives 0 and a text in a number position reads as its number, or 0.
    double number(int row) const;
    // As shown: numbers in general form, dates yyyy-mm-dd, null as empty text.
    QString text(int row) const;

    // A text column's cells as they stand, for reading on another thread: the bytes are shared (a later
    // change of the column copies them first), the ends copied. A row's bytes and nullness by textCell().
    struct TextCells {
        QByteArray bytes;
        std::vector<quint32> ends; // empty: every cell null
    };
    TextCells textCells() const { return {bytes, ends}; }
    static bool isNullCell(const TextCells& cells, int row) {
        return cells.ends.empty() || (cells.ends[size_t(row)] & kNullText) != 0;
    }
    static std::string_view textCell(const TextCells& cells, int row) {
        const quint32 from = row == 0 ? 0 : cells.ends[size_t(row) - 1] & ~kNullText;
        return std::string_view(cells.bytes.constData() + from, (cells.ends[size_t(row)] & ~kNullText) - from);
    }

private:
    // The storage is the dataset's: whoever reads a column does so through the accessors above.
    friend class Dataset;
    std::vector<double> nums;
    std::vector<quint32> ends; // a text cell's bytes end here; kNullText marks a null
    QByteArray bytes;
    static constexpr quint32 kNullText = 0x80000000u;

    // Expected rows and text bytes, from the previous load of the same statement: a reload of a
    // list then fills its storage without growing it.
    qsizetype hintRows = 0;
    qsizetype hintBytes = 0;
    // Some cell held what the column's type does not expect (a text in a number column, a date that
    // is not exactly "yyyy-mm-dd", a blob): its stored form may then differ from the engine's value.
    bool irregular = false;

    bool allocated() const { return isText() ? !ends.empty() : !nums.empty(); }
    // Adds the statement's value of column `i` as row `row` (== the rows stored so far).
    void push(int row, const Statement& st, int i);
    // Empties the column but keeps its buffers for the next load.
    void empty();
    // Gives back what growth left over, unless it is little (copying costs more than it saves).
    void shrink();
    qint64 memory() const;

    void allocate(int rows);
    void pushNull();
    double valueOf(const Statement& st, int i, Statement::Kind kind);
    void pushText(int row, const Statement& st, int i, Statement::Kind kind);
};
