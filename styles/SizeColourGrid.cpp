/*
 * Lets the user type a quantity for each colour and size, and keeps the sums in the last row and
 * column in step with every keystroke. The delegate passes the text being typed to sumUp(), which
 * counts it in place of the cell's stored text; a committed change reaches sumUp() through
 * cellChanged. Writing the sums changes cells too, so m_summing is raised around the grid's own
 * bulk writes to stop them from starting another sum. setShape() must have built all items, sums
 * included, before sumUp() runs.
 */
#include "styles/SizeColourGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <map>

namespace {

// A whole number as a cell holds it; anything else counts as nothing in the sums (the save says why).
int wholeNumber(const QString& text) {
    // toInt() refuses "1.5", "abc" and an empty text, and a negative number is dropped by the test
    // below, so each of these adds 0, while " 12 " adds 12.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

QString sumText(int n) { return n == 0 ? QString() : QString::number(n); }

} // namespace

// Edits a cell in a line edit whose text the typed key replaces, and tells the grid every keystroke so
// that the sums follow it; Enter goes on to the next cell as Tab does.
class SizeColourDelegate : public QStyledItemDelegate {
public:
    explicit SizeColourDelegate(SizeColourGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("SizeColourCellEdit"));
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int row = index.row(), column = index.column();
        // textEdited fires for the user's typing but not for setText(), so loading the cell into
        // the editor starts no sum. The row and column are fixed when the editor opens.
        connect(editor, &QLineEdit::textEdited, m_grid,
                [grid = m_grid, row, column](const QString& text) { grid->sumUp(row, column, text); });
        editor->installEventFilter(const_cast<SizeColourDelegate*>(this));
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        line->setText(index.data(Qt::EditRole).toString());
        // With everything selected, the first key typed replaces the old quantity instead of
        // adding digits to it.
        line->selectAll();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The commit must come before the close, which by itself would throw the typed
                // text away. The EditNextItem hint makes the view ask moveCursor() for the next
                // cell and open it; returning true keeps the base class from handling the same key
                // again.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    SizeColourGrid* m_grid;
};

SizeColourGrid::SizeColourGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("SizeColourGrid"));
    // The view does not take ownership of a delegate; the grid frees it as its parent.
    setItemDelegate(new SizeColourDelegate(this));
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    horizontalHeader()->setDefaultSectionSize(56);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QTableWidget::cellChanged, this, [this] {
        if (!m_summing)
            sumUp();
    });
    // Even the empty shape has one cell, the grand total, so sumUp() finds its items from the
    // start.
    setShape({}, {});
}

void SizeColourGrid::setShape(const QStringList& colours, const QStringList& sizes) {
    // Quantities are kept by the names of colour and size, not by position, so they follow a
    // colour that moves and vanish with one that is removed. If two colours share a name, the last
    // quantity that is not empty wins and fills both rows.
    std::map<std::pair<QString, QString>, QString> kept;
    for (int c = 0; c < m_colours.size(); ++c)
        for (int s = 0; s < m_sizes.size(); ++s)
            if (!quantity(c, s).isEmpty())
                kept[{m_colours[c], m_sizes[s]}] = quantity(c, s);
    // Raised before the rebuild, because setting a text while items are still missing would
    // otherwise run sumUp() on a half-built grid.
    m_summing = true;
    m_colours = colours;
    m_sizes = sizes;
    clear();
    setRowCount(int(colours.size()) + 1);
    setColumnCount(int(sizes.size()) + 1);
    setVerticalHeaderLabels(colours + QStringList{QStringLiteral("合计")});
    setHorizontalHeaderLabels(sizes + QStringList{QStringLiteral("合计")});
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Enabled alone means that a sum can be neither selected nor edited.
            if (isSum(r, c))
                item->setFlags(Qt::ItemIsEnabled);
            else if (const auto it = kept.find({colours[r], sizes[c]}); it != kept.end())
                item->setText(it->second);
            setItem(r, c, item);
        }
    m_summing = false;
    sumUp();
}

