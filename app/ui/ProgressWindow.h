#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A small frameless window centred on the screen: a bold line of text over a blue bar that counts
// the records of a long export or import. It shows at once and goes with its owner.
class ProgressWindow : public QFrame {
public:
    ProgressWindow(const QString& text, int steps);
    void setText(const QString& text);
    void setRange(int steps);
    // Moves the bar; repaints only every few hundred steps, which costs far less than the work.
    void setStep(int step);

private:
    QLabel* m_label;
    QProgressBar* m_bar;
};
