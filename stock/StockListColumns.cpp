#include "stock/StockListColumns.h"

namespace {
const QColor kSkyBlue(166, 202, 240);
const QColor kTeal(0, 128, 128);
const QColor kMaroon(128, 0, 0);
constexpr int kDefaultWidth = 64;
constexpr int kNarrow = 50;
} // namespace

QVector<GridColumn> stockListColumns(const QString& goodsTitle) {
    auto column = [](const char* field, const QString& upper, const char* lower, int width, Qt::Alignment align,
                     Footer footer, QColor colour, QColor text) {
        GridColumn c;
        c.field = QString::fromUtf8(field);
        c.title = upper + QLatin1Char('|') + QString::fromUtf8(lower);
        c.width = width;
        c.alignment = align;
        c.footer = footer;
        c.footerAlignment = Qt::AlignRight;
        c.titleColor = colour;
        c.titleTextColor = text;
        return c;
    };
    const QString purchase = QStringLiteral("进 货"), sale = QStringLiteral("销 售"), stock = QStringLiteral("存 货"),
                  remark = QStringLiteral("备 注");
    const auto L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    QVector<GridColumn> columns{
        column("a", goodsTitle, "名 称", kDefaultWidth, L, Footer::Text, kSkyBlue, Qt::black),
        column("b", goodsTitle, "规格型号", kDefaultWidth, L, Footer::None, kSkyBlue, Qt::black),
        column("c", goodsTitle, "编 码", kDefaultWidth, L, Footer::None, kSkyBlue, Qt::black),
        column("d", goodsTitle, "类 别", kNarrow, L, Footer::None, kSkyBlue, Qt::black),
        column("2", purchase, "数 量", kNarrow, R, Footer::Sum, kTeal, Qt::white),
        column("1", purchase, "单 价", kNarrow, R, Footer::None, kTeal, Qt::white),
        column("3", purchase, "金 额", kDefaultWidth, R, Footer::Sum, kTeal, Qt::white),
        column("5", sale, "数 量", kNarrow, R, Footer::Sum, kSkyBlue, Qt::black),
        column("4", sale, "单 价", kNarrow, R, Footer::None, kSkyBlue, Qt::black),
        column("6", sale, "金 额", kDefaultWidth, R, Footer::Sum, kSkyBlue, Qt::black),
        column("7", stock, "数 量", kNarrow, R, Footer::Sum, kMaroon, Qt::white),
        column("8", stock, "金 额", kDefaultWidth, R, Footer::Sum, kMaroon, Qt::white),
        column("day1", remark, "入库日期", kDefaultWidth, C, Footer::None, kSkyBlue, Qt::black),
        column("g", remark, "供货商", kDefaultWidth, L, Footer::None, kSkyBlue, Qt::black),
        column("z", remark, "备 注", kDefaultWidth, L, Footer::None, kSkyBlue, Qt::black),
    };
    columns[0].footerText = QStringLiteral("总计");
    columns[0].footerAlignment = Qt::AlignHCenter;
    return columns;
}