QString SizeColourGrid::quantity(int colour, int size) const {
    const QTableWidgetItem* cell = item(colour, size);
    return cell ? cell->text() : QString();
}

// Setting the text raises cellChanged, so each call adds up the whole grid again.
void SizeColourGrid::setQuantity(int colour, int size, const QString& text) {
    if (QTableWidgetItem* cell = item(colour, size))
        cell->setText(text);
}

void SizeColourGrid::clearQuantities() {
    // Holding the sums back here means one pass at the end instead of one for each cell.
    m_summing = true;
    for (int c = 0; c < m_colours.size(); ++c)
        for (int s = 0; s < m_sizes.size(); ++s)
            item(c, s)->setText(QString());
    m_summing = false;
    sumUp();
}

// While an editor is open, quantity() still returns the cell's old text, so this has to run before
// the quantities are read. NoHint closes the editor without opening the next cell.
void SizeColourGrid::commitEditing() {
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Exchanges two rows, so `by` = 2 swaps a colour with the one two below and leaves the one between
// in place. A move past either end does nothing. setShape() carries the quantities along by name.
void SizeColourGrid::moveColour(int colour, int by) {
    const int to = colour + by;
    if (colour < 0 || to < 0 || colour >= m_colours.size() || to >= m_colours.size())
        return;
    QStringList colours = m_colours;
    colours.swapItemsAt(colour, to);
    setShape(colours, m_sizes);
    // currentColumn() is -1 when no cell is current, hence the lower bound of 0.
    setCurrentCell(to, std::max(0, currentColumn()));
}

void SizeColourGrid::sumUp(int editingRow, int editingColumn, const QString& typing) {
    const int colours = int(m_colours.size()), sizes = int(m_sizes.size());
    std::vector<int> rows(size_t(colours), 0), columns(size_t(sizes), 0);
    int total = 0;
    for (int r = 0; r < colours; ++r)
        for (int c = 0; c < sizes; ++c) {
            // For example, in a row holding 2 and 3, typing "12" over the 3 shows a row sum of 14
            // before anything is committed.
            const int n = wholeNumber(r == editingRow && c == editingColumn ? typing : quantity(r, c));
            rows[size_t(r)] += n;
            columns[size_t(c)] += n;
            total += n;
        }
    m_summing = true;
    for (int r = 0; r < colours; ++r)
        item(r, sizes)->setText(sumText(rows[size_t(r)]));
    for (int c = 0; c < sizes; ++c)
        item(colours, c)->setText(sumText(columns[size_t(c)]));
    item(colours, sizes)->setText(sumText(total));
    m_summing = false;
    if (total != m_total) {
        // Stored before the signal, so that a slot which changes a quantity is compared with the
        // new total.
        m_total = total;
        emit totalChanged(total);
    }
}

QModelIndex SizeColourGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Tab and Enter go through the quantities row by row, never onto a sum.
    if ((action == MoveNext || action == MovePrevious) && !m_colours.isEmpty() && !m_sizes.isEmpty()) {
        const int cells = int(m_colours.size() * m_sizes.size());
        int at = currentRow() * int(m_sizes.size()) + currentColumn();
        if (isSum(currentRow(), currentColumn()))
            at = action == MoveNext ? -1 : cells;
        // Cells are numbered row by row and wrap around. With 2 colours and 3 sizes, next from row
        // 0, column 2 goes from 2 to 3, which is row 1, column 0; next from 5 gives 0 and previous
        // from 0 gives 5. A start on a sum uses -1 or 6, so next lands on the first cell and
        // previous on the last. Adding `cells` keeps the remainder from being negative.
        at = (at + (action == MoveNext ? 1 : -1) + cells) % cells;
        return model()->index(at / int(m_sizes.size()), at % int(m_sizes.size()));
    }
    return QTableWidget::moveCursor(action, modifiers);
}
