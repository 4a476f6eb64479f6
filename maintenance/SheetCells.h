#pragma once

#include <QString>

// The cells of one worksheet, written row by row, left to right: what the list export needs of a
// worksheet format.
class SheetCells {
public:
    virtual ~SheetCells() = default;
    virtual void text(int row, int column, const QString& text) = 0;
    virtual void number(int row, int column, double value) = 0;
    virtual void wholeNumber(int row, int column, qint32 value) = 0;
    virtual void empty(int row, int column) = 0;
};
