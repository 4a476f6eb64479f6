#pragma once

#include "styles/StyleActions.h"

#include <QTableWidget>

#include <optional>

// One style's stock as a table: a row per colour, a column per size titled with its name, each cell the
// stock of that variant summed over its purchases, with row and column totals. A cell at or below the
// low-stock threshold shows in red, an empty one is blank; with the sold quantities shown, each cell tells
// what was sold beside what is left ("3 / 售5").
class MatrixTable : public QTableWidget {
    Q_OBJECT
public:
    explicit MatrixTable(QWidget* parent = nullptr);
    void showMatrix(const StyleMatrix& matrix, bool sold, std::optional<int> lowStock);
    const StyleMatrix& matrix() const { return m_matrix; }
    // The variant's cell at a row and column of the table; null for a total or an empty cell.
    const StyleMatrix::Cell* cellAt(int row, int column) const;

private:
    StyleMatrix m_matrix;
};
