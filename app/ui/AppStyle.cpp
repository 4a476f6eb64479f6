/*
 * Sets the application-wide style, palette and style sheet, and remembers which skin is on.
 * loadSkin reads a skin's named colours through skinColours, puts them into the shared sheet in
 * place of the "@name" marks, and builds a matching palette from the same colours. Each change of
 * skin ends by setting the hint colours again, then recording the index.
 */
#include "app/ui/AppStyle.h"

#include "app/ui/Palette.h"

#include <QApplication>
#include <QFile>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QToolTip>

// Resources of a static library are registered by hand (outside any namespace).
static void registerSkinResources() { Q_INIT_RESOURCE(skins); }

namespace {

// Hints wake up at once instead of after the style's pause.
class ShopStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Answers the two hint delays itself and leaves every other question to the wrapped style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_ToolTip_WakeUpDelay || hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// The loaded skin's index, with -1 for the built-in one; written only once a change has been
// carried out.
int g_skin = -1;

// Registers the resources before each read, so no caller has to do it first; repeating it is
// harmless. A file that cannot be opened reads as an empty text.
QString resourceText(const QString& path) {
    registerSkinResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void applyHintColours() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, Palette::hint);
    palette.setColor(QPalette::ToolTipText, Palette::hintText);
    QToolTip::setPalette(palette);
}

} // namespace

namespace AppStyle {

void install() {
    applyHintColours();
    if (!dynamic_cast<ShopStyle*>(QApplication::style()))
        QApplication::setStyle(new ShopStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

// Only reads, so a skin's colours can be looked up without switching to it. If a name occurs
// twice, the later line wins.
QMap<QString, QColor> skinColours(int index) {
    QMap<QString, QColor> colours;
    if (index < 0 || index >= skinCount)
        return colours;
    // "name = #rrggbb" lines; "#" at the start of a line begins a comment.
    for (const QString& line : resourceText(QStringLiteral(":/skins/skin%1.colors").arg(index)).split('\n')) {
        const QString text = line.trimmed();
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        if (text.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        // For "window = #f0f0f0" the sign is at 7: the 7 characters before it trim to "window",
        // the rest to "#f0f0f0".
        colours.insert(text.left(eq).trimmed(), QColor(text.mid(eq + 1).trimmed()));
    }
    return colours;
}

// An index outside the store and an unreadable colour file both give an empty map, and the return
// comes before anything is changed.
bool loadSkin(int index) {
    const QMap<QString, QColor> c = skinColours(index);
    if (c.isEmpty())
        return false;
    QString sheet = resourceText(QStringLiteral(":/skins/skin.qss"));
    // Longer names first, so that "@panelText" is not taken for "@panel" followed by "Text".
    QStringList names = c.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names)
        sheet.replace(QLatin1Char('@') + name, c.value(name).name());

    // This constructor derives the remaining roles, such as the bevel shades, from the button and
    // window colours; the calls below replace those the skin names itself.
    QPalette palette(c.value(QStringLiteral("buttonTop")), c.value(QStringLiteral("window")));
    palette.setColor(QPalette::WindowText, c.value(QStringLiteral("windowText")));
    palette.setColor(QPalette::Base, c.value(QStringLiteral("edit")));
    palette.setColor(QPalette::AlternateBase, c.value(QStringLiteral("editDisabled")));
    palette.setColor(QPalette::Text, c.value(QStringLiteral("editText")));
    palette.setColor(QPalette::ButtonText, c.value(QStringLiteral("buttonText")));
    palette.setColor(QPalette::Highlight, c.value(QStringLiteral("accent")));
    palette.setColor(QPalette::HighlightedText, c.value(QStringLiteral("accentText")));
    palette.setColor(QPalette::PlaceholderText, c.value(QStringLiteral("disabledEditText")));
    palette.setColor(QPalette::Link, c.value(QStringLiteral("link")));
    palette.setColor(QPalette::LinkVisited, c.value(QStringLiteral("link")));
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, c.value(QStringLiteral("disabledText")));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, c.value(QStringLiteral("disabledText")));
    palette.setColor(QPalette::Disabled, QPalette::Text, c.value(QStringLiteral("disabledEditText")));
    QApplication::setPalette(palette);
    qApp->setStyleSheet(sheet);
    applyHintColours();
    g_skin = index;
    return true;
}

// Takes the sheet off first, then goes back to the style's own palette and the fixed hint colours.
void useBuiltInSkin() {
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
    applyHintColours();
    g_skin = -1;
}

int currentSkin() { return g_skin; }

} // namespace AppStyle
