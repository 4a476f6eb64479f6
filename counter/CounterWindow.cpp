/*
 * Runs the till: it gathers scanned goods and returns, shows what they come to and hands them over
 * to be written as one ticket. The goods live in m_lines with their figures as typed text; the
 * grid is a picture of them that showLines() rebuilds, and cellEdited() writes accepted edits
 * back. The rest of the ticket lives in the input fields and the member and approval fields, which
 * basket() reads together with the lines for the figures and for the checkout. A refused checkout
 * leaves the basket for correction; one that is written empties the window, prints the receipt and
 * emits sold(). Member, approval and the count of wrong passwords belong to one basket, and
 * emptyBasket() resets them.
 */
#include "counter/CounterWindow.h"

#include "store/MemberAccounts.h"

#include "app/core/Clock.h"
#include "app/core/Settings.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/Proposals.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "counter/ManagerPasswordDialog.h"
#include "store/SaleWriting.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order is relied on: the header labels and the widths in build() follow it, showLines()
// aligns the cells from Price on to the right, and ColumnCount must stay last.
enum Column { Name, Model, Code, StockDay, Price, Quantity, Discount, Amount, Damaged, ColumnCount };
enum TenderColumn { TenderMethod, TenderAmount };
// All rows are made in build() and none is added later, so a ticket takes at most three payments
// besides the cash.
constexpr int tenderRows = 3;

QString number(double v) { return Texts::general(v); }

