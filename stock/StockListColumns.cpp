/*
 * Builds the stock list's column descriptions as one vector, returned by value. Columns that
 * belong together share the first half of their title and a colour pair, and stand side by side in
 * the vector. Quantities and amounts carry a summing footer, unit prices none, and the first
 * column holds the text that labels the sums.
 */
#include "stock/StockListColumns.h"

#include "store/schema/Schema.h"

namespace {
const QColor& kSkyBlue = Palette::titleSkyBlue;
const QColor& kTeal = Palette::titleTeal;
const QColor& kMaroon = Palette::titleMaroon;
const QColor& kBlack = Palette::titleText;
const QColor& kWhite = Palette::titleTextOnDark;
// Text, dates and amounts take the wider column; the category, quantities and unit prices take the
// narrow one.
constexpr int kDefaultWidth = 64;
constexpr int kNarrow = 50;
} // namespace

QVector<GridColumn> stockListColumns(const QString& goodsTitle) {
    // Joins the group's title and the column's own with '|', as in “进 货|数 量”. The columns of a
    // group must pass the same `upper` text and stay next to one another.
    auto column = [](const QString& field, const QString& upper, const char* lower, int width, Qt::Alignment align,
                     Footer footer, QColor colour, QColor text) {
        GridColumn c;
        c.field = field;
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
    namespace S = Schema::Stock;
    QVector<GridColumn> columns{
        column(S::name, goodsTitle, "名 称", kDefaultWidth, L, Footer::Text, kSkyBlue, kBlack),
        column(S::model, goodsTitle, "规格型号", kDefaultWidth, L, Footer::None, kSkyBlue, kBlack),
        column(S::code, goodsTitle, "编 码", kDefaultWidth, L, Footer::None, kSkyBlue, kBlack),
        column(S::category, goodsTitle, "类 别", kNarrow, L, Footer::None, kSkyBlue, kBlack),
        column(S::quantity, purchase, "数 量", kNarrow, R, Footer::Sum, kTeal, kWhite),
        column(S::price, purchase, "单 价", kNarrow, R, Footer::None, kTeal, kWhite),
        column(S::amount, purchase, "金 额", kDefaultWidth, R, Footer::Sum, kTeal, kWhite),
        column(S::soldQuantity, sale, "数 量", kNarrow, R, Footer::Sum, kSkyBlue, kBlack),
        column(S::salePrice, sale, "单 价", kNarrow, R, Footer::None, kSkyBlue, kBlack),
        column(S::soldAmount, sale, "金 额", kDefaultWidth, R, Footer::Sum, kSkyBlue, kBlack),
        column(S::stockQuantity, stock, "数 量", kNarrow, R, Footer::Sum, kMaroon, kWhite),
        column(S::stockAmount, stock, "金 额", kDefaultWidth, R, Footer::Sum, kMaroon, kWhite),
        column(S::day, remark, "入库日期", kDefaultWidth, C, Footer::None, kSkyBlue, kBlack),
        column(S::supplier, remark, "供货商", kDefaultWidth, L, Footer::None, kSkyBlue, kBlack),
        column(S::remark, remark, "备 注", kDefaultWidth, L, Footer::None, kSkyBlue, kBlack),
    };
    // Goes by position: index 0 has to stay the column made with Footer::Text, or the label lands
    // on another one. It is centred, where the lambda set right alignment for the sums.
    columns[0].footerText = QStringLiteral("总计");
    columns[0].footerAlignment = Qt::AlignHCenter;
    return columns;
}
