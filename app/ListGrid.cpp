/*
 * Shows a dataset as a table with one- or two-level titles above and a row of totals below. The
 * titles, the QTableView and the footer read one ListGridModel, and the footer takes its cell
 * positions from the view's header, so the three stay aligned. The selected row and the dataset's
 * current row follow each other, with m_syncing stopping the echo. Column widths are kept as base
 * widths that fitColumns() scales to the viewport, with m_fitting guarding against its own resize
 * signals. A title click goes to the title handler before the sort marker moves on.
 */
#include "app/ListGrid.h"

#include "app/Guarded.h"
#include "store/Dataset.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
const QColor kFixedArea(238, 238, 238);
const QColor kFooter(255, 194, 134);
const QColor kLines(160, 160, 160);
constexpr int kTitleRow = 18;
constexpr int kDataRow = 20;
constexpr int kPad = 3;
} // namespace

QFont listGridFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC")});
    // The size is in pixels, not points, so the text keeps fitting the fixed row heights of 18 and
    // 20 pixels whatever the screen's font resolution.
    font.setPixelSize(14);
    return font;
}

// ---- titles ----

class ListGridHeader : public QHeaderView {
public:
    ListGridHeader(ListGridModel* model, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_model(model) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionsMovable(false);
        setFont(listGridFont());
        // The same floor of 8 pixels that fitColumns() applies, so dragging and scaling agree on
        // the narrowest column.
        setMinimumSectionSize(8);
        connect(model, &ListGridModel::markersChanged, viewport(), qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(levels() * kTitleRow);
        return s;
    }

    // The span of adjacent visible columns that share the upper title of `logical`.
    std::pair<int, int> group(int logical) const {
        // Neighbours are walked in visual order and hidden ones are skipped, so a hidden column
        // does not split a group. If columns 0 and 2 share an upper title, column 1 between them
        // is hidden and column 3 has another title, group(0) and group(2) both return {0, 2}.
        // `logical` must be a valid column index.
        const QString upper = m_model->columns()[logical].upperTitle();
        int first = logical, last = logical;
        for (int v = visualIndex(logical) - 1; v >= 0; --v) {
            const int l = logicalIndex(v);
            if (isSectionHidden(l))
                continue;
            if (m_model->columns()[l].upperTitle() != upper)
                break;
            first = l;
        }
        for (int v = visualIndex(logical) + 1; v < count(); ++v) {
            const int l = logicalIndex(v);
            if (isSectionHidden(l))
                continue;
            if (m_model->columns()[l].upperTitle() != upper)
                break;
            last = l;
        }
        return {first, last};
    }

    // A single title with a '|' gives the whole header two levels; columns without an upper title
    // then use the full height.
    int levels() const {
        for (const GridColumn& c : m_model->columns())
            if (c.title.contains(QLatin1Char('|')))
                return 2;
        return 1;
    }

    // Where a title's text goes and what it says, for a point in the header.
    bool titleAt(const QPoint& pos, QRect* rect, QString* text) const {
        const int logical = logicalIndexAt(pos);
        // Beyond the last column there is no section, and `rect` and `text` stay untouched.
        if (logical < 0)
            return false;
        const GridColumn& col = m_model->columns()[logical];
        const int x = sectionViewportPosition(logical);
        if (levels() == 2 && !col.upperTitle().isNull() && pos.y() < kTitleRow) {
            const auto [first, last] = group(logical);
            const int left = sectionViewportPosition(first);
            *rect = QRect(left, 0, sectionViewportPosition(last) + sectionSize(last) - left, kTitleRow);
            *text = col.upperTitle();
        } else {
            const int top = (levels() == 2 && !col.upperTitle().isNull()) ? kTitleRow : 0;
            *rect = QRect(x, top, sectionSize(logical), height() - top);
            *text = col.lowerTitle();
        }
        return true;
    }

protected:
    // Each column of a group draws the whole upper cell, not just its own part. The shared title
    // therefore comes out complete and centred over the group even when only one of its sections
    // is repainted.
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        const GridColumn& col = m_model->columns()[logical];
        painter->save();
        painter->setFont(listGridFont());
        const bool twoLevels = levels() == 2 && !col.upperTitle().isNull();
        if (twoLevels) {
            const auto [first, last] = group(logical);
            const int left = sectionViewportPosition(first);
            const QRect upper(left, rect.top(), sectionViewportPosition(last) + sectionSize(last) - left, kTitleRow);
            drawCell(painter, upper, col.upperTitle(), col, false, SortMarker::None);
        }
        const int top = twoLevels ? rect.top() + kTitleRow : rect.top();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: for a section from
        // row 0 to 35 with top at 18, the lower cell is 35 - 18 + 1 = 18 pixels high.
        drawCell(painter, QRect(rect.left(), top, rect.width(), rect.bottom() - top + 1), col.lowerTitle(), col, true,
                 m_model->marker(logical));
        painter->restore();
    }

    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            QRect rect;
            QString text;
            // The hint appears only for a title that does not fit: drawCell() elides to the same
            // width, the cell less kPad on both sides. The sort marker's 12 pixels are not counted
            // here.
            if (titleAt(help->pos(), &rect, &text) &&
                QFontMetrics(listGridFont()).horizontalAdvance(text) > rect.width() - 2 * kPad) {
                QToolTip::showText(help->globalPos(), text, viewport(), rect);
            } else {
                QToolTip::hideText();
                e->ignore();
            }
            return true;
        }
        return QHeaderView::viewportEvent(e);
    }

