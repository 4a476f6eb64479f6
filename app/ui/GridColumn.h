#pragma once

#include "app/ui/Palette.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

enum class SortMarker { None, Down, Up };
enum class Footer { None, Text, Sum };

// One column of a list grid, declared by the list that uses it.
struct GridColumn {
    QString field;
    QString title; // "upper|lower", or one level without "|"
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    Footer footer = Footer::None;
    QString footerText; // for Footer::Text
    Qt::Alignment footerAlignment = Qt::AlignRight;
    QColor titleColor = Palette::titleDefault;
    QColor titleTextColor = Palette::titleText;
    bool visible = true;

    QString upperTitle() const {
        return title.contains(QLatin1Char('|')) ? title.section(QLatin1Char('|'), 0, 0) : QString();
    }
    QString lowerTitle() const { return title.section(QLatin1Char('|'), -1); }
};

// Sizes shared by the grid's parts.
namespace GridLook {
constexpr int titleRow = 18; // height of one title level
constexpr int dataRow = 20;
constexpr int pad = 3; // text inset within a cell
// The font of the grids: 14-pixel 宋体, or a CJK font that fontconfig offers in its place.
QFont font();
} // namespace GridLook

// A column of a computed list: its field, its title, width, alignment and footer, nothing else.
inline GridColumn plainColumn(const char* field, const char* title, int width, Qt::Alignment alignment,
                              Footer footer = Footer::None) {
    GridColumn c;
    c.field = QLatin1String(field);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.alignment = alignment;
    c.footer = footer;
    return c;
}
