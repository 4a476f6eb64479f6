#pragma once

#include <QWidget>

class QLineEdit;

// Up and down arrows beside a number box: a click, or the Up or Down key in the box, steps its value
// by 1 as a whole number between 0 and 100 and replaces the box's text with it.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* box, QWidget* parent);

    void stepUp() { step(+1); }
    void stepDown() { step(-1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int direction);

    QLineEdit* m_box;
};
