#pragma once

#include <QTableWidget>

// The grid of a stock-in by style: a row per colour, a column per size, a cell the quantity received;
// the last row and column are the sums, which follow every keystroke. Typing a number replaces a cell;
// Tab and Enter go on to the next cell (the sums are skipped).
class SizeColourGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit SizeColourGrid(QWidget* parent = nullptr);

    // The rows and columns become these; a quantity typed before stays under its colour and size.
    void setShape(const QStringList& colours, const QStringList& sizes);
    const QStringList& colours() const { return m_colours; }
    const QStringList& sizes() const { return m_sizes; }
    // A cell's quantity as typed (colour and size by their places).
    QString quantity(int colour, int size) const;
    void setQuantity(int colour, int size, const QString& text);
    void clearQuantities();
    // The cell being typed in takes its text.
    void commitEditing();
    // The sum of every cell that holds a whole number.
    int total() const { return m_total; }
    // Moves a colour's row one place up (-1) or down (+1), with its quantities.
    void moveColour(int colour, int by);

signals:
    void totalChanged(int total);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    friend class SizeColourDelegate;
    // The sums again, with `typing` (the text of the cell being edited) in place of that cell's.
    void sumUp(int editingRow = -1, int editingColumn = -1, const QString& typing = {});
    bool isSum(int row, int column) const { return row >= m_colours.size() || column >= m_sizes.size(); }

    QStringList m_colours, m_sizes;
    int m_total = 0;
    bool m_summing = false;
};