// A number typed into a cell or box, or nothing when it is not one.
std::optional<double> numberOf(const QString& text) {
    try {
        return Texts::toNumber(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

} // namespace

CounterWindow::CounterWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::Tool), m_data(data), m_settings(settings), m_shop(shop) {
    setObjectName(QStringLiteral("CounterWindow"));
    setWindowTitle(QStringLiteral("收银台"));
    build();
    fitOnScreen(this, {780, 620});
}

// Creates the widgets first, then connects them, then fills them. Setting an item in m_tenders
// raises cellChanged, and showFigures() behind it reads fields that are created further down, so a
// connection made earlier would reach widgets that do not exist yet.
void CounterWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* scanRow = new QHBoxLayout;
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("CounterScanEdit"));
    m_scan->setPlaceholderText(QStringLiteral("扫码或输入商品编码，回车"));
    scanRow->addWidget(new QLabel(QStringLiteral("商品编码："), this));
    scanRow->addWidget(m_scan, 1);
    m_returnButton = new QPushButton(QStringLiteral("退货 (F8)"), this);
    m_returnButton->setObjectName(QStringLiteral("ReturnButton"));
    m_returnButton->setCheckable(true);
    scanRow->addWidget(m_returnButton);
    layout->addLayout(scanRow);
    m_returns = new ReturnPanel(m_data, this);
    layout->addWidget(m_returns);

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("CounterGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                                       QStringLiteral("商品编码"), QStringLiteral("入库日期"), QStringLiteral("售价"),
                                       QStringLiteral("数量"), QStringLiteral("折扣"), QStringLiteral("金额"),
                                       QStringLiteral("次品")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Indexed by Column. The 0 for Name is not applied: the loop starts at Model, and Name
    // stretches over the room left.
    const int widths[ColumnCount] = {0, 60, 110, 120, 64, 50, 56, 72, 40};
    for (int c = Model; c < ColumnCount; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // A purchase to choose shows its day and stock whole, with room for the box's arrow.
    m_grid->setColumnWidth(
        StockDay,
        std::max(widths[StockDay], fontMetrics().horizontalAdvance(QStringLiteral("2026-11-01（库存 99999）")) + 36));
    m_grid->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setMinimumSectionSize(40);
    m_grid->verticalHeader()->setDefaultSectionSize(26);
    // Key events go to the grid as the focused widget, so the filter sits on it and sees them
    // before the view does.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 1);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("TotalLabel"));
    QFont big = m_total->font();
    big.setPixelSize(22);
    big.setBold(true);
    m_total->setFont(big);
    layout->addWidget(m_total, 0, Qt::AlignRight);

    auto* lower = new QHBoxLayout;
    auto* customer = new QFormLayout;
    m_customerNumber = new QLineEdit(this);
    m_customerNumber->setObjectName(QStringLiteral("CounterCustomerNumber"));
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QStringLiteral("CounterCustomer"));
    ProposeEarlierValues(m_customer);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("CounterAddress"));
    m_contact = new QLineEdit(this);
    m_contact->setObjectName(QStringLiteral("CounterContact"));
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("CounterRemark"));
    m_date = new DateBox(this);
    m_date->setObjectName(QStringLiteral("CounterDate"));
    m_date->setDate(currentClock().today());
    m_memberEdit = new QLineEdit(this);
    m_memberEdit->setObjectName(QStringLiteral("MemberEdit"));
    m_memberEdit->setPlaceholderText(QStringLiteral("刷会员卡或输入手机号，回车"));
    m_memberInfo = new QLabel(this);
    m_memberInfo->setObjectName(QStringLiteral("MemberInfoLabel"));
    m_memberInfo->setWordWrap(true);
    customer->addRow(QStringLiteral("会员："), m_memberEdit);
    customer->addRow(m_memberInfo);
    customer->addRow(QStringLiteral("客户编号："), m_customerNumber);
    customer->addRow(QStringLiteral("客户名称："), m_customer);
    customer->addRow(QStringLiteral("地址："), m_address);
    customer->addRow(QStringLiteral("联系方式："), m_contact);
    customer->addRow(QStringLiteral("备注："), m_remark);
    customer->addRow(QStringLiteral("销售日期："), m_date);

    auto* pay = new QFormLayout;
    m_owed = new QLineEdit(QStringLiteral("0"), this);
    m_owed->setObjectName(QStringLiteral("CounterOwedEdit"));
    m_ticketDiscount = new QLineEdit(this);
    m_ticketDiscount->setObjectName(QStringLiteral("TicketDiscountEdit"));
    m_ticketDiscount->setPlaceholderText(QStringLiteral("金额、10% 或 9折"));
    m_roundOff = new QComboBox(this);
    m_roundOff->setObjectName(QStringLiteral("RoundOffBox"));
    // Same order as the enum RoundOff, because basket() casts the index: 1 becomes Yuan, 2
    // HalfYuan.
    m_roundOff->addItems({QStringLiteral("不抹零"), QStringLiteral("抹零到元"), QStringLiteral("抹零到5角")});
    m_paid = new QLineEdit(this);
    m_paid->setObjectName(QStringLiteral("PaidEdit"));
    m_paid->setPlaceholderText(QStringLiteral("空着即为应收金额"));
    m_tenders = new QTableWidget(tenderRows, 2, this);
    m_tenders->setObjectName(QStringLiteral("TenderGrid"));
    m_tenders->setHorizontalHeaderLabels({QStringLiteral("其他付款方式"), QStringLiteral("金额")});
    m_tenders->verticalHeader()->hide();
    m_tenders->verticalHeader()->setDefaultSectionSize(24);
    m_tenders->horizontalHeader()->setStretchLastSection(true);
    m_tenders->setColumnWidth(TenderMethod, 110);
    // With three rows this is the header's height plus 72 plus 4 pixels. The 24 must match the
    // section size set above, or the rows no longer fit.
    m_tenders->setFixedHeight(m_tenders->horizontalHeader()->sizeHint().height() + tenderRows * 24 + 4);
    for (int r = 0; r < tenderRows; ++r) {
        auto* method = new QComboBox(m_tenders);
        method->setObjectName(QStringLiteral("TenderMethod%1").arg(r + 1));
        m_tenders->setCellWidget(r, TenderMethod, method);
        // An item is set even while there is no amount, since emptyBasket() calls setText() on it
        // without a test for null.
        m_tenders->setItem(r, TenderAmount, new QTableWidgetItem);
    }
    m_refundMethod = new QComboBox(this);
    m_refundMethod->setObjectName(QStringLiteral("RefundMethodBox"));
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("ChangeLabel"));
    m_change->setFont(big);
    m_ticketNumber = new QLabel(this);
    m_ticketNumber->setObjectName(QStringLiteral("TicketNumberLabel"));
    m_ticketNumber->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pay->addRow(QStringLiteral("欠款金额："), m_owed);
    pay->addRow(QStringLiteral("整单优惠："), m_ticketDiscount);
    pay->addRow(QStringLiteral("抹零："), m_roundOff);
    m_storedValuePay = new QLineEdit(this);
    m_storedValuePay->setObjectName(QStringLiteral("StoredValuePayEdit"));
    m_storedValuePay->setPlaceholderText(QStringLiteral("会员储值支付的金额"));
    // Locked until takeMember() has found a member; redeeming points also needs a rate above 0.
    m_storedValuePay->setEnabled(false);
    m_redeemPoints = new QLineEdit(this);
    m_redeemPoints->setObjectName(QStringLiteral("RedeemPointsEdit"));
    m_redeemPoints->setPlaceholderText(QStringLiteral("抵现的积分"));
    m_redeemPoints->setEnabled(false);
    auto* memberPay = new QHBoxLayout;
    memberPay->addWidget(m_storedValuePay, 1);
    memberPay->addWidget(new QLabel(QStringLiteral("积分："), this));
    memberPay->addWidget(m_redeemPoints, 1);
    pay->addRow(QStringLiteral("储值支付："), memberPay);
    pay->addRow(QStringLiteral("实收现金："), m_paid);
    pay->addRow(m_tenders);
    pay->addRow(QStringLiteral("退款方式："), m_refundMethod);
    pay->addRow(QStringLiteral("找零："), m_change);
    m_checkout = new QPushButton(QStringLiteral("结账 (F12)"), this);
    m_checkout->setObjectName(QStringLiteral("CheckoutButton"));
    m_checkout->setFont(big);
    m_reprint = new QPushButton(QStringLiteral("补打小票"), this);
    m_reprint->setObjectName(QStringLiteral("ReprintButton"));
    m_reprintNumber = new QLineEdit(this);
    m_reprintNumber->setObjectName(QStringLiteral("ReprintNumberEdit"));
    m_reprintNumber->setPlaceholderText(QStringLiteral("小票号"));
    m_empty = new QPushButton(QStringLiteral("清空 (Esc)"), this);
    m_empty->setObjectName(QStringLiteral("EmptyBasketButton"));
    // The customer's side holds the last ticket and its reprint; the paying side ends with the checkout.
    customer->addRow(QStringLiteral("小票号："), m_ticketNumber);
    auto* reprintRow = new QHBoxLayout;
    reprintRow->addWidget(m_reprintNumber, 1);
    reprintRow->addWidget(m_reprint);
    customer->addRow(QStringLiteral("补打："), reprintRow);
    // Said once a run when a checkout printed nothing because no receipt printer was chosen.
    m_receiptNotice = new QLabel(this);
    m_receiptNotice->setObjectName(QStringLiteral("ReceiptNoticeLabel"));
    m_receiptNotice->setWordWrap(true);
    m_receiptNotice->hide();
    customer->addRow(m_receiptNotice);
    lower->addLayout(customer, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_empty);
    buttons->addWidget(m_checkout, 1);
    pay->addRow(buttons);
    lower->addLayout(pay, 1);
    layout->addLayout(lower);

    connect(m_scan, &QLineEdit::returnPressed, this, guarded(this, [this] {
                // A code that was taken clears the box; one that was not stays selected, so that
                // the next scan overwrites it.
                if (scan(m_scan->text(), this))
                    m_scan->clear();
                else
                    m_scan->selectAll();
            }));
    connect(m_grid, &QTableWidget::cellChanged, this, guarded(this, [this](int row, int column) {
                // showLines() sets items too, and each of them raises this signal. Without the
                // test they would count as edits and start showLines() again from within itself.
                if (!m_showing)
                    cellEdited(row, column);
            }));
    // textChanged also fires when the code sets a text, so emptyBasket() and takeMember() pass
    // through showFigures() several times.
    for (QLineEdit* e : {m_owed, m_paid, m_ticketDiscount, m_storedValuePay, m_redeemPoints})
        connect(e, &QLineEdit::textChanged, this, [this] { showFigures(); });
    connect(m_memberEdit, &QLineEdit::returnPressed, this, guarded(this, [this] { takeMember(m_memberEdit->text()); }));
    connect(m_roundOff, &QComboBox::currentIndexChanged, this, [this] { showFigures(); });
    connect(m_tenders, &QTableWidget::cellChanged, this, [this] { showFigures(); });
    connect(m_returnButton, &QPushButton::toggled, this, [this](bool on) { setReturnMode(on); });
    auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(f8, &QShortcut::activated, this, [this] { setReturnMode(!m_returnMode); });
    connect(m_returns, &ReturnPanel::returnsChosen, this,
            guarded(this, [this](const std::vector<ReturnPanel::Chosen>& chosen) { addReturnsOfTicket(chosen); }));
    connect(m_checkout, &QPushButton::clicked, this, guarded(this, [this] { checkout(); }));
    connect(m_reprint, &QPushButton::clicked, this, guarded(this, [this] { reprint(); }));
    connect(m_empty, &QPushButton::clicked, this, guarded(this, [this] { askToEmpty(); }));
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, guarded(this, [this] { checkout(); }));
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, guarded(this, [this] { askToEmpty(); }));
    // The window is still hidden here, so only the customer number is set; the list of customers
    // is filled by showEvent().
    proposeCustomer();
    fillMethods();
    m_data.follow(this, {Schema::PaymentMethod::table}, guarded(this, [this] { fillMethods(); }));
    showLines();
}

