#include "stock/StockHistoryWindow.h"

#include "stock/StockActions.h"
#include "store/text/Texts.h"
#include "app/ui/ScreenRoom.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

StockHistoryWindow::StockHistoryWindow(Database& db, qint64 stockKey, const QString& item, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("StockHistoryWindow"));
    setWindowTitle(QStringLiteral("库存记录明细"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_item = new QLabel(item, this);
    m_item->setObjectName(QStringLiteral("StockHistoryItem"));
    layout->addWidget(m_item);
    m_grid = new QTableWidget(0, 6, this);
    m_grid->setObjectName(QStringLiteral("StockHistoryGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("类别"), QStringLiteral("数量"),
                                       QStringLiteral("金额"), QStringLiteral("结存"),
                                       QStringLiteral("客户/供货商/盘点")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {150, 60, 70, 90, 70};
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    layout->addWidget(m_grid, 1);
    const std::vector<StockMovement> moves = StockActions::history(db, stockKey);
    m_grid->setRowCount(int(moves.size()));
    double left = 0;
    for (int r = 0; r < int(moves.size()); ++r) {
        const StockMovement& m = moves[size_t(r)];
        left = Texts::toNumber(Texts::general(left + m.quantity));
        const QString cells[] = {
            m.when, m.kind, Texts::general(m.quantity), Texts::general(m.amount), Texts::general(left), m.who};
        for (int c = 0; c < 6; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (c >= 2 && c <= 4)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(r, c, cell);
        }
    }
    fitOnScreen(this, {640, 380});
}
