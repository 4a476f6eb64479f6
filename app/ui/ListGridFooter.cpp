/*
 * Paints one row of texts and totals below the grid, taking column positions from the view's
 * header and texts from the model. It holds no copy of either: a change of totals, widths or
 * horizontal scroll just triggers a repaint that reads them afresh. Painting and hint lookup both
 * rely on viewportLeft to turn header positions into footer positions.
 */
#include "app/ui/ListGridFooter.h"

#include "app/ui/Hints.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>

ListGridFooter::ListGridFooter(ListGridModel* model, QTableView* view, QWidget* parent)
    : QWidget(parent), m_model(model), m_view(view) {
    // The extra pixel is the separating line drawn at y = 0; the cells start at y = 1.
    setFixedHeight(GridLook::dataRow + 1);
    setFont(GridLook::font());
    connect(model, &ListGridModel::footerChanged, this, qOverload<>(&QWidget::update));
    connect(model, &QAbstractItemModel::modelReset, this, qOverload<>(&QWidget::update));
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

bool ListGridFooter::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The whole total, for a column too narrow to show it.
        auto* help = static_cast<QHelpEvent*>(e);
        const QHeaderView* header = m_view->horizontalHeader();
        const int originX = viewportLeft();
        // The header counts from the viewport's left edge and allows for the scroll itself. Beside
        // the columns it answers -1, which hides the hint.
        const int logical = header->logicalIndexAt(help->pos().x() - originX);
        const QString text = logical >= 0 ? m_model->footerText(logical) : QString();
        if (!text.isEmpty())
            showHint(help->globalPos(), text, this, {});
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void ListGridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(GridLook::font());
    p.fillRect(rect(), Palette::gridFixedArea);
    const QHeaderView* header = m_view->horizontalHeader();
    const int originX = viewportLeft();
    p.setPen(Palette::gridLines);
    p.drawLine(0, 0, width(), 0);
    const QRect area(originX, 1, m_view->viewport()->width(), height() - 1);
    p.fillRect(area.intersected(rect()), Palette::hint);
    // Keeps a column that is partly scrolled out on the left from being painted over the area
    // below the indicator column.
    p.setClipRect(area);
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (header->isSectionHidden(logical))
            continue;
        const QRect cell(originX + header->sectionViewportPosition(logical), 1, header->sectionSize(logical),
                         height() - 1);
        p.setPen(Palette::gridLines);
        p.drawLine(cell.topRight(), cell.bottomRight());
        const GridColumn& col = m_model->columns()[logical];
        const QString text = m_model->footerText(logical);
        if (text.isEmpty())
            continue;
        p.setPen(Palette::gridText);
        const Qt::Alignment align = col.footerAlignment | Qt::AlignVCenter;
        // A total is worth more than its font size: a wide one is drawn smaller to fit whole.
        QFont font = GridLook::font();
        // With a room of 80, a text 78 wide is kept at its size, while one 79 wide goes down a
        // pixel size and is measured again.
        const int room = cell.width() - 2 * GridLook::pad;
        // (Two pixels to spare: the text's ink may reach past its advance, and eliding measures that.)
        while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(text) + 2 > room)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        // Measured once more because the loop also stops at 9 pixels, where the text may still be
        // too wide and is cut with an ellipsis.
        const bool fits = QFontMetrics(font).horizontalAdvance(text) + 2 <= room;
        p.drawText(cell.adjusted(GridLook::pad, 0, -GridLook::pad, 0), int(align),
                   fits ? text : QFontMetrics(font).elidedText(text, Qt::ElideRight, room));
    }
}

int ListGridFooter::viewportLeft() const {
    // The two widgets are not parent and child, so both are mapped to their common window. A
    // viewport at x 114 and a footer at x 100 give 14, the width of the indicator column.
    return m_view->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
}