private:
    void drawCell(QPainter* p, const QRect& r, const QString& text, const GridColumn& col, bool lower,
                  SortMarker marker) const {
        p->fillRect(r, col.titleColor.isValid() ? col.titleColor : kFixedArea);
        p->setPen(kLines);
        // Only the right and bottom edges are drawn; the cell to the left and the one above supply
        // the other two, so lines are not doubled.
        p->drawLine(r.topRight(), r.bottomRight());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        QRect textRect = r.adjusted(kPad, 0, -kPad, 0);
        if (lower && marker != SortMarker::None) {
            // The marker sits at the right end of the lower title.
            const int cx = r.right() - 7, cy = r.center().y();
            QPolygon arrow;
            if (marker == SortMarker::Down)
                arrow << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
            else
                arrow << QPoint(cx - 4, cy + 3) << QPoint(cx + 4, cy + 3) << QPoint(cx, cy - 2);
            p->setBrush(col.titleTextColor);
            p->setPen(Qt::NoPen);
            p->drawPolygon(arrow);
            textRect.setRight(textRect.right() - 12);
        }
        // Set again after the arrow, which was drawn without a pen; text drawn with Qt::NoPen
        // would not show.
        p->setPen(col.titleTextColor);
        const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignCenter, shown);
    }

    ListGridModel* m_model;
};

// ---- footer ----

class ListGridFooter : public QWidget {
public:
    ListGridFooter(ListGridModel* model, QTableView* view, QWidget* parent)
        : QWidget(parent), m_model(model), m_view(view) {
        // One pixel more than a data row, for the line along the top edge.
        setFixedHeight(kDataRow + 1);
        setFont(listGridFont());
        // The footer stores no texts or positions of its own. Whatever changes a total, a column's
        // width or the horizontal scroll position must trigger a repaint here, or the totals would
        // stand under the wrong columns.
        connect(model, &ListGridModel::footerChanged, this, qOverload<>(&QWidget::update));
        connect(model, &QAbstractItemModel::modelReset, this, qOverload<>(&QWidget::update));
        connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
        connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            // The whole total, for a column too narrow to show it.
            auto* help = static_cast<QHelpEvent*>(e);
            const QHeaderView* header = m_view->horizontalHeader();
            const int originX = viewportLeft();
            // The header expects a position in its own viewport, so the width of the row indicator
            // at the left is taken off first. Left of the data area or past the last column no
            // total is found and the hint is hidden.
            const int logical = header->logicalIndexAt(help->pos().x() - originX);
            const QString text = logical >= 0 ? m_model->footerText(logical) : QString();
            if (!text.isEmpty())
                QToolTip::showText(help->globalPos(), text, this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(listGridFont());
        p.fillRect(rect(), kFixedArea);
        const QHeaderView* header = m_view->horizontalHeader();
        const int originX = viewportLeft();
        p.setPen(kLines);
        p.drawLine(0, 0, width(), 0);
        const QRect area(originX, 1, m_view->viewport()->width(), height() - 1);
        // The footer colour covers only the width of the data area; what lies below the row
        // indicator and a vertical scroll bar keeps the fixed-area colour.
        p.fillRect(area.intersected(rect()), kFooter);
        // A column scrolled partly out at the left has a cell that starts before originX; the clip
        // keeps it off the strip below the row indicator.
        p.setClipRect(area);
        for (int v = 0; v < header->count(); ++v) {
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical))
                continue;
            // sectionViewportPosition() already includes the scroll offset, so the cells move with
            // the grid without further arithmetic.
            const QRect cell(originX + header->sectionViewportPosition(logical), 1, header->sectionSize(logical),
                             height() - 1);
            p.setPen(kLines);
            p.drawLine(cell.topRight(), cell.bottomRight());
            const GridColumn& col = m_model->columns()[logical];
            const QString text = m_model->footerText(logical);
            if (text.isEmpty())
                continue;
            p.setPen(Qt::black);
            const Qt::Alignment align = col.footerAlignment | Qt::AlignVCenter;
            // A total is worth more than its font size: a wide one is drawn smaller to fit whole.
            QFont font = listGridFont();
            const int room = cell.width() - 2 * kPad;
            // Tries 14, 13 and so on down to 9 pixels and stops at the first size that fits. A
            // total still too wide at 9 is elided, and its full text remains available as the
            // hint.
            while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text) > room)
                font.setPixelSize(font.pixelSize() - 1);
            p.setFont(font);
            p.drawText(cell.adjusted(kPad, 0, -kPad, 0), int(align),
                       QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
        }
    }

