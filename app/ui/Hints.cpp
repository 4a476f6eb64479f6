#include "app/ui/Hints.h"

#include "app/ui/AppStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QWidget>

namespace {

class HintFilter : public QObject {
public:
    explicit HintFilter(QLabel* panel) : QObject(qApp), m_panel(panel) {}
    void setPanel(QLabel* panel) { m_panel = panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StatusTip) {
            // The hint panel shows it; the status bar must not cover its panels with a message.
            if (m_panel)
                m_panel->setText(static_cast<QStatusTipEvent*>(event)->tip());
            return true;
        } else if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->toolTip().isEmpty()) {
                showHint(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, {});
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QLabel> m_panel;
};

} // namespace

void showHint(const QPoint& globalPos, const QString& text, QWidget* widget, const QRect& area) {
    QToolTip::showText(globalPos, text, widget, area, AppStyle::hintMilliseconds);
}

void installHints(QLabel* statusPanel) {
    AppStyle::install();
    // One filter for the application; a later call only points it at another panel.
    static QPointer<HintFilter> filter;
    if (!filter) {
        filter = new HintFilter(statusPanel);
        qApp->installEventFilter(filter);
    }
    filter->setPanel(statusPanel);
}
