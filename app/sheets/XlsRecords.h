#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <set>
#include <utility>

// The cells of one worksheet of an Excel 97-2003 workbook as its records list them, read straight from
// the file's bytes: a second reading that a damaged file cannot pass unnoticed. The records of a sheet
// form a chain from its start record to its end record; a damaged length or type breaks the chain.
namespace XlsRecords {

struct SheetCells {
    // Where a cell record holds a value (a text, a number, a truth value or an error), and where one holds
    // a formula, by (row, column), both counted from 0.
    std::set<std::pair<unsigned, unsigned>> values;
    std::set<std::pair<unsigned, unsigned>> formulas;
};

// The cells of the worksheet named `sheet` (ASCII letters compared without case) of the workbook
// `file`; nullopt when the file's container, its workbook stream or the sheet's chain of records is
// broken, or there is no such sheet.
std::optional<SheetCells> sheetCells(const QByteArray& file, const QString& sheet);

} // namespace XlsRecords