private:
    // Where the grid's data area starts, in this footer's coordinates.
    int viewportLeft() const {
        // The viewport is not an ancestor of the footer, so both origins are mapped to the common
        // window and subtracted.
        return m_view->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    }

    ListGridModel* m_model;
    QTableView* m_view;
};

// ---- the grid ----

ListGrid::ListGrid(QWidget* parent) : QWidget(parent), m_model(new ListGridModel(this)), m_view(new QTableView(this)) {
    m_header = new ListGridHeader(m_model, m_view);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setFont(listGridFont());
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setShowGrid(true);
    m_view->setGridStyle(Qt::SolidLine);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: #a0a0a0; }"));

    QHeaderView* indicator = m_view->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(kDataRow);
    indicator->setMinimumSectionSize(kDataRow);
    indicator->setFixedWidth(14);
    indicator->setStyleSheet(QStringLiteral("QHeaderView::section { background: #eeeeee; border: none; "
                                            "border-right: 1px solid #a0a0a0; border-bottom: 1px solid #a0a0a0; "
                                            "font-size: 9px; padding: 0; }"));
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    // Always two title rows high, so grids with one-level titles get the same header height; a
    // lone title is then centred in all 36 pixels.
    m_header->setFixedHeight(2 * kTitleRow);

    m_footer = new ListGridFooter(m_model, m_view, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);
    setAutoFillBackground(true);

    // The viewport is watched rather than this widget because its width also changes when a
    // vertical scroll bar comes or goes.
    m_view->viewport()->installEventFilter(this);

    connect(m_header, &QHeaderView::sectionClicked, this, &ListGrid::clickTitle);
    // The signal also fires for resizes made by code. Those from fitColumns() are stopped by
    // m_fitting, the others by asking for a pressed mouse button.
    connect(m_header, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        // A column dragged by the user keeps its new width; the others share what is left.
        if (!m_fitting && QApplication::mouseButtons() != Qt::NoButton)
            fitColumns(logical);
    });
    connect(m_view, &QTableView::clicked, this,
            [this](const QModelIndex& i) { emit cellClicked(i.row(), i.column()); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { emit rowDoubleClicked(i.row()); });
    // Must come after setModel(), which gives the view a new selection model; a connection to an
    // earlier one would never fire for this model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (m_syncing || !dataset() || !cur.isValid())
            return;
        // Moving the dataset's row can come straight back through currentRowChanged; with the flag
        // set, syncSelectionFromDataset() returns at once.
        m_syncing = true;
        dataset()->setCurrentRow(cur.row());
        m_syncing = false;
    });
    // A reset clears the view's selection, so the row is taken from the dataset again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { syncSelectionFromDataset(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { syncSelectionFromDataset(); });

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_menu)
            m_menu->exec(m_view->viewport()->mapToGlobal(pos));
    });
}

