/*
 * Shows every style with its stock, sales and sell-through in a searchable list, and the chosen
 * style's colour and size matrix under it. Data flows one way: refresh() reads the summaries into
 * m_styles, showList() picks those that answer the search into m_shown and fills the table, and
 * showMatrix() reads the matrix of the current row. Typing in the search filters what is already
 * in memory, while choosing a row or ticking the box reads only the matrix again. Showing the
 * window and the change feed both start from refresh().
 */
#include "styles/StyleStockWindow.h"

#include "app/core/Settings.h"
#include "app/ui/Guarded.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include "styles/MatrixTable.h"
#include "app/ui/ScreenRoom.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is shared by the header labels, the cells array in showList() and the right alignment
// from Stock on, so a new column has to be placed in all of them. Columns is the count and stays
// last.
enum Column { Number, Name, Category, Season, Stock, Sold, SellThrough, Columns };

// 3 sold and 1 in stock give 3 / 4, shown as "75.0%". A sum of 0 or less gives an empty cell,
// which also keeps the division from meeting a zero.
QString sellThrough(double sold, double stock) {
    if (sold + stock <= 0)
        return {};
    return QString::number(sold / (sold + stock) * 100, 'f', 1) + QLatin1Char('%');
}

// Whether a style answers the search: its number, the pinyin initials of its name, its category or season
// contain the text (ASCII letters in either case).
bool answers(const StyleSummary& s, const QString& text) {
    if (text.isEmpty())
        return true;
    // The name itself is searched besides its initials, so typed characters find a style too.
    // Pointers are listed so that no string is copied for each style.
    for (const QString* field : {&s.number, &s.nameKey, &s.category, &s.season, &s.name})
        if (field->contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

StyleStockWindow::StyleStockWindow(DataModule& data, const Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_settings(settings) {
    setObjectName(QStringLiteral("StyleStockWindow"));
    setWindowTitle(QStringLiteral("款式库存"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("StyleSearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("款号、名称拼音首字母、类别或季节"));
    m_showSold = new QCheckBox(QStringLiteral("显示已售"), this);
    m_showSold->setObjectName(QStringLiteral("ShowSoldBox"));
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("StyleList"));
    m_list->setColumnCount(Columns);
    m_list->setHorizontalHeaderLabels({QStringLiteral("款号"), QStringLiteral("名称"), QStringLiteral("类别"),
                                       QStringLiteral("季节"), QStringLiteral("库存"), QStringLiteral("已售"),
                                       QStringLiteral("售罄率")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_matrix = new MatrixTable(this);
    m_matrix->setObjectName(QStringLiteral("StyleMatrix"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(m_search, 1);
    top->addWidget(m_showSold);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_list);
    split->addWidget(m_matrix);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    fitOnScreen(this, {760, 560});
    connect(m_search, &QLineEdit::textChanged, this, [this] { showList(); });
    connect(m_list, &QTableWidget::currentCellChanged, this, guarded(this, [this] { showMatrix(); }));
    connect(m_showSold, &QCheckBox::toggled, this, guarded(this, [this] { showMatrix(); }));
    // A sale, a stock-in or a change of a style, here or at another till, shows at once.
    m_data.follow(this, Schema::styleTables() + QStringList{Schema::Stock::table}, [this](const DataModule::FeedNews&) {
        // A hidden window reads nothing; showEvent() catches up when it is shown again.
        if (isVisible())
            refresh();
    });
}

void StyleStockWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void StyleStockWindow::refresh() {
    m_styles = StyleActions::styleList(m_data.database());
    showList();
}

qint64 StyleStockWindow::currentStyle() const {
    const int row = m_list->currentRow();
    // The table row leads to a place in m_shown, and that to a place in m_styles. 0 stands for no
    // current row, and showMatrix() relies on it.
    return row >= 0 && row < int(m_shown.size()) ? m_styles[size_t(m_shown[size_t(row)])].id : 0;
}

void StyleStockWindow::showList() {
    const qint64 current = currentStyle();
    const QString text = Texts::trimControl(m_search->text());
    m_shown.clear();
    for (int i = 0; i < int(m_styles.size()); ++i)
        if (answers(m_styles[size_t(i)], text))
            m_shown.push_back(i);
    // Filling the table and setting the current cell would emit currentCellChanged, which reads a
    // matrix from the database. The signals stay blocked to the end of the method, so the matrix
    // is shown by the explicit call below, once.
    const QSignalBlocker quiet(m_list);
    m_list->setRowCount(int(m_shown.size()));
    int currentRow = m_shown.empty() ? -1 : 0;
    for (int r = 0; r < int(m_shown.size()); ++r) {
        const StyleSummary& s = m_styles[size_t(m_shown[size_t(r)])];
        if (s.id == current)
            currentRow = r;
        const QString cells[Columns] = {s.number,
                                        s.name,
                                        s.category,
                                        s.season,
                                        Texts::general(s.stock),
                                        Texts::general(s.sold),
                                        sellThrough(s.sold, s.stock)};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= Stock)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            m_list->setItem(r, c, item);
        }
    }
    // With nothing found the row is -1, which leaves no current cell, and showMatrix() then shows
    // an empty matrix.
    m_list->setCurrentCell(currentRow, 0);
    showMatrix();
}

void StyleStockWindow::showMatrix() {
    const qint64 style = currentStyle();
    m_matrix->showMatrix(style ? StyleActions::matrixOf(m_data.database(), style) : StyleMatrix(),
                         m_showSold->isChecked(), m_settings.lowStock());
}
