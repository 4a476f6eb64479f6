#pragma once

#include <QString>

#include <map>
#include <optional>
#include <utility>

// An Excel 97-2003 workbook (.xls) open for reading, one worksheet at a time; closed when it goes. Also reads
// the bare stream of worksheet records the list export writes: one sheet without a name.
class XlsWorkbook {
public:
    // What a cell holds. Dates come as their text "yyyy-mm-dd[ hh:mm:ss]".
    struct Cell {
        enum class Kind { Empty, Text, Number, Date, Other };
        Kind kind = Kind::Empty;
        QString text;
        double number = 0;
        bool isEmpty() const; // no value, or a text of blanks only
    };

    // Throws AppError for a missing file, a file that is no workbook of that format or one with a password.
    explicit XlsWorkbook(const QString& path);
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

    // Makes the sheet named `name` (compared without case) the one cells are read from; false when there is
    // none. An empty name: the first sheet (a bare stream's only one).
    bool selectSheet(const QString& name);
    // The selected sheet's name, rows and columns.
    QString sheetName() const { return m_sheet; }
    unsigned rows() const { return m_rows; }
    unsigned short columns() const { return m_columns; }
    Cell cell(unsigned row, unsigned short column) const;
    // A damaged file can read as a sheet that ends early or lacks cells without any complaint from the reader:
    // the sheet's own records, read a second time straight from the file, must hold the same cells. Throws
    // AppError naming the first cell that cannot be read.
    void checkWhole() const;

    // "A", "B", …, "AA" for columns counted from 0.
    static QString columnLetters(int column);

private:
    using Cells = std::map<std::pair<unsigned, unsigned short>, Cell>;
    // The cells of a bare record stream; throws AppError when its chain of records is broken.
    static Cells bareStreamCells(const QByteArray& bytes, const QString& path);

    QString m_path;
    std::optional<Cells> m_bare; // a bare stream's cells, read whole
    const void* m_handle = nullptr;
    QString m_sheet;
    unsigned m_rows = 0;
    unsigned short m_columns = 0;
};