void ListGrid::setDataset(Dataset* dataset) {
    m_model->setDataset(dataset);
    // The previous dataset may live on; without this its row changes would still trigger a sync in
    // this grid. A null dataset just leaves the grid detached.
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
    // With no valid current row, as in an empty dataset, nothing stays highlighted.
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->selectionModel()->clearSelection();
        return;
    }
    // When the right row is already selected, nothing is touched, so the view does not scroll
    // needlessly.
    if (current.isValid() && current.row() == row && m_view->selectionModel()->isRowSelected(row, {}))
        return;
    m_syncing = true;
    // The current column is kept, so a row change from the dataset does not throw the keyboard
    // position back to the first column.
    const int column = current.isValid() ? current.column() : 0;
    m_view->selectionModel()->setCurrentIndex(m_model->index(row, std::max(column, 0)),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(m_model->index(row, std::max(column, 0)));
    m_syncing = false;
}

// Starts the layout afresh: widths the user had dragged are dropped in favour of those in
// `columns`. m_baseWidths gets an entry for hidden columns too, because its index must equal the
// logical column number.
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

// The base width of a hidden column is kept, so showing it again restores its share. fitColumns()
// must run after the section is hidden or shown, since it asks the header which columns count.
void ListGrid::setColumnVisible(int column, bool visible) {
    m_model->setColumnVisible(column, visible);
    m_header->setSectionHidden(column, !visible);
    fitColumns();
    m_footer->update();
}

// Installs a title handler that sorts by the clicked column's field. `before` is the marker as it
// stood at the click: for a field Price, Down leads to the order "Price", and any other marker to
// "Price DESC".
void ListGrid::sortOnTitleClick() {
    setTitleHandler([this](int column, SortMarker before) {
        if (!dataset() || !dataset()->isOpen())
            return;
        const QString field = columns()[column].field;
        dataset()->sort(before == SortMarker::Down ? field : field + QStringLiteral(" DESC"));
    });
}

void ListGrid::setCellColorHook(ListGridModel::CellColorHook hook) {
    m_model->setCellColorHook(std::move(hook));
    m_view->viewport()->update();
}

// Set on the viewport because it is the widget under the mouse, and so the one that receives the
// hint events.
void ListGrid::setHint(const QString& hint) {
    m_view->viewport()->setToolTip(hint);
    m_view->viewport()->setStatusTip(hint);
}

void ListGrid::clickTitle(int column) {
    // Read before the handler runs, because the handler chooses its order by the marker that was
    // showing. An exception from it becomes a dialog in runGuarded() instead of escaping into Qt's
    // signal delivery.
    const SortMarker before = m_model->marker(column);
    if (m_titleHandler)
        runGuarded(this, [&] { m_titleHandler(column, before); });
    m_model->advanceMarker(column);
}

bool ListGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    // The resize is only observed; passing it on lets the view lay itself out as usual.
    return QWidget::eventFilter(watched, event);
}

// Without a fixed column, visible columns share the whole width in proportion to their base
// widths. With one, it keeps its present width and the others share the rest. Base widths of 100,
// 100 and 200 in 400 pixels, the first dragged to 200: rest is 200, base is 300, and the others
// get 66 and 133.
void ListGrid::fitColumns(int fixedColumn) {
    // Widths are scaled so that the visible columns fill the grid's width.
    if (m_fitting || m_baseWidths.isEmpty())
        return;
    const int available = m_view->viewport()->width();
    if (available <= 0)
        return;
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
    // If no other column is visible, or the dragged one takes all the room, nothing is resized and
    // the base widths stay as they were.
    if (base > 0 && rest > 0) {
        int used = 0, lastVisible = -1;
        for (int c = 0; c < m_baseWidths.size(); ++c) {
            if (m_header->isSectionHidden(c) || c == fixedColumn)
                continue;
            const int w = std::max(8, int(m_baseWidths[c] * rest / base));
            m_header->resizeSection(c, w);
            used += w;
            lastVisible = c;
        }
        // Truncation makes the sum fall short: 66 + 133 is 199 of 200, so the last column becomes
        // 134. When the floor of 8 pixels pushes the sum over, the difference is negative and the
        // last column shrinks, though not below 8.
        if (lastVisible >= 0) // rounding leftovers go to the last column
            m_header->resizeSection(lastVisible, std::max(8, m_header->sectionSize(lastVisible) + rest - used));
        // Converts the pixel width to the scale of the other base widths, so later fits keep the
        // proportion the user chose. In the example 200 * 300 / 200 = 300: against the others' 100
        // and 200 that is half of the total, just as 200 is half of 400 pixels.
        if (fixedColumn >= 0) {
            // The dragged column's new share becomes its base width.
            m_baseWidths[fixedColumn] = m_header->sectionSize(fixedColumn) * base / std::max(1, rest);
        }
    }
    m_fitting = false;
}
