#include "maintenance/ListPrint.h"

#include "app/core/Clock.h"
#include "app/ui/ListGrid.h"
#include "app/ui/ProgressWindow.h"
#include "store/live/Dataset.h"
#include "store/text/Texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>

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

QVector<int> shownColumns(ListGrid* grid) {
    QVector<int> shown;
    for (int c = 0; c < grid->columns().size(); ++c)
        if (grid->isColumnVisible(c))
            shown << c;
    return shown;
}

// Cells are padded on each side by a share of the font's character width.
double padOf(const QFontMetricsF& metrics) { return metrics.averageCharWidth() * 0.5; }

struct NaturalWidths {
    QVector<double> width; // the widest text of each shown column, padded
    QVector<bool> fixed;   // dates and numbers: never wrapped
};

NaturalWidths naturalWidths(ListGrid* grid, const QFontMetricsF& metrics) {
    const QVector<int> shown = shownColumns(grid);
    const QVector<GridColumn>& columns = grid->columns();
    const Dataset* ds = grid->dataset();
    NaturalWidths n;
    for (int c : shown) {
        double widest = std::max(metrics.horizontalAdvance(columns[c].title.split(QLatin1Char('|')).last()),
                                 metrics.horizontalAdvance(grid->footerText(c)));
        bool fixed = false;
        const int f = grid->model()->fieldOf(c);
        if (ds && ds->isOpen() && f >= 0) {
            const FieldType type = ds->fieldType(f);
            fixed = type == FieldType::Date || type == FieldType::Number || type == FieldType::Integer;
            // The longest texts by characters are the widest ones but for a few: measure those.
            qsizetype longest = 0;
            for (int r = 0; r < ds->rowCount(); ++r)
                if (!ds->isNullAt(r, f))
                    longest = std::max(longest, ds->textAt(r, f).size());
            for (int r = 0; r < ds->rowCount(); ++r)
                if (!ds->isNullAt(r, f)) {
                    const QString text = ds->textAt(r, f);
                    if (text.size() + 2 >= longest)
                        widest = std::max(widest, metrics.horizontalAdvance(text));
                }
        }
        n.width << widest + 2 * padOf(metrics) + 2;
        n.fixed << fixed;
    }
    return n;
}

} // namespace

QVector<double> printColumnWidths(ListGrid* grid, const QFontMetricsF& metrics, double pageWidth) {
    const NaturalWidths n = naturalWidths(grid, metrics);
    const QVector<int> shown = shownColumns(grid);
    double fixedSum = 0, textSum = 0;
    for (int i = 0; i < shown.size(); ++i)
        (n.fixed[i] ? fixedSum : textSum) += n.width[i];
    QVector<double> widths(shown.size());
    if (fixedSum + textSum <= pageWidth) {
        // Everything fits on one line: the columns widen alike to fill the page.
        for (int i = 0; i < shown.size(); ++i)
            widths[i] = n.width[i] * pageWidth / std::max(1.0, fixedSum + textSum);
        return widths;
    }
    // Dates and numbers keep their width; the texts share the rest: a short text keeps its own width,
    // and what it leaves goes to the long ones, which wrap. Each text column keeps at least four
    // characters (or its own width when that is less); when not even that is left, the dates and numbers
    // narrow too, and wrap.
    const double fourCharacters = metrics.horizontalAdvance(QStringLiteral("汉字汉字")) + 2 * padOf(metrics) + 2;
    QVector<double> least(shown.size());
    double leastSum = 0;
    for (int i = 0; i < shown.size(); ++i)
        if (!n.fixed[i]) {
            least[i] = std::min(n.width[i], fourCharacters);
            leastSum += least[i];
        }
    double fixedScale = 1;
    if (pageWidth - fixedSum < leastSum)
        fixedScale = std::max(0.1, (pageWidth - leastSum) / std::max(1.0, fixedSum));
    double rest = std::max(leastSum, pageWidth - fixedSum * fixedScale);
    QVector<int> open; // text columns not yet given their width
    for (int i = 0; i < shown.size(); ++i) {
        if (n.fixed[i])
            widths[i] = n.width[i] * fixedScale;
        else
            open << i;
    }
    while (!open.isEmpty()) {
        const double share = rest / open.size();
        QVector<int> wider;
        for (int i : open) {
            if (n.width[i] <= share) {
                widths[i] = n.width[i];
                rest -= widths[i];
            } else {
                wider << i;
            }
        }
        if (wider.size() == open.size()) { // all are longer than their share: they split it alike
            for (int i : wider)
                widths[i] = std::max(least[i], share);
            break;
        }
        open = wider;
    }
    return widths;
}

bool printWantsLandscape(ListGrid* grid, const QFontMetricsF& metrics, double portraitWidth) {
    // A row that does not fit on one line of an upright page: the long side gives every column more room.
    double all = 0;
    for (double w : naturalWidths(grid, metrics).width)
        all += w;
    return all > portraitWidth;
}

