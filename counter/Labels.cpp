/*
 * Lays out goods labels and sends them to a label printer or into a PDF file. Both entry points
 * prepare a paged device and hand it, with its resolution, to one painting routine, so the two
 * outputs share the same layout. All codes of the batch are checked before a page is begun, so one
 * refused code stops the job with nothing printed. Results travel back as texts for the user, an
 * empty string meaning success.
 */
#include "counter/Labels.h"

#include "app/print/Barcode.h"
#include "app/print/Receipt.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

namespace {

// Draws `text` in `box`, shrinking the font (down to a floor) until it fits on one line, else elided.
void fitText(QPainter& painter, const QRectF& box, const QString& text, QFont font, Qt::Alignment align) {
    // The test comes before each shrink, so the last size can fall just under the floor: a box 20
    // px high starts at 16 with a floor of 9, and a long text ends after seven steps at about
    // 8.93, set as 8 px.
    const qreal floor = std::max<qreal>(4, box.height() * 0.45);
    qreal size = box.height() * 0.8;
    font.setPixelSize(int(size));
    while (size > floor && QFontMetricsF(font).horizontalAdvance(text) > box.width()) {
        size *= 0.92;
        font.setPixelSize(int(size));
    }
    painter.setFont(font);
    painter.drawText(box, int(align | Qt::AlignVCenter),
                     QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

QString paintLabels(QPagedPaintDevice& device, const std::vector<GoodsLabel>& labels, const CounterSettings& settings,
                    int dpi) {
    for (const GoodsLabel& label : labels) {
        const QString refused = LabelPrint::refusal(label.code);
        if (!refused.isEmpty())
            return refused;
    }
    const qreal margin = 1.5; // mm
    // Size and margins are set before the painter begins, so that the first page already has them.
    device.setPageSize(QPageSize(QSizeF(settings.labelWidthMm, settings.labelHeightMm), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
    const qreal pxPerMm = dpi / 25.4;
    // Coordinates start inside the margins, so the drawable size is the label less both of them: a
    // 40 mm wide label at 300 dpi gives (40 - 3) * 300 / 25.4, about 437 px.
    const QRectF page(0, 0, (settings.labelWidthMm - 2 * margin) * pxPerMm,
                      (settings.labelHeightMm - 2 * margin) * pxPerMm);
    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("标签打印机无法开始打印");
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    QFont bold = font;
    bold.setBold(true);
    bool first = true;
    for (const GoodsLabel& label : labels) {
        const Barcode bars = Barcode::of(label.code);
        if (!bars.error.isEmpty()) {
            painter.end();
            return bars.error;
        }
        for (int copy = 0; copy < label.copies; ++copy) {
            // begin() has already opened the first page, so a new one is asked for only from the
            // second copy on, counted across all labels; otherwise a blank label would come first.
            if (!first && !device.newPage()) {
                painter.end();
                return QStringLiteral("标签打印机无法换页");
            }
            first = false;
            // The bands are fractions of the height that do not overlap: title to 20%, bars 22 to
            // 70%, code 71 to 83%, price from 84%.
            const qreal h = page.height();
            const QString title = label.model.isEmpty() ? label.name : label.name + QLatin1Char(' ') + label.model;
            fitText(painter, QRectF(0, 0, page.width(), h * 0.2), title, font, Qt::AlignLeft);
            // The bars fill the width (with the quiet zones zint leaves), whole pixels per module.
            bars.paint(painter, QRectF(0, h * 0.22, page.width(), h * 0.48));
            fitText(painter, QRectF(0, h * 0.71, page.width(), h * 0.12), label.code, font, Qt::AlignHCenter);
            fitText(painter, QRectF(0, h * 0.84, page.width(), h * 0.16), QStringLiteral("￥") + label.price, bold,
                    Qt::AlignRight);
        }
    }
    if (!painter.end())
        return QStringLiteral("打印没有完成");
    return {};
}

} // namespace

namespace LabelPrint {

QString refusal(const QString& code) {
    if (code.trimmed().isEmpty())
        return QStringLiteral("这条记录没有商品编码，无法打印条码标签；可以先“生成编码”。");
    for (QChar c : code)
        if (c.unicode() > 0xFF || c.unicode() < 0x20)
            return QStringLiteral("编码“%1”含有条码不能表示的字符（只能用字母、数字和常用符号）。").arg(code);
    return {};
}

QString print(const std::vector<GoodsLabel>& labels, const CounterSettings& settings) {
    if (settings.labelPrinter.isEmpty())
        return QStringLiteral("还没有设置标签打印机，请在“收银设置”里选择");
    const QPrinterInfo info = QPrinterInfo::printerInfo(settings.labelPrinter);
    if (info.isNull())
        return QStringLiteral("找不到标签打印机“%1”").arg(settings.labelPrinter);
    QPrinter printer(info, QPrinter::HighResolution);
    return paintLabels(printer, labels, settings, printer.resolution());
}

QString printToPdf(const std::vector<GoodsLabel>& labels, const CounterSettings& settings, const QString& path) {
    QPdfWriter pdf(path);
    // Set before painting, because the layout is computed from this resolution.
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("Pellora"));
    return paintLabels(pdf, labels, settings, pdf.resolution());
}

} // namespace LabelPrint
