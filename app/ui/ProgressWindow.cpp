#include "app/ui/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

ProgressWindow::ProgressWindow(const QString& text, int steps) : QFrame(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName(QStringLiteral("ProgressWindow"));
    setFixedSize(300, 100);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    auto* panel = new QFrame(this);
    panel->setGeometry(1, 1, 298, 98);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_label = new QLabel(text, panel);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setGeometry(25, 25, 260, 18);
    m_bar = new QProgressBar(panel);
    m_bar->setGeometry(20, 50, 260, 13);
    m_bar->setRange(0, steps);
    m_bar->setTextVisible(false);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: blue; }"));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::setText(const QString& text) {
    m_label->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::setRange(int steps) {
    m_bar->setRange(0, steps);
    m_bar->setValue(0);
}

void ProgressWindow::setStep(int step) {
    if (step % 512 == 0 || step == m_bar->maximum()) {
        m_bar->setValue(step);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}