QString operatorLine(const QString& userName) {
    return QStringLiteral("制表人：") + userName + QStringLiteral("    日期：") + Texts::date(currentClock().today());
}

void printList(QPrinter& printer, ListGrid* grid, const PrintLayout& layout, const Replacements& replacements,
               const std::function<void(int)>& progress) {
    printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
    QPainter p(&printer);
    if (!p.isActive())
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const double width = page.width();
    const Dataset* ds = grid->dataset();
    const QVector<GridColumn>& columns = grid->columns();
    const QVector<int> shown = shownColumns(grid);
    int levels = 1;
    for (int c : shown)
        levels = std::max(levels, int(columns[c].title.split(QLatin1Char('|')).size()));
    const QFont cellFont = font(QStringLiteral("Arial"), 9);
    p.setFont(cellFont);
    const QVector<double> widths = printColumnWidths(grid, QFontMetricsF(p.fontMetrics()), width);
    const double pad = padOf(QFontMetricsF(p.fontMetrics()));
    // A cell that is still too narrow wraps anywhere rather than losing part of its text.
    const int wrap = int(Qt::TextWrapAnywhere);
    const double rowHeight = p.fontMetrics().height() * 1.4;
    int pageNumber = 1;
    double y = 0;
    bool inGrid = false; // between the column titles and the footer: a new page repeats the titles
    std::function<void()> titleRows;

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
        if (inGrid)
            titleRows();
    };
    auto line = [&](const QString& text, const QFont& f, Qt::Alignment align) {
        p.setFont(f);
        const double h = p.fontMetrics().height() * 1.3;
        room(h);
        p.drawText(QRectF(0, y, width, h), int(align | Qt::AlignVCenter), text);
        y += h;
        p.setFont(cellFont);
    };
    // A row taller than a whole page goes on over the next pages: each cell's wrapped lines continue
    // where they stopped, so every character of every cell is printed. The lines are laid out once, with
    // the font and metrics of the printer, and drawn as laid out: what a page holds is what it shows.
    auto tallRow = [&](const std::function<QString(int column)>& textOf,
                       const std::function<Qt::Alignment(int)>& align) {
        struct Lines {
            std::unique_ptr<QTextLayout> layout;
            int next = 0;
        };
        std::vector<Lines> cellLines(size_t(shown.size()));
        for (int i = 0; i < shown.size(); ++i) {
            Lines& lines = cellLines[size_t(i)];
            lines.layout = std::make_unique<QTextLayout>(textOf(shown[i]), p.font(), p.device());
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAnywhere);
            option.setAlignment(align(shown[i]) & Qt::AlignHorizontal_Mask);
            lines.layout->setTextOption(option);
            lines.layout->beginLayout();
            double top = 0;
            for (QTextLine l = lines.layout->createLine(); l.isValid(); l = lines.layout->createLine()) {
                l.setLineWidth(widths[i] - 2 * pad);
                l.setPosition(QPointF(0, top));
                top += l.height();
            }
            lines.layout->endLayout();
        }
        for (;;) {
            // As many lines of each cell as this page holds; at least one on a page of its own.
            const double room_ = page.height() - y - 4;
            double segment = 0;
            std::vector<int> until(cellLines.size());
            for (size_t i = 0; i < cellLines.size(); ++i) {
                const QTextLayout& layout = *cellLines[i].layout;
                double used = 0;
                int n = cellLines[i].next;
                while (n < layout.lineCount() && (used + layout.lineAt(n).height() <= room_ || n == cellLines[i].next))
                    used += layout.lineAt(n++).height();
                until[i] = n;
                segment = std::max(segment, used);
            }
            const double h = std::max(rowHeight, segment + 4);
            double x = 0;
            bool more = false;
            for (int i = 0; i < shown.size(); ++i) {
                Lines& lines = cellLines[size_t(i)];
                const QRectF r(x, y, widths[i], h);
                if (lines.next < until[size_t(i)]) {
                    // The first line of this page at the cell's top.
                    const QPointF origin(x + pad, y + 2 - lines.layout->lineAt(lines.next).position().y());
                    for (int n = lines.next; n < until[size_t(i)]; ++n)
                        lines.layout->lineAt(n).draw(&p, origin);
                }
                lines.next = until[size_t(i)];
                more = more || lines.next < lines.layout->lineCount();
                p.setPen(Qt::gray);
                p.drawRect(r);
                p.setPen(Qt::black);
                x += widths[i];
            }
            y += h;
            if (!more)
                return;
            printer.newPage();
            ++pageNumber;
            header();
            titleRows();
        }
    };
    auto cells = [&](const std::function<QString(int column)>& textOf, const std::function<Qt::Alignment(int)>& align,
                     bool titles) {
        // A row grows to fit its wrapped texts.
        double h = rowHeight;
        for (int i = 0; i < shown.size(); ++i) {
            const QRectF need =
                p.fontMetrics().boundingRect(QRectF(0, 0, widths[i] - 2 * pad, 1e6).toRect(), wrap, textOf(shown[i]));
            h = std::max(h, need.height() + 4);
        }
        room(h);
        if (y + h > page.height()) {
            tallRow(textOf, align);
            return;
        }
        double x = 0;
        for (int i = 0; i < shown.size(); ++i) {
            const int c = shown[i];
            const QRectF r(x, y, widths[i], h);
            if (titles)
                p.fillRect(r, columns[c].titleColor);
            p.setPen(titles ? columns[c].titleTextColor : Qt::black);
            p.drawText(r.adjusted(pad, 0, -pad, 0), int(align(c) | Qt::AlignVCenter) | wrap, textOf(c));
            p.setPen(Qt::gray);
            p.drawRect(r);
            x += widths[i];
        }
        p.setPen(Qt::black);
        y += h;
    };
    titleRows = [&] {
        const bool wasInGrid = inGrid;
        inGrid = false; // titles that do not fit below the page header start the next page plainly
        // Upper title levels: adjacent columns with the same text share one merged cell.
        for (int level = 0; level + 1 < levels; ++level) {
            const double h = rowHeight;
            room(h);
            double x = 0;
            for (int i = 0; i < shown.size();) {
                const QStringList parts = columns[shown[i]].title.split(QLatin1Char('|'));
                const QString text = parts.value(level);
                const bool hasLevel = parts.size() > level + 1;
                double w = 0;
                int j = i;
                while (j < shown.size()) {
                    const QStringList other = columns[shown[j]].title.split(QLatin1Char('|'));
                    if (other.value(level) != text || (other.size() > level + 1) != hasLevel)
                        break;
                    w += widths[j];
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
        cells([&](int c) { return columns[c].title.split(QLatin1Char('|')).last(); },
              [](int) { return Qt::AlignHCenter; }, true);
        inGrid = wasInGrid;
    };

    header();
    line(layout.title, font(QStringLiteral("Arial"), 14, true), Qt::AlignHCenter);
    for (int i = 0; i < layout.emptyLinesAfterTitle; ++i)
        line(QString(), font(QStringLiteral("Arial"), 8), Qt::AlignLeft);
    if (!layout.lineBeforeGrid.isNull()) {
        line(replaced(layout.lineBeforeGrid, replacements), font(QStringLiteral("Arial"), 11), Qt::AlignLeft);
        line(QString(), font(QStringLiteral("Arial"), 8), Qt::AlignLeft);
    }
    titleRows();
    inGrid = true;
    if (ds && ds->isOpen()) {
        for (int r = 0; r < ds->rowCount(); ++r) {
            cells(
                [&](int c) {
                    const int f = grid->model()->fieldOf(c);
                    return f >= 0 ? ds->textAt(r, f) : QString();
                },
                [&](int c) { return columns[c].alignment; }, false);
            if (progress)
                progress(r + 1);
        }
    }
    cells([&](int c) { return grid->footerText(c); }, [&](int c) { return columns[c].footerAlignment; }, false);
    inGrid = false;
    line(QString(), font(QStringLiteral("Arial"), 10, true), Qt::AlignLeft);
    line(replaced(layout.closingLine, replacements), font(QStringLiteral("宋体"), 10), Qt::AlignRight);
}

void PreviewListPrint(const PrintLayout& layout, ListGrid* grid, const Replacements& replacements, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setColorMode(QPrinter::Color);
    {
        // A list whose rows do not fit on one line of an upright page starts on its long side.
        printer.setPageMargins(QMarginsF(2, 2, 2, 2), QPageLayout::Millimeter);
        QFont cellFont = font(QStringLiteral("Arial"), 9);
        const QFontMetricsF metrics(cellFont, &printer);
        if (printWantsLandscape(grid, metrics, printer.pageLayout().paintRectPixels(printer.resolution()).width()))
            printer.setPageOrientation(QPageLayout::Landscape);
    }
    QPrintPreviewDialog preview(&printer, parent);
    const int rows = grid->dataset() && grid->dataset()->isOpen() ? grid->dataset()->rowCount() : 0;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
        // The preview makes every page before it shows: a long list shows how far it is.
        const BusyCursor busy;
        std::unique_ptr<ProgressWindow> window;
        if (rows > 2000)
            window = std::make_unique<ProgressWindow>(QStringLiteral("正在生成打印预览，请稍候......"), rows);
        printList(*target, grid, layout, replacements, [&](int row) {
            if (window)
                window->setStep(row);
        });
    });
    // The pages open as wide as the window (the dialog's own start is a small fixed zoom), on a window as
    // large as the screen lets it be.
    if (const QScreen* screen = preview.screen())
        preview.resize(screen->availableGeometry().size() * 0.9);
    if (auto* view = preview.findChild<QPrintPreviewWidget*>())
        QTimer::singleShot(0, view, [view] { view->setZoomMode(QPrintPreviewWidget::FitToWidth); });
    preview.exec();
}
