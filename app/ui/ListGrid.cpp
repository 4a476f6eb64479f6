/*
 * Shows a dataset as a table with its own title row and footer, all three drawing on one model.
 * The dataset's current row and the table's selection follow each other in both directions, and
 * m_syncing stops a change made by one side from coming back through the other. Column widths
 * start from the declared ones in m_baseWidths and are scaled to the viewport again after a
 * resize, a model reset, a footer change or a drag; m_fitting keeps that scaling from starting
 * itself again. A title click runs the installed handler first and moves the sort marker
 * afterwards.
 */
#include "app/ui/ListGrid.h"

#include "app/ui/Guarded.h"
#include "app/ui/ListGridFooter.h"
#include "app/ui/ListGridHeader.h"
#include "store/live/Dataset.h"

#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

QFont GridLook::font() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC")});
    // In pixels, not points, so that the text fits the fixed 20-pixel rows at any screen
    // resolution.
    font.setPixelSize(14);
    return font;
}

ListGrid::ListGrid(QWidget* parent) : QWidget(parent), m_model(new ListGridModel(this)), m_view(new QTableView(this)) {
    m_header = new ListGridHeader(m_model, m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setFont(GridLook::font());
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setShowGrid(true);
    m_view->setGridStyle(Qt::SolidLine);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    // The grid keeps its own colours whatever the skin.
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; color: %2; background-color: %3; "
                                         "selection-background-color: %4; selection-color: %5; } "
                                         "QTableCornerButton::section { background: %6; border: none; }")
                              .arg(Palette::gridLines.name(), Palette::gridText.name(), Palette::gridOddRow.name(),
                                   Palette::gridSelection.name(), Palette::gridSelectionText.name(),
                                   Palette::gridFixedArea.name()));

    QHeaderView* indicator = m_view->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(GridLook::dataRow);
    indicator->setMinimumSectionSize(GridLook::dataRow);
    indicator->setFixedWidth(14);
    indicator->setStyleSheet(
        QStringLiteral("QHeaderView { background: %1; } "
                       "QHeaderView::section { background: %1; color: %3; border: none; "
                       "border-right: 1px solid %2; border-bottom: 1px solid %2; "
                       "font-size: 9px; padding: 0; }")
            .arg(Palette::gridFixedArea.name(), Palette::gridLines.name(), Palette::gridText.name()));
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    // Room for two title levels, 2 * 18 = 36 pixels, even when the titles have one level only.
    m_header->setFixedHeight(2 * GridLook::titleRow);

    m_footer = new ListGridFooter(m_model, m_view, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    // The fixed areas (beside and below the rows) keep the grid's colour whatever the skin.
    QPalette own = palette();
    own.setColor(QPalette::Window, Palette::gridFixedArea);
    own.setColor(QPalette::Button, Palette::gridFixedArea);
    own.setColor(QPalette::Base, Palette::gridOddRow);
    own.setColor(QPalette::Text, Palette::gridText);
    setPalette(own);
    setAutoFillBackground(true);

    // The width to fill is the viewport's, so its resize events are the ones to watch, not the
    // grid's own.
    m_view->viewport()->installEventFilter(this);

    connect(m_header, &QHeaderView::sectionClicked, this, &ListGrid::clickTitle);
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        // A column dragged by the user keeps its new width; the others share what is left.
        if (!m_fitting && QApplication::mouseButtons() != Qt::NoButton)
            fitColumns(logical);
    });
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.row(), i.column()); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { emit rowDoubleClicked(i.row()); });
    // setModel creates the selection model, so this connection must come after it; giving the view
    // another model would bring a new selection model without this link.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (m_syncing || !dataset() || !cur.isValid())
            return;
        // Moving the dataset's row can signal back into syncSelectionFromDataset, which returns at
        // once while the flag is set.
        m_syncing = true;
        dataset()->setCurrentRow(cur.row());
        m_syncing = false;
    });
    // A reset drops the view's selection, so it is taken from the dataset again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { syncSelectionFromDataset(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { syncSelectionFromDataset(); });
    // New rows or totals may need wider columns.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitColumns(); });
    connect(m_model, &ListGridModel::footerChanged, this, [this] { fitColumns(); });

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_menu)
            m_menu->exec(m_view->viewport()->mapToGlobal(pos));
    });
}

// The link to the former dataset is cut before a new one is made, so that its row changes no
// longer move this grid's selection. With nullptr no link remains.
void ListGrid::setDataset(Dataset* dataset) {
    m_model->setDataset(dataset);
    disconnect(m_datasetConnection);
    if (dataset)
        m_datasetConnection =
            connect(dataset, &Dataset::currentRowChanged, this, [this] { syncSelectionFromDataset(); });
    syncSelectionFromDataset();
}

void ListGrid::syncSelectionFromDataset() {
    if (m_syncing || !dataset())
        return;
    const int row = dataset()->currentRow();
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    // The dataset has no current row, or one the model does not show. clearSelection leaves the
    // view's current index where it was, so no row change goes back to the dataset.
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->selectionModel()->clearSelection();
        return;
    }
    // The row must also be selected, not just current: after clearSelection the current index may
    // still stand on row 3 with nothing highlighted, and a dataset returning to row 3 has to
    // select it again.
    if (current.isValid() && current.row() == row && m_view->selectionModel()->isRowSelected(row, {}))
        return;
    m_syncing = true;
    // Staying in the current column keeps a sideways-scrolled grid from jumping back to its first
    // column.
    const int column = current.isValid() ? current.column() : 0;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, std::max(column, 0)),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(m_model->index(row, std::max(column, 0)));
    m_syncing = false;
}