// Refills the method boxes from the shop's list and keeps each box's choice where the method still
// exists. It runs at building, at showing, before each checkout and for changes of the payment
// method table; an unchanged list returns at once and leaves the boxes alone.
void CounterWindow::fillMethods() {
    const QStringList methods = CounterActions::paymentMethods(m_data.database());
    if (methods == m_methods)
        return;
    m_methods = methods;
    QStringList others = methods;
    // Cash has its own field, m_paid, where the amount handed over may exceed what is due.
    others.removeAll(Schema::PaymentMethod::cash);
    for (int r = 0; r < tenderRows; ++r) {
        auto* box = static_cast<QComboBox*>(m_tenders->cellWidget(r, TenderMethod));
        const QString was = box->currentText();
        box->clear();
        box->addItems(others);
        // A box without a choice starts at the entry of its own row: with two other methods, rows
        // 0, 1 and 2 start at entries 0, 1 and 1. A method gone from the list gives -1, which
        // max() turns into the first entry.
        box->setCurrentIndex(
            std::max(0, was.isEmpty() ? std::min(r, int(others.size()) - 1) : int(others.indexOf(was))));
    }
    const QString refund = m_refundMethod->currentText();
    m_refundMethod->clear();
    m_refundMethod->addItems(methods);
    m_refundMethod->setCurrentIndex(std::max(0, int(methods.indexOf(refund))));
}

void CounterWindow::setReturnMode(bool on) {
    m_returnMode = on;
    // Keeps the button in step when the mode changes by F8 or by emptying. setChecked() calls back
    // here through toggled, and the test ends that round.
    if (m_returnButton->isChecked() != on)
        m_returnButton->setChecked(on);
    m_scan->setPlaceholderText(on ? QStringLiteral("退货：扫码或输入商品编码，回车")
                                  : QStringLiteral("扫码或输入商品编码，回车"));
}

QString CounterWindow::lastTicketNumber() const { return m_ticketNumber->text(); }

void CounterWindow::placeBesideOwner() {
    if (m_placed || !parentWidget())
        return;
    // Placed once only, so that a position the user has chosen since is kept.
    m_placed = true;
    // Over the right part of the main window, so that its scan box and lower panel stay in sight.
    const QRect owner = parentWidget()->geometry();
    // Over an owner from x 0 to 1919, a window 780 wide goes to 1919 - 780 - 20 = 1119. Over a
    // narrow owner max() holds it at the owner's left edge.
    move(std::max(owner.left(), owner.right() - width() - 20), owner.top() + 30);
}

// Brings the window to the front and gives the scan box the keyboard, unlike the showing in
// scan(), which leaves the focus with another window the code came from.
void CounterWindow::open() {
    placeBesideOwner();
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    m_scan->setFocus();
}

