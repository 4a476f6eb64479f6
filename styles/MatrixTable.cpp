/*
 * Fills a read-only table from a StyleMatrix, adding up row, column and grand totals in the same
 * pass that places the cells. showMatrix() rebuilds everything and keeps its own copy of the
 * matrix, and cellAt() answers from that copy, not from the table's items. Table positions and
 * matrix indexes agree because the totals sit in the last row and the last column.
 */
#include "styles/MatrixTable.h"

#include "app/ui/Palette.h"
#include "store/text/Texts.h"

#include <QHeaderView>

#include <cmath>

MatrixTable::MatrixTable(QWidget* parent) : QTableWidget(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setDefaultSectionSize(64);
}

void MatrixTable::showMatrix(const StyleMatrix& matrix, bool sold, std::optional<int> lowStock) {
    // Replacing the copy ends the life of any cell pointer that cellAt() gave out before.
    m_matrix = matrix;
    const int colours = int(matrix.style.colours.size()), sizes = int(matrix.sizes.size());
    // Read before clear(), which drops the current cell along with the items.
    const int row = currentRow(), column = currentColumn();
    clear();
    setRowCount(colours + 1);
    setColumnCount(sizes + 1);
    setVerticalHeaderLabels(matrix.style.colours + QStringList{QStringLiteral("合计")});
    setHorizontalHeaderLabels(matrix.sizes + QStringList{QStringLiteral("合计")});
    std::vector<double> rowStock(size_t(colours), 0), rowSold(size_t(colours), 0);
    std::vector<double> columnStock(size_t(sizes), 0), columnSold(size_t(sizes), 0);
    // With sales shown, stock 3 and sold 5 give "3 / 售5", and stock 0 and sold 5 give "0 / 售5", so
    // the left side is never blank beside a sale. Stock 0 and sold 0 stay blank.
    auto text = [sold](double stock, double soldQuantity) {
        const QString left = stock == 0 ? QString() : Texts::general(stock);
        if (!sold || soldQuantity == 0)
            return left;
        return (left.isEmpty() ? QStringLiteral("0") : left) + QStringLiteral(" / 售") + Texts::general(soldQuantity);
    };
    auto place = [this](int r, int c, const QString& shown, const QColor& colour) {
        auto* item = new QTableWidgetItem(shown);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (colour.isValid())
            item->setForeground(colour);
        setItem(r, c, item);
    };
    for (int c = 0; c < colours; ++c)
        for (int s = 0; s < sizes; ++s) {
            // Indexed without a check: `cells` must hold a row for each colour and, in it, a cell
            // for each size.
            const StyleMatrix::Cell& cell = matrix.cells[size_t(c)][size_t(s)];
            rowStock[size_t(c)] += cell.stock;
            rowSold[size_t(c)] += cell.sold;
            columnStock[size_t(s)] += cell.stock;
            columnSold[size_t(s)] += cell.sold;
            QColor colour;
            if (cell.variant == 0)
                colour = Qt::gray;
            else if (lowStock && std::nearbyint(cell.stock) <= *lowStock)
                colour = Palette::lowStock;
            place(c, s, text(cell.stock, cell.sold), colour);
            if (cell.variant != 0)
                item(c, s)->setToolTip(cell.code);
        }
    double stock = 0, soldTotal = 0;
    for (int c = 0; c < colours; ++c) {
        place(c, sizes, text(rowStock[size_t(c)], rowSold[size_t(c)]), {});
        stock += rowStock[size_t(c)];
        soldTotal += rowSold[size_t(c)];
    }
    for (int s = 0; s < sizes; ++s)
        place(colours, s, text(columnStock[size_t(s)], columnSold[size_t(s)]), {});
    place(colours, sizes, text(stock, soldTotal), {});
    // The new matrix may be smaller than the last one, and row and column are -1 if no cell was
    // current, so the old position is restored only where it still exists.
    if (row >= 0 && row < rowCount() && column >= 0 && column < columnCount())
        setCurrentCell(row, column);
}

// The bounds are those of the matrix, one row and one column short of the table, which is how the
// totals come to give null. The pointer holds until the next showMatrix().
const StyleMatrix::Cell* MatrixTable::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= int(m_matrix.cells.size()) || column >= int(m_matrix.sizes.size()))
        return nullptr;
    const StyleMatrix::Cell& cell = m_matrix.cells[size_t(row)][size_t(column)];
    return cell.variant != 0 ? &cell : nullptr;
}