// Replaces the columns and their base widths together; m_baseWidths must have one entry per
// column, since fitColumns uses the same index for both. Widths the user dragged earlier are
// forgotten.
void ListGrid::setColumns(const QVector<GridColumn>& columns) {
    m_model->setColumns(columns);
    m_baseWidths.clear();
    for (int c = 0; c < columns.size(); ++c) {
        m_baseWidths << columns[c].width;
        m_header->setSectionHidden(c, !columns[c].visible);
        m_header->resizeSection(c, columns[c].width);
    }
    fitColumns();
}

void ListGrid::setColumnVisible(int column, bool visible) {
    // Hiding is accepted for every column, showing only for those whose field is not withheld.
    if (visible && isWithheld(m_model->columns().value(column).field))
        return;
    m_model->setColumnVisible(column, visible);
    m_header->setSectionHidden(column, !visible);
    fitColumns();
    m_footer->update();
}

// Adds to the fields withheld so far and hides their columns at once; from then on
// setColumnVisible refuses to show them.
void ListGrid::withholdFields(const QStringList& fields) {
    m_withheld << fields;
    const QVector<GridColumn>& columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (isWithheld(columns[c].field))
            setColumnVisible(c, false);
}

bool ListGrid::isWithheld(const QString& field) const { return m_withheld.contains(field, Qt::CaseInsensitive); }

void ListGrid::sortOnTitleClick() {
    setTitleHandler([this](int column, SortMarker before) {
        if (!dataset() || !dataset()->isOpen())
            return;
        const QString field = columns()[column].field;
        // The marker from before the click decides: for a field "price", Down gives "price", while
        // None and Up give "price DESC".
        dataset()->sort(before == SortMarker::Down ? field : field + QStringLiteral(" DESC"));
    });
}

void ListGrid::setCellColorHook(ListGridModel::CellColorHook hook) {
    m_model->setCellColorHook(std::move(hook));
    // A new hook changes no data, so the model reports nothing and the repaint has to be asked
    // for.
    m_view->viewport()->update();
}

void ListGrid::setHint(const QString& hint) {
    // Set on the viewport because that is the widget under the mouse, and so the one that receives
    // the tip events.
    m_view->viewport()->setToolTip(hint);
    m_view->viewport()->setStatusTip(hint);
}

// The marker is read before the handler runs, because the handler chooses its order by the old
// one. Without a handler the marker just moves on.
void ListGrid::clickTitle(int column) {
    const SortMarker before = m_model->marker(column);
    // The marker shows the order the rows are in: it moves on only when the handler succeeded.
    if (m_titleHandler && !runGuarded(this, [&] { m_titleHandler(column, before); }))
        return;
    m_model->advanceMarker(column);
}

bool ListGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

// The least width a column may be given, never below 8 pixels. A footer total 70 pixels wide in
// the smallest font needs 70 + 2 * 3 + 4 = 80. Without an open dataset the field type is unknown
// and only the footer counts.
int ListGrid::neededWidth(int column) const {
    // A date and a footer total are shown whole: a cut one reads as another number.
    int need = 8;
    const GridColumn& col = m_model->columns()[column];
    const QString footer = m_model->footerText(column);
    if (!footer.isEmpty()) {
        QFont smallest = GridLook::font();
        smallest.setPixelSize(9); // the footer shrinks a wide total down to this size
        need = std::max(need, QFontMetrics(smallest).horizontalAdvance(footer) + 2 * GridLook::pad + 4);
    }
    const Dataset* ds = dataset();
    const int field = ds && ds->isOpen() ? ds->fieldIndex(col.field) : -1;
    if (field >= 0 && ds->fieldType(field) == FieldType::Date)
        need = std::max(need,
                        m_view->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 2 * GridLook::pad + 4);
    return need;
}

// Shares the viewport among the visible columns in proportion to their base widths: bases of 100
// and 50 in 300 pixels become 200 and 100. A column given as `fixedColumn` keeps its present
// width, and the others share the rest.
void ListGrid::fitColumns(int fixedColumn) {
    // Widths are scaled so that the visible columns fill the grid's width.
    if (m_fitting || m_baseWidths.isEmpty())
        return;
    const int available = m_view->viewport()->width();
    if (available <= 0)
        return;
    // resizeSection signals sectionResized, which during a drag would call this method again for
    // each column it sets.
    m_fitting = true;
    int rest = available;
    double base = 0;
    for (int c = 0; c < m_baseWidths.size(); ++c) {
        if (m_header->isSectionHidden(c))
            continue;
        if (c == fixedColumn)
            rest -= m_header->sectionSize(c);
        else
            base += m_baseWidths[c];
    }
    if (base > 0 && rest > 0) {
        int used = 0, lastVisible = -1;
        for (int c = 0; c < m_baseWidths.size(); ++c) {
            if (m_header->isSectionHidden(c) || c == fixedColumn)
                continue;
            const int w = std::max(neededWidth(c), int(m_baseWidths[c] * rest / base));
            m_header->resizeSection(c, w);
            used += w;
            lastVisible = c;
        }
        // Three equal columns in 200 pixels get 66 each, 198 in all, and the last one grows to 68.
        if (lastVisible >= 0) // rounding leftovers go to the last column
            m_header->resizeSection(lastVisible, std::max(8, m_header->sectionSize(lastVisible) + rest - used));
        // With bases of 100 and 50 in 300 pixels, dragging the first column to 180 leaves 120 for
        // the second; the first one's base becomes 180 * 50 / 120 = 75. The next fit at 300 then
        // gives 180 and 120 again, so the drag outlasts later resizes.
        if (fixedColumn >= 0) {
            // The dragged column's new share becomes its base width.
            m_baseWidths[fixedColumn] = m_header->sectionSize(fixedColumn) * base / std::max(1, rest);
        }
    }
    m_fitting = false;
}