// Takes one code into the basket, from this window's box or from another window, over which the
// messages then appear. Returns true when the basket took the code; false covers a refused or
// unknown code, goods without stock, a limit reached and a style left without a choice.
bool CounterWindow::scan(const QString& code, QWidget* messageParent) {
    CounterActions::ScanFound found;
    try {
        found = CounterActions::lookUp(m_data, code);
    } catch (const CheckoutRefused& refused) {
        dialogs().information(messageParent, refused.text());
        return false;
    }
    // Goods can come back when none are left, so a return accepts NoStock as well. A code not
    // found at all goes on to the search for a style below.
    if (m_returnMode && found.kind != CounterActions::ScanFound::Kind::None) {
        if (!addReturnByCode(found))
            return false;
        if (!isVisible())
            open();
        return true;
    }
    switch (found.kind) {
    // pickStyleVariant() has three outcomes: no value means there is no such style and the message
    // follows; an empty text ends without a message; a code goes through scan() again and so meets
    // the same checks as a scanned one.
    case CounterActions::ScanFound::Kind::None: {
        // No code: a style number shows the style, whose chosen colour and size is scanned instead.
        if (const std::optional<QString> picked = m_shop.pickStyleVariant(found.code, messageParent))
            return !picked->isEmpty() && scan(*picked, messageParent);
        dialogs().information(messageParent, QStringLiteral("没有找到编码为“%1”的商品。").arg(found.code));
        return false;
    }
    case CounterActions::ScanFound::Kind::NoStock:
        dialogs().information(messageParent, QStringLiteral("编码为“%1”的商品已经没有库存。").arg(found.code));
        return false;
    case CounterActions::ScanFound::Kind::InStock:
        break;
    }
    if (!addLine(found))
        return false;
    if (!isVisible()) {
        // Shown beside the window the code came from, which keeps the focus for the next scan.
        setAttribute(Qt::WA_ShowWithoutActivating, messageParent != this);
        placeBesideOwner();
        show();
        // Taken back at once, so that a later show() activates the window again.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    return true;
}

bool CounterWindow::addLine(const CounterActions::ScanFound& found) {
    // A code already in the basket takes one more; otherwise the oldest stock-in with stock.
    for (const DataModule::CodedStock& record : found.withStock)
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (!m_lines[i].isReturn && m_lines[i].record.key == record.key)
                return changeQuantity(int(i), 1);
    Line line;
    // front() needs at least one record: scan() calls this for InStock only. The list is oldest
    // first, so this is the oldest purchase with stock.
    line.record = found.withStock.front();
    // The other purchases stay with the line: stockOf() counts them, the day box offers them, and
    // basket() passes them on for a quantity the chosen one cannot cover.
    line.choices = found.withStock;
    line.price = line.record.salePrice;
    line.quantity = QStringLiteral("1");
    m_lines.push_back(std::move(line));
    showLines();
    // The keys +, - and Delete act on the grid's current row, so the new line becomes it.
    m_grid->setCurrentCell(int(m_lines.size()) - 1, Quantity);
    return true;
}

bool CounterWindow::addReturnByCode(const CounterActions::ScanFound& found) {
    // Back to the code's latest purchase, at most at its sale price (asked in the price cell).
    Line line;
    line.record = found.all.back();
    line.choices = {line.record};
    line.price = line.record.salePrice;
    line.quantity = QStringLiteral("1");
    line.isReturn = true;
    m_lines.push_back(std::move(line));
    // Must come before the edit below, since the row and its price item exist only after the grid
    // is rebuilt.
    showLines();
    const int row = int(m_lines.size()) - 1;
    m_grid->setCurrentCell(row, Price);
    // The sale price is only a proposal and the upper limit; the cell opens at once for the price
    // really paid back.
    m_grid->editItem(m_grid->item(row, Price));
    return true;
}

// Takes the lines chosen in the return panel into the basket. A line is known by the sale record
// it returns, so choosing it again raises its quantity instead of adding a second line that would
// have a limit of its own.
void CounterWindow::addReturnsOfTicket(const std::vector<ReturnPanel::Chosen>& chosen) {
    for (const ReturnPanel::Chosen& c : chosen) {
        const Tickets::Line& sale = *c.line;
        auto same = std::find_if(m_lines.begin(), m_lines.end(),
                                 [&](const Line& l) { return l.isReturn && l.returns == sale.sale; });
        if (same != m_lines.end()) {
            const double now = numberOf(same->quantity).value_or(0) + c.quantity;
            // The margin of 1e-9 absorbs binary rounding: 0.1 + 0.2 gives 0.30000000000000004 and
            // must still pass for a limit of 0.3. With 3 returnable and 2 in the basket, 2 more
            // make 4 and are refused.
            if (now > same->returnable + 1e-9) {
                dialogs().information(this,
                                      QStringLiteral("“%1”最多还能退 %2。").arg(sale.name, number(same->returnable)));
                return;
            }
            same->quantity = number(now);
            continue;
        }
        Line line;
        // Only the texts are filled in, for the grid and the receipt; which stock the goods go
        // back to follows from the sale in `returns`.
        line.record.name = sale.name;
        line.record.model = sale.model;
        line.record.code = sale.code;
        line.price = number(sale.price);
        line.quantity = number(c.quantity);
        line.isReturn = true;
        line.returns = sale.sale;
        // The difference goes through its shown text, so that the limit checked later is the very
        // number a message names.
        line.returnable = Texts::toNumber(number(sale.quantity - sale.returned));
        m_lines.push_back(std::move(line));
    }
    // The customer of the ticket, unless the basket already names one.
    if (const auto& ticket = m_returns->ticket();
        ticket && !ticket->lines.empty() && Texts::trimControl(m_customer->currentText()).isEmpty()) {
        const Tickets::Line& first = ticket->lines.front();
        m_customer->setCurrentText(first.customer);
        m_contact->setText(first.contact);
        m_address->setText(first.address);
        // Proposes the method the ticket was first paid by; one that is not in the shop's list
        // gives -1 and so the first entry.
        if (!ticket->tenders.empty())
            m_refundMethod->setCurrentIndex(std::max(0, int(m_methods.indexOf(ticket->tenders.front().method))));
    }
    showLines();
    if (!isVisible())
        open();
}

// Rebuilds the whole grid from m_lines and then the figures. m_showing stays set during the
// rebuild, so that the cells written here are not taken for edits. Code that changes a line calls
// this afterwards, and whoever needs a current cell sets it after the call.
void CounterWindow::showLines() {
    m_showing = true;
    m_grid->setRowCount(int(m_lines.size()));
    for (int r = 0; r < int(m_lines.size()); ++r) {
        const Line& line = m_lines[size_t(r)];
        auto cell = [&](int column, const QString& text, bool editable) {
            auto* item = new QTableWidgetItem(text);
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (column >= Price)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid owns the item and deletes the one it replaces, so a pointer to an item must
            // not be kept across showLines().
            m_grid->setItem(r, column, item);
        };
        cell(Name, line.record.name, false);
        cell(Model, line.record.model, false);
        cell(Code, line.record.code, false);
        // A ticket's return goes back at the price paid; one by code is asked its price.
        cell(Price, line.price, !line.isReturn || line.returns < 0);
        // The sign is for display only: the line keeps 2 where the cell shows -2, and cellEdited()
        // drops the sign again.
        cell(Quantity, line.isReturn ? QStringLiteral("-") + line.quantity : line.quantity, true);
        cell(Discount, line.discount, !line.isReturn);
        // The amount is price times quantity before any discount, so a return of 2 at 5 shows -10;
        // discounts appear only in the total. A text that is no number leaves the cell empty.
        const std::optional<double> price = numberOf(line.price), quantity = numberOf(line.quantity);
        cell(Amount,
             price && quantity ? number(CounterActions::lineAmount(*price, line.isReturn ? -*quantity : *quantity))
                               : QString(),
             false);
        auto* damaged = new QTableWidgetItem;
        if (line.isReturn) {
            // Only a return can be ticked as damaged; a sale's cell has no check box.
            damaged->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            damaged->setCheckState(line.damaged ? Qt::Checked : Qt::Unchecked);
        } else {
            damaged->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_grid->setItem(r, Damaged, damaged);
        if (line.isReturn) {
            for (int c = 0; c < ColumnCount; ++c)
                if (QTableWidgetItem* item = m_grid->item(r, c))
                    item->setForeground(QColor(200, 0, 0));
        }
        if (line.choices.size() > 1 && !line.isReturn) {
            // Another stock-in of the same code may be picked.
            auto* days = new QComboBox(m_grid);
            days->setObjectName(QStringLiteral("CounterStockDay"));
            int current = 0;
            for (size_t c = 0; c < line.choices.size(); ++c) {
                days->addItem(QStringLiteral("%1（库存 %2）")
                                  .arg(Texts::date(line.choices[c].day), number(line.choices[c].stock)));
                if (line.choices[c].key == line.record.key)
                    current = int(c);
            }
            days->setCurrentIndex(current);
            // `activated` fires for a choice by the user and not for setCurrentIndex() above. The
            // captured row stays right because removing a line rebuilds the boxes.
            connect(days, &QComboBox::activated, this,
                    guarded(this, [this, r](int choice) { chooseRecord(r, choice); }));
            // An item that cannot be edited lies behind the box, so that no editor opens in this
            // cell.
            m_grid->setItem(r, StockDay, new QTableWidgetItem);
            m_grid->item(r, StockDay)->setFlags(Qt::ItemIsEnabled);
            m_grid->setCellWidget(r, StockDay, days);
        } else {
            // The row may have shown a line with a day box before; left in place, the box would
            // cover the date.
            m_grid->removeCellWidget(r, StockDay);
            cell(StockDay, line.record.day.isValid() ? Texts::date(line.record.day) : QString(), false);
        }
    }
    m_showing = false;
    showFigures();
}

// Works out the figures of the basket as it stands and writes nothing. The rights are not checked,
// so a discount above the seller's limit still shows its total; approval is asked for only at
// checkout. Throws for a basket that cannot be worked out, so each caller catches AppError.
CheckoutResult CounterWindow::shownFigures() const {
    const Basket b = basket();
    CounterActions::Rules rules;
    rules.checkRights = false;
    bool byTicket = false;
    for (const BasketLine& l : b.lines)
        byTicket = byTicket || (l.isReturn && l.returns >= 0);
    // Only a return by ticket can cancel arrears, so other baskets skip this database read at
    // every keystroke.
    if (byTicket)
        rules.cancels = CounterActions::cancelledArrears(m_data.database(), b);
    return CounterActions::figures(b, rules);
}

void CounterWindow::showFigures() {
    // The figures worked out once for both labels (a return by ticket reads what its sale still owes).
    QString total = QStringLiteral("0"), change = QStringLiteral("0");
    // figures() refuses an empty basket, so its 0 is set here without asking.
    if (!m_lines.empty()) {
        try {
            const CheckoutResult r = shownFigures();
            total = number(r.total);
            change = r.refund > 0 ? QStringLiteral("应退 ") + number(r.refund) : number(r.change);
        } catch (const AppError&) {
            // This runs while the user types, where a text is often unfinished: a dash stands in
            // for the figures, and the message is left to the checkout.
            total = change = QStringLiteral("—");
        }
    }
    m_total->setText(QStringLiteral("合计：") + total);
    m_change->setText(change);
}

// Gives the amount showFigures() puts into the total label, worked out anew from the current
// basket: 0 for an empty one, a dash for one that figures() refuses.
QString CounterWindow::totalText() const {
    if (m_lines.empty())
        return QStringLiteral("0");
    try {
        return number(shownFigures().total);
    } catch (const AppError&) {
        return QStringLiteral("—");
    }
}

// The same for the change label: a refund of 12.5 gives “应退 12.5”, a ticket without a refund the
// bare change.
QString CounterWindow::changeText() const {
    if (m_lines.empty())
        return QStringLiteral("0");
    try {
        const CheckoutResult r = shownFigures();
        return r.refund > 0 ? QStringLiteral("应退 ") + number(r.refund) : number(r.change);
    } catch (const AppError&) {
        return QStringLiteral("—");
    }
}

// Checks an edited cell against its line before storing it. A refused price or quantity never
// reaches m_lines, so rebuilding the grid brings back the former text.
void CounterWindow::cellEdited(int row, int column) {
    if (row < 0 || row >= int(m_lines.size()))
        return;
    Line& line = m_lines[size_t(row)];
    // The tick decides only where the goods go, not an amount, so nothing needs to be rebuilt.
    if (column == Damaged) {
        if (line.isReturn)
            line.damaged = m_grid->item(row, Damaged)->checkState() == Qt::Checked;
        return;
    }
    if (column != Price && column != Quantity && column != Discount)
        return;
    QString typed = Texts::trimControl(m_grid->item(row, column)->text());
    if (column == Discount) {
        line.discount = typed;
        showLines(); // a discount that is no discount shows "—" and is named at checkout
        return;
    }
    std::optional<double> value = numberOf(typed);
    if (line.isReturn && column == Quantity && value) {
        // With -2 shown, typing 3 or -3 both store 3; otherwise the test for 0 and below would
        // refuse each quantity typed with its sign.
        value = std::abs(*value); // typed with its sign as shown, or without
        typed = number(*value);
    }
    QString refusal;
    // The first rule broken gives the message. The test for a missing value must stay first,
    // because the later ones read *value. A return by code has no upper quantity here but a
    // highest price: at a sale price of 20, 20 passes and 20.01 is refused; a sale price that is
    // no number sets no limit.
    if (!value)
        refusal = QStringLiteral("“%1”不是有效的数字。").arg(typed);
    else if (column == Quantity && *value <= 0)
        refusal = QStringLiteral("数量必须大于0。");
    else if (column == Quantity && !line.isReturn && *value > stockOf(line))
        refusal = QStringLiteral("“%1”库存只有 %2。").arg(line.record.name, number(stockOf(line)));
    else if (column == Quantity && line.isReturn && line.returns >= 0 && *value > line.returnable + 1e-9)
        refusal = QStringLiteral("“%1”最多还能退 %2。").arg(line.record.name, number(line.returnable));
    else if (column == Price && *value < 0)
        refusal = QStringLiteral("售价不能小于0。");
    else if (column == Price && line.isReturn && numberOf(line.record.salePrice) &&
             *value > *numberOf(line.record.salePrice))
        refusal = QStringLiteral("退货单价不能超过“%1”的售价 %2。").arg(line.record.name, line.record.salePrice);
    if (!refusal.isEmpty()) {
        dialogs().information(this, refusal);
        showLines(); // the value it had
        return;
    }
    (column == Price ? line.price : line.quantity) = typed;
    showLines();
}

// Adds `by` to a line's quantity and removes the line when nothing is left, which counts as
// success. A limit that is exceeded gives a message, false and an unchanged line.
bool CounterWindow::changeQuantity(int row, double by) {
    if (row < 0 || row >= int(m_lines.size()))
        return false;
    Line& line = m_lines[size_t(row)];
    // So + and - move the number as shown: on a return shown as -1, - gives -2 (kept as 2), while
    // + reaches 0 and removes the line.
    if (line.isReturn)
        by = -by; // a return line's quantity is shown below 0
    // A quantity that cannot be read counts as 0.
    const double now = numberOf(line.quantity).value_or(0) + by;
    if (now <= 0) {
        removeLine(row);
        return true;
    }
    if (line.isReturn && line.returns >= 0 && now > line.returnable + 1e-9) {
        dialogs().information(this,
                              QStringLiteral("“%1”最多还能退 %2。").arg(line.record.name, number(line.returnable)));
        return false;
    }
    if (!line.isReturn && now > stockOf(line)) {
        dialogs().information(this, QStringLiteral("“%1”库存只有 %2。").arg(line.record.name, number(stockOf(line))));
        return false;
    }
    line.quantity = number(now);
    showLines();
    // Rebuilding the grid may move the current cell; setting it again lets + and - be pressed
    // repeatedly on the same line.
    m_grid->setCurrentCell(row, Quantity);
    return true;
}

void CounterWindow::removeLine(int row) {
    if (row < 0 || row >= int(m_lines.size()))
        return;
    m_lines.erase(m_lines.begin() + row);
    showLines();
    // Goes to the line that moved up into this row, or to the last one: after removing row 2 of
    // three, row 1 is current.
    if (!m_lines.empty())
        m_grid->setCurrentCell(std::min(row, int(m_lines.size()) - 1), Quantity);
}

void CounterWindow::chooseRecord(int row, int choice) {
    if (row < 0 || row >= int(m_lines.size()))
        return;
    Line& line = m_lines[size_t(row)];
    if (choice < 0 || choice >= int(line.choices.size()))
        return;
    // Quantity and discount stay, but the price becomes that of the chosen purchase and replaces a
    // typed one. `choices` is unchanged, so the limit from stockOf() stays the same.
    line.record = line.choices[size_t(choice)];
    line.price = line.record.salePrice;
    showLines();
}

// Adds up the stock of all the line's purchases, since a checkout goes on from the chosen one to
// the others: purchases with 3 and 4 allow a quantity of 7. The stocks are those found at the
// scan.
double CounterWindow::stockOf(const Line& line) {
    double all = 0;
    for (const DataModule::CodedStock& purchase : line.choices)
        all = CounterActions::addAmounts(all, purchase.stock);
    return all;
}

bool CounterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        // While a cell is edited its editor takes the keys: these reach the grid only between edits.
        const auto* key = static_cast<QKeyEvent*>(event);
        // -1 when no cell is current; changeQuantity() and removeLine() ignore a row outside the
        // lines.
        const int row = m_grid->currentRow();
        switch (key->key()) {
        case Qt::Key_Plus:
            runGuarded(this, [&] { changeQuantity(row, 1); });
            // True ends the event here, so that the view does not act on the same key as well.
            return true;
        case Qt::Key_Minus:
            runGuarded(this, [&] { changeQuantity(row, -1); });
            return true;
        case Qt::Key_Delete:
            runGuarded(this, [&] { removeLine(row); });
            return true;
        case Qt::Key_Escape: // the view takes Esc for itself before the window's shortcut sees it
            runGuarded(this, [&] { askToEmpty(); });
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Collects the lines and fields as typed, without judging them; that is left to figures() and
// checkout(). The lines keep the order of the grid, so the line number of a refusal is also its
// row.
Basket CounterWindow::basket() const {
    Basket b;
    for (const Line& line : m_lines) {
        // The chosen purchase first, then the others oldest first.
        std::vector<qint64> more;
        for (const DataModule::CodedStock& purchase : line.choices)
            if (purchase.key != line.record.key)
                more.push_back(purchase.key);
        // Filled by position: the order must follow the fields of BasketLine. Name, model, code,
        // price, quantity and discount are all texts, so two swapped ones would still compile.
        BasketLine l{line.record.key,  std::move(more), line.record.name, line.record.model,
                     line.record.code, line.record.day, line.price,       line.quantity,
                     line.discount,    line.isReturn,   line.returns,     line.damaged};
        b.lines.push_back(std::move(l));
    }
    b.owed = m_owed->text();
    b.paid = m_paid->text();
    for (int r = 0; r < tenderRows; ++r) {
        const auto* box = static_cast<const QComboBox*>(m_tenders->cellWidget(r, TenderMethod));
        const QTableWidgetItem* amount = m_tenders->item(r, TenderAmount);
        // Rows without an amount are left out; an empty text would otherwise go in as an amount
        // that is no number and have the basket refused.
        if (amount && !amount->text().trimmed().isEmpty())
            b.tenders.push_back({box->currentText(), amount->text()});
    }
    b.ticketDiscount = m_ticketDiscount->text();
    b.roundOff = RoundOff(m_roundOff->currentIndex());
    b.refundMethod = m_refundMethod->currentText();
    b.day = m_date->text();
    b.customerNumber = m_customerNumber->text();
    b.customer = m_customer->currentText();
    b.address = m_address->text();
    b.contact = m_contact->text();
    b.remark = m_remark->text();
    b.seller = m_shop.currentUser();
    b.approvedBy = m_approvedBy;
    b.member = m_member;
    b.memberDiscount = m_memberDiscount;
    b.storedValue = m_storedValuePay->text();
    b.redeemPoints = m_redeemPoints->text();
    b.redeemRate = m_redeemRate;
    return b;
}

// Makes the receipt of a ticket just written, from the basket's texts and the figures of its
// checkout. Both must belong together: result.parts is read by the index of the basket's lines.
// The member's fields are added by checkout().
Receipt CounterWindow::receiptOf(const Basket& basket, const CheckoutResult& result) const {
    Receipt r;
    r.time = currentClock().now();
    r.ticketNumber = result.ticketNumber;
    r.customerNumber = Texts::trimControl(basket.customerNumber);
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        // A line prints one row for each price it was sold at: 3 pieces for 10 yuan may come as 2
        // at 3.33 and 1 at 3.34.
        for (const PricedPart& part : result.parts[i]) {
            const double quantity = line.isReturn ? -part.quantity : part.quantity;
            const double price = Texts::toNumber(part.price);
            Receipt::Line out{line.name,
                              line.model,
                              number(quantity),
                              number(price),
                              number(CounterActions::lineAmount(price, quantity)),
                              QString(),
                              line.isReturn};
            // The list price is given only where the price paid differs from it. Comparing in
            // cents keeps 5 and 5.00, or a binary remainder, from counting as a difference.
            if (!line.isReturn && Money::cents(price) != Money::cents(Texts::toNumber(line.price)))
                out.listPrice = number(Texts::toNumber(line.price));
            r.lines.push_back(std::move(out));
        }
    }
    r.goods = number(result.goods);
    r.discount = number(result.discount);
    r.roundOff = number(result.roundOff);
    r.returned = number(result.returned);
    r.cancelled = number(result.cancelled);
    r.total = number(result.total);
    r.owed = number(result.owed);
    r.paid = number(result.paid);
    r.change = number(result.change);
    // The result holds cash net of change, while the receipt tells what was handed over: 87.5 kept
    // and 12.5 change print as 100. Amounts of 0 or below are no payments and are left out.
    for (const auto& [method, amount] : result.tenders)
        if (amount > 0)
            r.tenders.emplace_back(method,
                                   number(method == Schema::PaymentMethod::cash ? amount + result.change : amount));
    r.refundMethod = result.refundMethod;
    r.user = m_shop.currentUser();
    return r;
}

// Makes the receipt of a stored ticket, marked as a reprint. Quantities and amounts already carry
// their sign here, so a quantity below 0 is what tells a return.
Receipt CounterWindow::receiptOf(const Tickets::Ticket& ticket) const {
    Receipt r;
    r.time = QDateTime::fromString(ticket.time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    r.ticketNumber = ticket.number;
    r.customerNumber = ticket.customerNumber;
    r.reprinted = true;
    for (const Tickets::Line& line : ticket.lines) {
        Receipt::Line out{line.name,           line.model, number(line.quantity), number(line.price),
                          number(line.amount), QString(),  line.quantity < 0};
        if (line.discount > 0)
            out.listPrice = number(line.listPrice);
        r.lines.push_back(std::move(out));
    }
    r.goods = number(ticket.goods);
    r.discount = number(ticket.discount);
    r.roundOff = number(ticket.roundOff);
    r.returned = number(ticket.returned);
    r.cancelled = number(ticket.cancelled);
    r.total = number(ticket.due);
    r.owed = number(ticket.owed);
    double paid = 0;
    // An amount below 0 is money paid back: it names the refund method and is not listed as a
    // payment. The paid total is added up from what was given, where max() keeps a refund from
    // lowering it.
    for (const Tickets::Tender& t : ticket.tenders) {
        if (t.amount < 0)
            r.refundMethod = t.method;
        else
            r.tenders.emplace_back(t.method, number(t.given));
        paid += std::max(0.0, t.given);
    }
    r.paid = number(paid);
    r.change = number(ticket.change);
    r.user = ticket.user;
    if (const auto member = MemberAccounts::onTicket(m_data.database(), ticket.id)) {
        r.member = member->name;
        // Earned points get a plus sign; points taken back bring their own minus, and 0 stays
        // bare.
        r.pointsEarned =
            (member->pointsEarned > 0 ? QStringLiteral("+") : QString()) + QString::number(member->pointsEarned);
        r.memberBalance = number(Money::yuan(member->balance));
        r.memberPoints = QString::number(member->points);
    }
    return r;
}

// Asks for the super administrator's password and returns true only when it is right. The approval
// is kept in m_approvedBy and goes into every basket() until emptyBasket() clears it. Cancelling
// does not count as a wrong password; after three wrong ones the dialog no longer opens for this
// basket.
bool CounterWindow::askApproval(const QString& reason) {
    if (m_wrongPasswords >= 3) {
        dialogs().information(this, QStringLiteral("超级管理员的密码已经输错三次，这一单不能再打折或退货。"
                                                   "请清空收银台后重新开始。"));
        return false;
    }
    ManagerPasswordDialog ask(reason, this);
    if (ask.exec() != QDialog::Accepted)
        return false;
    if (!ManagerPasswordDialog::isManagerPassword(m_data.database(), ask.password())) {
        // Counted before the message is chosen, so the third wrong password already says that no
        // further try is left.
        ++m_wrongPasswords;
        dialogs().information(this, m_wrongPasswords >= 3
                                        ? QStringLiteral("密码不正确！已经输错三次，这一单不能再打折或退货。")
                                        : QStringLiteral("密码不正确！"));
        return false;
    }
    m_approvedBy = Schema::superAdministrator;
    return true;
}

// Writes the basket as a ticket, then empties the window, prints and reports, in that order.
void CounterWindow::checkout() {
    fillMethods();
    // Read once and kept: the retry after an approval and the receipt use this copy, the receipt's
    // lines among them, while the window itself is emptied.
    Basket checkedOut = basket();
    CheckoutResult result;
    // Goes round again only after a granted approval. The refused attempt wrote nothing, so the
    // same basket can be tried again with approvedBy set; success leaves by break, any other
    // refusal by return.
    for (;;) {
        try {
            result = CounterActions::checkout(m_data.database(), checkedOut);
            break;
        } catch (const CheckoutRefused& refused) {
            if (refused.needsApproval() && askApproval(refused.text())) {
                checkedOut.approvedBy = m_approvedBy;
                continue;
            }
            // For a refusal that needs approval, askApproval() has already said what was wrong, or
            // the user has cancelled, so a second message is left out.
            if (!refused.needsApproval())
                dialogs().information(this, refused.text());
            // Selects the line the refusal is about; -1 concerns the ticket as a whole.
            if (refused.line() >= 0 && refused.line() < m_grid->rowCount())
                m_grid->setCurrentCell(refused.line(), Quantity);
            return;
        }
    }
    // Saved: nothing below undoes it.
    Receipt receipt = receiptOf(checkedOut, result);
    if (!result.memberName.isEmpty()) {
        receipt.member = result.memberName;
        receipt.pointsEarned =
            (result.pointsEarned > 0 ? QStringLiteral("+") : QString()) + QString::number(result.pointsEarned);
        receipt.memberBalance = number(result.memberBalance);
        receipt.memberPoints = QString::number(result.memberPoints);
    }
    // Before the printing and the messages, which may fail or wait: goods already sold must not
    // stay in the basket, where F12 would sell them again.
    emptyBasket();
    // After emptyBasket(), because takeMember() in there clears this label.
    if (!result.memberName.isEmpty())
        m_memberInfo->setText(
            QStringLiteral("上一单会员 %1：本单积分 %2，储值余额 %3 元，积分 %4")
                .arg(receipt.member, receipt.pointsEarned, receipt.memberBalance, receipt.memberPoints));
    m_ticketNumber->setText(result.ticketNumber);
    m_reprintNumber->setText(result.ticketNumber);
    const CounterSettings printer = CounterSettings::load(m_settings);
    const QString printing = ReceiptPrint::print(receipt, printer);
    if (printer.receiptPrinter.isEmpty() && m_receiptNotice->isHidden()) {
        m_receiptNotice->setText(
            QStringLiteral("没有设置小票打印机，小票没有打印。可在“收银设置”里选择打印机，或用“补打小票”"
                           "存为 PDF。"));
        m_receiptNotice->show();
    }
    if (result.refund > 0)
        dialogs().information(
            this, QStringLiteral("退货完成，退款 %1 元（%2）。").arg(number(result.refund), result.refundMethod));
    else
        dialogs().information(this, QStringLiteral("结账完成，找零 %1 元。").arg(number(result.change)));
    // A text from print() tells why printing failed. It is reported after the result of the sale,
    // which stands regardless.
    if (!printing.isEmpty())
        dialogs().warning(this,
                          QStringLiteral("销售已经保存，但小票没有打印：%1。可以用“补打小票”再打印。").arg(printing));
    emit sold();
}

// Prints a stored ticket again by its number, which a checkout has filled in for the last one. The
// ticket is read from the database, so earlier ones can be printed too.
void CounterWindow::reprint() {
    const QString typed = Texts::trimControl(m_reprintNumber->text());
    if (typed.isEmpty()) {
        dialogs().information(this, QStringLiteral("还没有可以补打的小票。"));
        return;
    }
    const CounterSettings settings = CounterSettings::load(m_settings);
    const std::optional<Tickets::Ticket> ticket = Tickets::find(m_data.database(), typed);
    if (!ticket) {
        dialogs().information(this, QStringLiteral("没有找到小票号为“%1”的小票。").arg(typed));
        return;
    }
    if (settings.receiptPrinter.isEmpty()) {
        // No receipt printer: the ticket goes into a PDF the user names.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString path = dialogs().saveFile(
            this, QStringLiteral("补打小票"), QDir(folder).filePath(QStringLiteral("小票-%1.pdf").arg(ticket->number)),
            QStringLiteral("PDF 文件 (*.pdf)"));
        if (path.isEmpty())
            return;
        // A name typed without the ending gets it: “a” becomes “a.pdf”, while “a.PDF” stays as it
        // is.
        const QString failure = ReceiptPrint::printToPdf(
            receiptOf(*ticket), settings,
            path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
        if (!failure.isEmpty())
            dialogs().warning(this, QStringLiteral("小票没有存成 PDF：%1。").arg(failure));
        return;
    }
    const QString printing = ReceiptPrint::print(receiptOf(*ticket), settings);
    if (!printing.isEmpty())
        dialogs().warning(this, QStringLiteral("小票没有打印：%1。").arg(printing));
}

// Without lines nothing is asked and nothing is cleared, so a customer or member already entered
// stays.
void CounterWindow::askToEmpty() {
    if (m_lines.empty())
        return;
    if (!dialogs().confirm(this, QStringLiteral("收银台"), QStringLiteral("清空收银台里的全部商品吗？"),
                           Dialogs::Buttons::YesNo))
        return;
    emptyBasket();
}

void CounterWindow::emptyBasket() {
    // The lines go first: the field changes below run showFigures(), which shows 0 for an empty
    // basket instead of working out a half-cleared one.
    m_lines.clear();
    // Approval and the count of wrong passwords must end with the basket they were given for;
    // kept, they would carry over to the next customer.
    m_approvedBy.clear();
    m_wrongPasswords = 0;
    setReturnMode(false);
    m_returns->clear();
    m_owed->setText(QStringLiteral("0"));
    m_paid->clear();
    m_ticketDiscount->clear();
    m_roundOff->setCurrentIndex(0);
    m_refundMethod->setCurrentIndex(0);
    for (int r = 0; r < tenderRows; ++r)
        m_tenders->item(r, TenderAmount)->setText(QString());
    m_address->clear();
    m_contact->clear();
    m_remark->clear();
    // An empty text drops the member, locks the two member payments and takes stored value out of
    // the refund methods. The sale date is not reset here.
    takeMember(QString());
    proposeCustomer();
    showLines();
}

// Sets the ticket's member from a card or phone number. The former member, her discount and her
// payments are dropped first, so an unknown, inactive or otherwise refused member leaves the
// ticket with none. An empty text only drops.
void CounterWindow::takeMember(const QString& typed) {
    m_member = 0;
    m_memberDiscount = 0;
    m_storedValuePay->clear();
    m_redeemPoints->clear();
    if (!Texts::trimControl(typed).isEmpty()) {
        const std::optional<MemberAccounts::MemberRecord> found = MemberAccounts::find(m_data.database(), typed);
        if (!found) {
            dialogs().information(this,
                                  QStringLiteral("没有卡号或手机号为“%1”的会员。").arg(Texts::trimControl(typed)));
            m_memberEdit->selectAll();
        } else if (!found->active) {
            dialogs().information(this,
                                  QStringLiteral("会员 %1（卡号 %2）已停用，不能使用。").arg(found->name, found->card));
            m_memberEdit->selectAll();
        } else if (const QString breach = MemberAccounts::ledgerBreach(m_data.database(), found->id);
                   !breach.isEmpty()) {
            dialogs().information(this, breach);
            m_memberEdit->selectAll();
        } else {
            m_member = found->id;
            m_memberDiscount = found->discount;
            m_redeemRate = MemberAccounts::redeemRate(m_data.database());
            // A customer already named is kept, together with the contact; otherwise the member's
            // name, or her card number when she has no name, fills the field.
            if (Texts::trimControl(m_customer->currentText()).isEmpty()) {
                m_customer->setEditText(found->name.isEmpty() ? found->card : found->name);
                if (Texts::trimControl(m_contact->text()).isEmpty())
                    m_contact->setText(found->phone);
            }
        }
    } else {
        m_memberEdit->clear();
    }
    // A refund may go back to her stored value.
    const int stored = m_refundMethod->findText(storedValueMethod);
    if (m_member && stored < 0)
        m_refundMethod->addItem(storedValueMethod);
    else if (!m_member && stored >= 0)
        m_refundMethod->removeItem(stored);
    m_storedValuePay->setEnabled(m_member != 0);
    // m_redeemRate keeps its value after a member is dropped, so both conditions are needed.
    m_redeemPoints->setEnabled(m_member != 0 && m_redeemRate > 0);
    showMember();
    // Last, since the member's discount changes the total.
    showFigures();
}

void CounterWindow::showMember() {
    // Read again by id, so balance and points are those stored now and not those of the search.
    const std::optional<MemberAccounts::MemberRecord> m =
        m_member ? MemberAccounts::byId(m_data.database(), m_member) : std::nullopt;
    if (!m) {
        m_memberInfo->clear();
        return;
    }
    // The discount is stored as percent off and shown as tenths left to pay: 5 percent gives (100
    // - 5) / 10 = 9.5, shown as “9.5折”; without a discount that part is empty.
    m_memberInfo->setText(
        QStringLiteral("%1（%2%3）储值余额 %4 元，积分 %5")
            .arg(m->name.isEmpty() ? m->card : m->name, m->tierName,
                 m->discount > 0 ? QStringLiteral("，%1折").arg(Texts::general((100 - m->discount) / 10)) : QString(),
                 Texts::general(Money::yuan(m->balance)))
            .arg(m->points));
}

// Runs at building and after each emptying, so that each ticket starts with a number proposed for
// today's date; the field can still be changed.
void CounterWindow::proposeCustomer() {
    m_customerNumber->setText(SaleWriting::proposedCustomerNumber(currentClock().today()));
    fillCustomers();
}

// Does nothing while the window is hidden or the sales are still being loaded; each showing calls
// it again.
void CounterWindow::fillCustomers() {
    // Filled while shown; right after a login the sale records may still be loading: the customers come
    // with them.
    if (isVisible() && (m_data.salesLoaded() || !m_data.isPreloading()))
        FillComboWithValues(m_customer, m_data.valueList(Schema::Sale::table, Schema::Sale::customer));
}

// Qt marks the widget visible before it sends this event, so the isVisible() test in
// fillCustomers() already passes here.
void CounterWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(this, [this] {
        fillCustomers();
        fillMethods();
    });
}
