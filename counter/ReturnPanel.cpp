/*
 * Finds a sold ticket by its number, lists its sales and turns the quantities typed beside them
 * into return lines. showTicket fills m_ticket, m_rows and the grid together; addChosen later
 * reads them back and emits returnsChosen. m_rows holds pointers into the lines of m_ticket, and
 * grid row r shows m_rows[r], so the three must change together. The panel itself records no
 * return; what happens to the chosen lines is up to the receiver of the signal.
 */
#include "counter/ReturnPanel.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "store/engine/Errors.h"
#include "store/live/DataModule.h"
#include "store/text/Texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order matters: it must match the header labels and the cells array, and the columns from
// Sold on are right-aligned.
enum Column { Name, Model, Code, Sold, Returned, Price, ToReturn, ColumnCount };

} // namespace

ReturnPanel::ReturnPanel(DataModule& data, QWidget* parent) : QWidget(parent), m_data(data) {
    setObjectName(QStringLiteral("ReturnPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("ReturnTicketEdit"));
    m_number->setPlaceholderText(QStringLiteral("扫小票上的条码或输入小票号，回车"));
    row->addWidget(new QLabel(QStringLiteral("退货小票号："), this));
    row->addWidget(m_number, 1);
    m_add = new QPushButton(QStringLiteral("加入退货"), this);
    m_add->setObjectName(QStringLiteral("AddReturnButton"));
    row->addWidget(m_add);
    layout->addLayout(row);
    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("ReturnGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                                       QStringLiteral("商品编码"), QStringLiteral("卖出"), QStringLiteral("已退"),
                                       QStringLiteral("成交价"), QStringLiteral("退货数量")});
    m_grid->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->setMaximumHeight(150);
    m_grid->hide(); // until a ticket is listed: the basket has the room
    layout->addWidget(m_grid);

    connect(m_number, &QLineEdit::returnPressed, this, guarded(this, [this] {
                if (showTicket(m_number->text()))
                    m_number->selectAll();
            }));
    connect(m_add, &QPushButton::clicked, this, guarded(this, [this] { addChosen(); }));
}

bool ReturnPanel::showTicket(const QString& number) {
    const QString typed = Texts::trimControl(number);
    m_number->setText(typed);
    // A failed lookup returns before m_ticket is touched, so the ticket listed earlier stays in
    // place.
    std::optional<Tickets::Ticket> found = Tickets::find(m_data.database(), typed);
    if (!found) {
        dialogs().information(this, typed.isEmpty() ? QStringLiteral("请扫小票上的条码或输入小票号，再按回车。")
                                                    : QStringLiteral("没有找到小票号为“%1”的小票。").arg(typed));
        return false;
    }
    m_ticket = std::move(found);
    // The old pointers referred to the ticket just replaced, so they are dropped before being
    // filled from the new one.
    m_rows.clear();
    for (const Tickets::Line& line : m_ticket->lines)
        if (line.quantity > 0)
            m_rows.push_back(&line);
    if (m_rows.empty()) {
        dialogs().information(this, QStringLiteral("小票“%1”上没有可以退的商品（销售记录可能已被删除）。").arg(typed));
        m_ticket.reset();
        m_grid->setRowCount(0);
        m_grid->hide();
        return false;
    }
    m_grid->setRowCount(int(m_rows.size()));
    m_grid->show();
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const Tickets::Line& line = *m_rows[size_t(r)];
        const QString cells[ColumnCount] = {line.name,
                                            line.model,
                                            line.code,
                                            Texts::general(line.quantity),
                                            Texts::general(line.returned),
                                            Texts::general(line.price),
                                            QString()};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c != ToReturn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c >= Sold)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(r, c, item);
        }
    }
    m_grid->setCurrentCell(0, ToReturn);
    return true;
}

void ReturnPanel::clear() {
    m_ticket.reset();
    // The pointers would dangle once the ticket is gone, so they go with it.
    m_rows.clear();
    m_grid->setRowCount(0);
    m_grid->hide();
    m_number->clear();
}

void ReturnPanel::addChosen() {
    if (!m_ticket) {
        dialogs().information(this, QStringLiteral("请先输入退货小票号，再按回车。"));
        return;
    }
    std::vector<Chosen> chosen;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const QString typed = Texts::trimControl(m_grid->item(r, ToReturn)->text());
        if (typed.isEmpty())
            continue;
        const Tickets::Line& line = *m_rows[size_t(r)];
        double quantity = 0;
        try {
            // The sign is ignored: typing -2 returns 2. Text that is no number ends the whole
            // action before the signal, with what was typed left in the grid.
            quantity = std::abs(Texts::toNumber(typed));
        } catch (const ConversionError&) {
            dialogs().information(this, QStringLiteral("“%1”的退货数量“%2”不是有效的数字。").arg(line.name, typed));
            return;
        }
        if (quantity == 0)
            continue;
        // The difference passes through its displayed text, so the limit tested is the one the
        // message names, and the 1e-9 absorbs a binary remainder. With 5 sold and 2 returned, 3 is
        // accepted and 3.5 refused.
        const double left = Texts::toNumber(Texts::general(line.quantity - line.returned));
        if (quantity > left + 1e-9) {
            dialogs().information(this, QStringLiteral("“%1”最多还能退 %2（卖出 %3，已退 %4）。")
                                            .arg(line.name, Texts::general(std::max(left, 0.0)),
                                                 Texts::general(line.quantity), Texts::general(line.returned)));
            return;
        }
        chosen.push_back({&line, quantity});
    }
    if (chosen.empty()) {
        dialogs().information(this, QStringLiteral("请在“退货数量”一栏填写要退的数量。"));
        return;
    }
    // The pointers sent out are valid only while this ticket is held; the next ticket found or a
    // clear() ends that, so a receiver that keeps the data must copy it.
    emit returnsChosen(chosen);
    // Blanking the quantities keeps a second click from adding the same return twice. rowCount is
    // read after the signal, so a receiver that called clear() leaves no rows to visit.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, ToReturn)->setText(QString());
    // The lines are in the basket now, which takes the room back; Enter on the number lists the ticket again.
    m_grid->hide();
}
