/*
 * Paints column titles in one or two levels and finds the title under a point for the hints. A
 * title with "|" has an upper part, which group stretches over neighbouring visible columns with
 * the same one; painting and titleAt both use that span, so a hint refers to the cell on screen.
 * Titles, colours and markers are read from the model on each paint.
 */
#include "app/ui/ListGridHeader.h"

#include "app/ui/Hints.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ListGridHeader::ListGridHeader(ListGridModel* model, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_model(model) {
    // Without this the header emits no sectionClicked, and title clicks would not reach the grid.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSectionsMovable(false);
    setFont(GridLook::font());
    // Matches the 8 pixels that fitColumns takes as its lowest width; a larger minimum here would
    // override it.
    setMinimumSectionSize(8);
    // The header draws on its viewport, so that is the widget to repaint.
    connect(model, &ListGridModel::markersChanged, viewport(), qOverload<>(&QWidget::update));
}

QSize ListGridHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(levels() * GridLook::titleRow);
    return s;
}

// Walks outwards in visual order and returns logical indexes. For upper titles A, A, B, A, column
// 1 gives {0, 1} and column 3 gives {3, 3}. Hidden columns are stepped over, so hiding B joins all
// four into {0, 3}.
std::pair<int, int> ListGridHeader::group(int logical) const {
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

// One title with "|" is enough for two levels, even if its column is hidden.
int ListGridHeader::levels() const {
    for (const GridColumn& c : m_model->columns())
        if (c.title.contains(QLatin1Char('|')))
            return 2;
    return 1;
}

// Returns false right of the last column and leaves both outputs untouched; otherwise it writes
// both, so neither pointer may be null.
bool ListGridHeader::titleAt(const QPoint& pos, QRect* rect, QString* text) const {
    const int logical = logicalIndexAt(pos);
    if (logical < 0)
        return false;
    const GridColumn& col = m_model->columns()[logical];
    const int x = sectionViewportPosition(logical);
    if (levels() == 2 && !col.upperTitle().isNull() && pos.y() < GridLook::titleRow) {
        const auto [first, last] = group(logical);
        const int left = sectionViewportPosition(first);
        *rect = QRect(left, 0, sectionViewportPosition(last) + sectionSize(last) - left, GridLook::titleRow);
        *text = col.upperTitle();
    } else {
        // A column without an upper title has one cell over the full height, even in a two-level
        // header.
        const int top = (levels() == 2 && !col.upperTitle().isNull()) ? GridLook::titleRow : 0;
        *rect = QRect(x, top, sectionSize(logical), height() - top);
        *text = col.lowerTitle();
    }
    return true;
}

void ListGridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    const GridColumn& col = m_model->columns()[logical];
    painter->save();
    painter->setFont(GridLook::font());
    const bool twoLevels = levels() == 2 && !col.upperTitle().isNull();
    if (twoLevels) {
        // Each column of a group paints the whole merged cell, in its own colours, so the cell is
        // complete even when a single section is repainted. A group starting at 100 whose last
        // column lies at 200 and is 60 wide gets 160 pixels.
        const auto [first, last] = group(logical);
        const int left = sectionViewportPosition(first);
        const QRect upper(left, rect.top(), sectionViewportPosition(last) + sectionSize(last) - left,
                          GridLook::titleRow);
        drawCell(painter, upper, col.upperTitle(), col, false, SortMarker::None);
    }
    const int top = twoLevels ? rect.top() + GridLook::titleRow : rect.top();
    // QRect's bottom is top + height - 1, hence the + 1 to reach the full height.
    drawCell(painter, QRect(rect.left(), top, rect.width(), rect.bottom() - top + 1), col.lowerTitle(), col, true,
             m_model->marker(logical));
    painter->restore();
}

bool ListGridHeader::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QRect rect;
        QString text;
        // titleAt has to come first: the rectangle and text are filled in when it succeeds.
        if (titleAt(help->pos(), &rect, &text) &&
            QFontMetrics(GridLook::font()).horizontalAdvance(text) > rect.width() - 2 * GridLook::pad) {
            showHint(help->globalPos(), text, viewport(), rect);
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    return QHeaderView::viewportEvent(e);
}

void ListGridHeader::drawCell(QPainter* p, const QRect& r, const QString& text, const GridColumn& col, bool lower,
                              SortMarker marker) const {
    p->fillRect(r, col.titleColor.isValid() ? col.titleColor : Palette::gridFixedArea);
    p->setPen(Palette::gridLines);
    // Lines go on the right and bottom edges only, so neighbouring cells do not double them.
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    QRect textRect = r.adjusted(GridLook::pad, 0, -GridLook::pad, 0);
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
        // The arrow covers 11 to 3 pixels from the right edge; giving up 12 keeps the title from
        // running under it.
        textRect.setRight(textRect.right() - 12);
    }
    p->setPen(col.titleTextColor);
    const QString shown = p->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    p->drawText(textRect, Qt::AlignCenter, shown);
}
