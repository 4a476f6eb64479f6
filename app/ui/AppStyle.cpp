#include "app/ui/AppStyle.h"

#include "app/ui/Palette.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace {

// Hints wake up at once instead of after the style's pause.
class ShopStyle : public QProxyStyle {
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

namespace AppStyle {

void install() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, Palette::hint);
    palette.setColor(QPalette::ToolTipText, Palette::hintText);
    QToolTip::setPalette(palette);
    if (!dynamic_cast<ShopStyle*>(QApplication::style()))
        QApplication::setStyle(new ShopStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

} // namespace AppStyle
