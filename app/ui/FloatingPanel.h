#pragma once

#include <QFrame>

// A panel that floats over its window and can be dragged anywhere over it by its background with
// the left mouse button; it stays where it is released.
class FloatingPanel : public QFrame {
    Q_OBJECT
public:
    explicit FloatingPanel(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_grab; // where the panel was taken, in its own coordinates
    bool m_dragging = false;
};
