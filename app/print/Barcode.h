#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// A code's Code 128 bars as zint lays them out, in its own units (one module = 1).
struct Barcode {
    float width = 0, height = 0;
    std::vector<QRectF> rects;
    QString error; // why the code has no bars (empty when it has)

    static Barcode of(const QString& code);
    // Paints the bars into `box`, whole pixels per module where the box allows, centred.
    void paint(QPainter& painter, const QRectF& box) const;
};
