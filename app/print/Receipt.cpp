/*
 * Turns a receipt into a list of slip rows, then paints them on the receipt printer or into a PDF,
 * and keeps the counter's settings as texts under "counter/" keys. Receipt text, painting and both
 * outputs take their rows from layoutRows, so they agree on wording and order. Printer and PDF
 * meet in paintOnto, which runs paintSlip once without a painter to learn the height, sizes the
 * page to it, and runs it again to draw. Printing functions answer a message for the user, empty
 * when nothing went wrong.
 */
#include "app/print/Receipt.h"

#include "app/print/Barcode.h"

#include "app/core/Settings.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTextLayout>

namespace {

// The fallback stands in only when raw() holds no value; an empty text it does hold is kept.
QString setting(const Settings& s, const char* name, const QString& fallback = {}) {
    return s.raw(QStringLiteral("counter/") + QLatin1String(name)).value_or(fallback);
}

// A value that is missing, not a whole number or out of range gives the fallback, not the nearest
// bound: for labelWidth (20 to 120, fallback 40) "120" stays 120 but "130" gives 40.
int settingNumber(const Settings& s, const char* name, int fallback, int low, int high) {
    bool ok = false;
    const int v = setting(s, name).toInt(&ok);
    return ok && v >= low && v <= high ? v : fallback;
}

using Row = SlipRow;

// Amounts arrive as finished texts, so nothing is parsed here: only an empty text and exactly "0"
// count as none.
bool some(const QString& figure) { return !figure.isEmpty() && figure != QStringLiteral("0"); }

// Row's fields are filled by position: text, centred, bold, barcode, rule. Fields left out stay
// false.
std::vector<Row> layoutRows(const Receipt& r, const CounterSettings& s) {
    std::vector<Row> rows;
    if (!s.shopName.isEmpty())
        rows.push_back({s.shopName, true, true});
    if (!s.address.isEmpty())
        rows.push_back({s.address, true});
    if (!s.phone.isEmpty())
        rows.push_back({QStringLiteral("电话：") + s.phone, true});
    rows.push_back({r.reprinted ? QStringLiteral("销售小票（补打）") : QStringLiteral("销售小票"), true, true});
    if (!r.ticketNumber.isEmpty()) {
        rows.push_back({QStringLiteral("小票号：") + r.ticketNumber});
        // The ticket number goes in twice, above as readable text and here as the text to encode
        // in bars.
        rows.push_back({r.ticketNumber, true, false, true});
    }
    rows.push_back({QStringLiteral("时间：") + r.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    if (!r.customerNumber.isEmpty())
        rows.push_back({QStringLiteral("单号：") + r.customerNumber});
    rows.push_back(SlipRow::dashes());
    for (const Receipt::Line& line : r.lines) {
        const QString item = line.model.isEmpty() ? line.name : line.name + QLatin1Char(' ') + line.model;
        rows.push_back({line.isReturn ? QStringLiteral("【退货】") + item : item});
        // Passing all three texts to one arg() call fills the places in a single pass, so a %
        // inside one of them is not taken for another place.
        rows.push_back({QStringLiteral("  %1 × %2 = %3").arg(line.quantity, line.price, line.amount)});
        if (!line.listPrice.isEmpty())
            rows.push_back({QStringLiteral("  原价 %1").arg(line.listPrice)});
    }
    rows.push_back(SlipRow::dashes());
    // The goods' sum is printed only beside a discount or a return; otherwise the total stands
    // alone.
    if (some(r.discount) || some(r.returned))
        rows.push_back({QStringLiteral("商品金额：") + r.goods});
    if (some(r.discount)) {
        rows.push_back({QStringLiteral("优惠：") + r.discount});
        if (some(r.roundOff))
            rows.push_back({QStringLiteral("  其中抹零：") + r.roundOff});
    }
    if (some(r.returned)) {
        rows.push_back({QStringLiteral("退货金额：") + r.returned});
        if (some(r.cancelled))
            rows.push_back({QStringLiteral("  冲抵原欠款：") + r.cancelled});
    }
    // The refund method, not the sign of the total, decides the branch. A refund prints one row in
    // place of total, debt, tenders and change, and drops the minus because the wording already
    // says it: "-35" prints as 35.
    if (!r.refundMethod.isEmpty()) {
        rows.push_back({QStringLiteral("退款（%1）：%2")
                            .arg(r.refundMethod, r.total.startsWith(QLatin1Char('-')) ? r.total.mid(1) : r.total),
                        false, true});
    } else {
        rows.push_back({QStringLiteral("合计：") + r.total, false, true});
        if (some(r.owed))
            rows.push_back({QStringLiteral("欠款：") + r.owed});
        for (const auto& [method, amount] : r.tenders)
            rows.push_back({QStringLiteral("%1：%2").arg(method, amount)});
        // Without a list of tenders the one paid figure stands in for them.
        if (r.tenders.empty())
            rows.push_back({QStringLiteral("实收：") + r.paid});
        rows.push_back({QStringLiteral("找零：") + r.change});
    }
    if (!r.user.isEmpty())
        rows.push_back({QStringLiteral("收银员：") + r.user});
    if (!r.member.isEmpty()) {
        rows.push_back(SlipRow::dashes());
        rows.push_back({QStringLiteral("会员：") + r.member});
        rows.push_back({QStringLiteral("本单积分：") + r.pointsEarned});
        rows.push_back({QStringLiteral("储值余额：%1  积分：%2").arg(r.memberBalance, r.memberPoints)});
    }
    if (!s.closingLine.isEmpty())
        rows.push_back({s.closingLine, true});
    return rows;
}

// Lays a row out in lines no wider than `width`, breaking anywhere a CJK text allows.
int layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // Lines can only be created between beginLayout and endLayout; an invalid line means the text
    // is used up.
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width comes before the height is read, since setting it is what fills the line with
        // text.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // Rounded up, so that the next row cannot start inside the last line of this one.
    return int(std::ceil(y));
}

} // namespace

CounterSettings CounterSettings::load(const Settings& settings) {
    CounterSettings s;
    s.receiptPrinter = setting(settings, "receiptPrinter");
    // Only the exact text "80" selects the wide paper; anything else, a missing key included,
    // means 58.
    s.paperWidthMm = setting(settings, "paperWidth") == QStringLiteral("80") ? 80 : 58;
    s.shopName = setting(settings, "shopName");
    s.address = setting(settings, "address");
    s.phone = setting(settings, "phone");
    s.closingLine = setting(settings, "closingLine", QStringLiteral("谢谢惠顾，欢迎再来！"));
    s.cashDrawer = setting(settings, "cashDrawer") == QStringLiteral("yes");
    s.labelPrinter = setting(settings, "labelPrinter");
    s.labelWidthMm = settingNumber(settings, "labelWidth", 40, 20, 120);
    s.labelHeightMm = settingNumber(settings, "labelHeight", 30, 15, 120);
    s.codePrefix = setting(settings, "codePrefix");
    return s;
}

// Key names and the yes/no texts must match those in load(), or a setting falls back to its
// default at the next start.
void CounterSettings::save(Settings& settings) const {
    auto put = [&settings](const char* name, const QString& value) {
        settings.write(QStringLiteral("counter/") + QLatin1String(name), value);
    };
    put("receiptPrinter", receiptPrinter);
    put("paperWidth", QString::number(paperWidthMm));
    put("shopName", shopName);
    put("address", address);
    put("phone", phone);
    put("closingLine", closingLine);
    put("cashDrawer", cashDrawer ? QStringLiteral("yes") : QStringLiteral("no"));
    put("labelPrinter", labelPrinter);
    put("labelWidth", QString::number(labelWidthMm));
    put("labelHeight", QString::number(labelHeightMm));
    put("codePrefix", codePrefix);
}

namespace ReceiptPrint {

// Dashed rules come out as empty texts, and the barcode row as the ticket number once more.
std::vector<QString> rows(const Receipt& receipt, const CounterSettings& settings) {
    std::vector<QString> out;
    for (const Row& row : layoutRows(receipt, settings))
        out.push_back(row.text);
    return out;
}

int paint(QPainter* painter, const Receipt& receipt, const CounterSettings& settings, int widthPx, int dpi) {
    return paintSlip(painter, layoutRows(receipt, settings), widthPx, dpi);
}

// Measuring and drawing share this one loop, so each row must add the same height to y with or
// without a painter; otherwise the page cut to the measured height would not fit the drawing.
int paintSlip(QPainter* painter, const std::vector<SlipRow>& rows, int widthPx, int dpi) {
    QFont font(QStringLiteral("WenQuanYi Zen Hei"));
    // Sized in pixels from dpi, because the measuring pass has no device to take a resolution
    // from. At 300 dpi this gives 300 * 9 / 72 = 37 pixels; the floor of 8 holds at low
    // resolutions.
    font.setPixelSize(std::max(8, dpi * 9 / 72)); // 9 points
    QFont bold = font;
    bold.setBold(true);
    int y = 0;
    for (const Row& row : rows) {
        if (row.barcode) {
            // 9 mm of bars with a little room above and below, at most the width of the paper.
            const int height = dpi * 9 / 25;
            const int gap = dpi / 25;
            const Barcode bars = Barcode::of(row.text);
            // A text that cannot be encoded draws nothing but still takes its space below. At 300
            // dpi that is 108 for the bars and 12 on either side, 132 in all.
            if (painter && bars.error.isEmpty())
                bars.paint(*painter, QRectF(0, y + gap, widthPx, height));
            y += height + 2 * gap;
            continue;
        }
        if (row.rule) {
            // A rule is as high as a line of text, with the stroke through its middle.
            const int height = QFontMetrics(font, painter ? painter->device() : nullptr).height();
            if (painter) {
                QPen dashed(Qt::black, std::max(1, dpi / 150), Qt::DashLine);
                painter->setPen(dashed);
                painter->drawLine(QPointF(0, y + height / 2.0), QPointF(widthPx, y + height / 2.0));
            }
            y += height;
            continue;
        }
        QTextLayout layout(row.text, row.bold ? bold : font, painter ? painter->device() : nullptr);
        const int height = layOut(layout, widthPx);
        if (painter) {
            qreal x = 0;
            // Only a row that fits on one line is centred; a wrapped one starts at the left edge.
            if (row.centred && layout.lineCount() == 1)
                x = std::max<qreal>(0, (widthPx - layout.lineAt(0).naturalTextWidth()) / 2);
            layout.draw(painter, QPointF(x, y));
        }
        y += height;
    }
    return y;
}

namespace {

// Paints onto a device whose page is the paper's width and the slip's height.
QString paintOnto(QPagedPaintDevice& device, int resolution, const std::vector<SlipRow>& rows,
                  const CounterSettings& settings) {
    const qreal marginMm = 2;
    // The printable width between the margins, rounded down: 58 mm paper at 300 dpi gives 54 /
    // 25.4 * 300 = 637 pixels.
    const int widthPx = int((settings.paperWidthMm - 2 * marginMm) / 25.4 * resolution);
    const int heightPx = paintSlip(nullptr, rows, widthPx, resolution);
    // Back to millimetres, plus both margins and 10 mm to spare: 1200 pixels at 300 dpi are 101.6
    // mm, so the page is 115.6 mm long.
    const qreal heightMm = heightPx * 25.4 / resolution + 2 * marginMm + 10;
    // Size and margins have to be set before begin(), which starts the first page with them.
    device.setPageSize(QPageSize(QSizeF(settings.paperWidthMm, heightMm), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("打印机无法开始打印");
    paintSlip(&painter, rows, widthPx, resolution);
    if (!painter.end())
        return QStringLiteral("打印没有完成");
    return {};
}

} // namespace

QString print(const Receipt& receipt, const CounterSettings& settings) {
    // The receipt goes first, and the drawer is tried only if that succeeded. A message set
    // further down therefore concerns the drawer alone.
    QString failure = printSlip(layoutRows(receipt, settings), settings);
    // printSlip also answers empty when no printer is set, so the name is tested again here.
    if (failure.isEmpty() && !settings.receiptPrinter.isEmpty() && settings.cashDrawer) {
        // The drawer's kick (ESC p 0 25 250) sent raw to the printer's queue; the printer's name is an
        // argument, never a command.
        QProcess lp;
        lp.start(QStringLiteral("lp"),
                 {QStringLiteral("-d"), settings.receiptPrinter, QStringLiteral("-o"), QStringLiteral("raw")});
        if (lp.waitForStarted(3000)) {
            // The length is given because the third byte is zero; without it the array would end
            // after two bytes.
            lp.write(QByteArray("\x1b\x70\x00\x19\xfa", 5));
            // Closing the input tells lp that the data is complete; until then it would go on
            // waiting for more.
            lp.closeWriteChannel();
            lp.waitForFinished(5000);
        }
        if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0)
            failure = QStringLiteral("钱箱没有打开（lp 命令失败）");
    }
    return failure;
}

QString printToPdf(const Receipt& receipt, const CounterSettings& settings, const QString& path) {
    return slipToPdf(layoutRows(receipt, settings), settings, path);
}

QString printSlip(const std::vector<SlipRow>& rows, const CounterSettings& settings) {
    // Having no printer set is a valid choice and counts as success.
    if (settings.receiptPrinter.isEmpty())
        return {};
    const QPrinterInfo info = QPrinterInfo::printerInfo(settings.receiptPrinter);
    if (info.isNull())
        return QStringLiteral("找不到小票打印机“%1”").arg(settings.receiptPrinter);
    QPrinter printer(info, QPrinter::HighResolution);
    // Keeps the painter's origin at the margins' corner, which the width computed in paintOnto
    // relies on.
    printer.setFullPage(false);
    QString failure = paintOnto(printer, printer.resolution(), rows, settings);
    // Painting can end without complaint while the printer reports an error, so its state is asked
    // as well.
    if (failure.isEmpty() && printer.printerState() == QPrinter::Error)
        failure = QStringLiteral("打印机“%1”出错").arg(settings.receiptPrinter);
    return failure;
}

QString slipToPdf(const std::vector<SlipRow>& rows, const CounterSettings& settings, const QString& path) {
    QPdfWriter pdf(path);
    // Fixed before paintOnto, because every pixel measure of the slip is derived from the
    // resolution.
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("Pellora"));
    return paintOnto(pdf, pdf.resolution(), rows, settings);
}

} // namespace ReceiptPrint
