#include "app/Hints.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStatusTipEvent>
#include <QStyleFactory>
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
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, {}, 2000);
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QLabel> m_panel;
};

// Hints wake up at once instead of after the style's pause.
class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ToolTip_WakeUpDelay || hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

} // namespace

void installHints(QLabel* statusPanel) {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(255, 194, 134));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    if (!dynamic_cast<HintStyle*>(QApplication::style()))
        QApplication::setStyle(new HintStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // One filter for the application; a later call only points it at another panel.
    static QPointer<HintFilter> filter;
    if (!filter) {
        filter = new HintFilter(statusPanel);
        qApp->installEventFilter(filter);
    }
    filter->setPanel(statusPanel);
}
