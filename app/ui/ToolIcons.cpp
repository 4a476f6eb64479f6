/*
 * Draws a tool bar picture in code, at two sizes, from one character and one base colour.
 */
#include "app/ui/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon toolIcon(const QString& glyph, const QColor& colour) {
    QIcon icon;
    // The 64-pixel picture serves screens with a doubled pixel ratio, where the small one would be
    // blurred by enlarging.
    for (int size : {32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Measures are written for 32 pixels and scaled: at size 64, s is 2 and the 19-pixel
        // character becomes 38.
        const qreal s = size / 32.0;
        QLinearGradient fill(0, 0, 0, size);
        fill.setColorAt(0, colour.lighter(135));
        fill.setColorAt(1, colour.darker(115));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(1.5 * s, 1.5 * s, 29 * s, 29 * s), 6 * s, 6 * s);
        p.fillPath(tile, fill);
        p.setPen(QPen(colour.darker(150), 1 * s));
        p.drawPath(tile);
        QFont font;
        font.setFamilies(
            {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimHei")});
        font.setPixelSize(int(19 * s));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, glyph);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
