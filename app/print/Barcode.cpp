#include "app/print/Barcode.h"

#include <QPainter>

#include <zint.h>

#include <cmath>
#include <memory>

Barcode Barcode::of(const QString& code) {
    Barcode bars;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) {
        bars.error = QStringLiteral("条码库无法使用");
        return bars;
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->show_hrt = 0; // the figures are painted by whoever prints the bars
    symbol->height = 30;
    const QByteArray data = code.toLatin1();
    const int result =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    if (result >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        bars.error = QStringLiteral("编码“%1”无法生成条码（%2）").arg(code, QString::fromLatin1(symbol->errtxt));
        return bars;
    }
    bars.width = symbol->vector->width;
    bars.height = symbol->vector->height;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        bars.rects.emplace_back(r->x, r->y, r->width, r->height);
    return bars;
}

void Barcode::paint(QPainter& painter, const QRectF& box) const {
    if (width <= 0 || height <= 0)
        return;
    const qreal module = std::max<qreal>(1, std::floor(box.width() / width));
    const qreal x0 = box.left() + std::max<qreal>(0, (box.width() - width * module) / 2);
    const qreal scaleY = box.height() / height;
    for (const QRectF& r : rects)
        painter.fillRect(
            QRectF(x0 + r.x() * module, box.top() + r.y() * scaleY, r.width() * module, r.height() * scaleY),
            Qt::black);
}
