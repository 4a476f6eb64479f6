#include "maintenance/ListPrint.h"

#include "app/core/Clock.h"
#include "app/ui/ListGrid.h"
#include "store/Dataset.h"
#include "store/Texts.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

QString replaced(QString text, const Replacements& replacements) {
    for (const auto& [placeholder, value] : replacements)
        text.replace(placeholder, value);
    return text;
}

QFont font(const QString& family, int points, bool bold = false) {
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace

QString operatorLine(const QString& userName) {
    return QStringLiteral("制表人：") + userName + QStringLiteral("    日期：") + Texts::date(currentClock().today());
}

void printList(QPrinter& printer, ListGrid* grid, const PrintLayout& layout, const Replacements& replacements) {
    printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter p(&printer);
    if (!p.isActive())
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double width = page.width();
    const Dataset* ds = grid->dataset();
    const QVector<GridColumn>& columns = grid->columns();
    QVector<int> shown;
    double baseWidth = 0;
    int levels = 1;
    for (int c = 0; c < columns.size(); ++c)
        if (grid->isColumnVisible(c)) {
            shown << c;
            baseWidth += columns[c].width;
            levels = std::max(levels, int(columns[c].title.split(QLatin1Char('|')).size()));
        }
    const double scale = baseWidth > 0 ? width / baseWidth : 1; // the grid fills the page width
    const QFont cellFont = font(QStringLiteral("Arial"), 9);
    p.setFont(cellFont);
    const double rowHeight = p.fontMetrics().height() * 1.4;
    int pageNumber = 1;
    double y = 0;

    auto header = [&] {
        p.setFont(font(QStringLiteral("MS Sans Serif"), 8));
        const double h = p.fontMetrics().height() * 1.3;
        p.drawText(QRectF(0, 0, width, h), Qt::AlignCenter, QStringLiteral("Page. %1").arg(pageNumber));
        p.drawLine(QPointF(0, h), QPointF(width, h));
        p.drawLine(QPointF(0, h + 3), QPointF(width, h + 3));
        y = h + 8;
        p.setFont(cellFont);
    };
    auto room = [&](double needed) {
        if (y + needed <= page.height())
            return;
        printer.newPage();
        ++pageNumber;
        header();
    };
    auto line = [&](const QString& text, const QFont& f, Qt::Alignment align) {
        p.setFont(f);
        const double h = p.fontMetrics().height() * 1.3;
        room(h);
        p.drawText(QRectF(0, y, width, h), int(align | Qt::AlignVCenter), text);
        y += h;
        p.setFont(cellFont);
    };
    auto cells = [&](const std::function<QString(int column)>& textOf, const std::function<Qt::Alignment(int)>& align,
                     bool titles) {
        // A row grows to fit its wrapped texts.
        double h = rowHeight;
        for (int c : shown) {
            const double w = columns[c].width * scale;
            const QRectF need =
                p.fontMetrics().boundingRect(QRectF(0, 0, w - 4, 1e6).toRect(), int(Qt::TextWordWrap), textOf(c));
            h = std::max(h, need.height() + 4);
        }
        room(h);
        double x = 0;
        for (int c : shown) {
            const double w = columns[c].width * scale;
            const QRectF r(x, y, w, h);
            if (titles)
                p.fillRect(r, columns[c].titleColor);
            p.setPen(titles ? columns[c].titleTextColor : Qt::black);
            p.drawText(r.adjusted(2, 0, -2, 0), int(align(c) | Qt::AlignVCenter | Qt::TextWordWrap), textOf(c));
            p.setPen(Qt::gray);
            p.drawRect(r);
            x += w;
        }
        p.setPen(Qt::black);
        y += h;
    };

    header();
    line(layout.title, font(QStringLiteral("Arial"), 14, true), Qt::AlignHCenter);
    for (int i = 0; i < layout.emptyLinesAfterTitle; ++i)
        line(QString(), font(QStringLiteral("Arial"), 8), Qt::AlignLeft);
    if (!layout.lineBeforeGrid.isNull()) {
        line(replaced(layout.lineBeforeGrid, replacements), font(QStringLiteral("Arial"), 11), Qt::AlignLeft);
        line(QString(), font(QStringLiteral("Arial"), 8), Qt::AlignLeft);
    }
    // Upper title levels: adjacent columns with the same text share one merged cell.
    for (int level = 0; level + 1 < levels; ++level) {
        const double h = rowHeight;
        room(h);
        double x = 0;
        for (int i = 0; i < shown.size();) {
            const QString text = columns[shown[i]].title.split(QLatin1Char('|')).value(level);
            const bool hasLevel = columns[shown[i]].title.split(QLatin1Char('|')).size() > level + 1;
            double w = 0;
            int j = i;
            while (j < shown.size() && columns[shown[j]].title.split(QLatin1Char('|')).value(level) == text &&
                   (columns[shown[j]].title.split(QLatin1Char('|')).size() > level + 1) == hasLevel) {
                w += columns[shown[j]].width * scale;
                ++j;
            }
            const QRectF r(x, y, w, h);
            p.fillRect(r, columns[shown[i]].titleColor);
            p.setPen(columns[shown[i]].titleTextColor);
            p.drawText(r, int(Qt::AlignCenter), hasLevel ? text : QString());
            p.setPen(Qt::gray);
            p.drawRect(r);
            x += w;
            i = j;
        }
        p.setPen(Qt::black);
        y += h;
    }
    cells([&](int c) { return columns[c].title.split(QLatin1Char('|')).last(); }, [](int) { return Qt::AlignHCenter; },
          true);
    if (ds && ds->isOpen()) {
        for (int r = 0; r < ds->rowCount(); ++r)
            cells(
                [&](int c) {
                    const int f = grid->model()->fieldOf(c);
                    return f >= 0 ? ds->textAt(r, f) : QString();
                },
                [&](int c) { return columns[c].alignment; }, false);
    }
    cells([&](int c) { return grid->footerText(c); }, [&](int c) { return columns[c].footerAlignment; }, false);
    line(QString(), font(QStringLiteral("Arial"), 10, true), Qt::AlignLeft);
    line(replaced(layout.closingLine, replacements), font(QStringLiteral("宋体"), 10), Qt::AlignRight);
}

void PreviewListPrint(const PrintLayout& layout, ListGrid* grid, const Replacements& replacements, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setColorMode(QPrinter::Color);
    QPrintPreviewDialog preview(&printer, parent);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) { printList(*target, grid, layout, replacements); });
    preview.exec();
}
