/*
 * Steps the number in a line edit from two small buttons or from the box's Up and Down keys. Both
 * routes end in step(), which reads the text afresh each time, so no value is stored here that
 * could differ from what was typed.
 */
#include "app/ui/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

UpDown::UpDown(QLineEdit* box, QWidget* parent) : QWidget(parent), m_box(box) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [arrow, direction] : {std::pair{Qt::UpArrow, +1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        // A click must not take the focus, or the user could not go on typing in the box.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setFixedSize(16, 11);
        connect(button, &QToolButton::clicked, this, [this, direction = direction] { step(direction); });
        layout->addWidget(button);
    }
    setFixedSize(16, 22);
    box->installEventFilter(this);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::step(int direction) {
    bool ok = false;
    const double current = m_box->text().trimmed().toDouble(&ok);
    // From a fraction the first step goes to the next whole number in its direction.
    int value = !ok || !std::isfinite(current) ? 0
                : direction > 0                ? int(std::floor(std::clamp(current, -1.0, 101.0))) + 1
                                               : int(std::ceil(std::clamp(current, -1.0, 101.0))) - 1;
    value = std::clamp(value, 0, 100);
    m_box->setText(QString::number(value));
}
