/*
 * Lets a left press start a drag, moves the panel with the mouse inside its parent's area, and
 * ends the drag on release.
 */
#include "app/ui/FloatingPanel.h"

#include <QMouseEvent>

FloatingPanel::FloatingPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setCursor(Qt::SizeAllCursor);
}

void FloatingPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_grab = event->position().toPoint();
    raise();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !parentWidget())
        return;
    // The event's position is relative to the panel. With the panel at (50, 40), grabbed at (10,
    // 5) and the mouse now at (30, 5), the new corner is (80, 45) - (10, 5) = (70, 40).
    const QPoint inParent = mapToParent(event->position().toPoint()) - m_grab;
    // Keep the panel over its window.
    const QRect area = parentWidget()->rect();
    // A 100-wide panel in a 400-wide parent may go from 0 to 399 - 100 + 1 = 300. The inner max
    // covers a panel larger than its parent, as clamp needs a lower bound not above the upper; it
    // then stays at the left or top edge.
    move(std::clamp(inParent.x(), area.left(), std::max(area.left(), area.right() - width() + 1)),
         std::clamp(inParent.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}
