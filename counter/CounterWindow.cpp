#include "counter/CounterWindow.h"

#include "app/core/Clock.h"
#include "app/core/Settings.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/Proposals.h"
#include "app/ui/ShopOperations.h"
#include "store/SaleWriting.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { Name, Model, Code, StockDay, Price, Quantity, Amount, ColumnCount };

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
    resize(640, 480);
}

void CounterWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* scanRow = new QHBoxLayout;
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("CounterScanEdit"));
    m_scan->setPlaceholderText(QStringLiteral("扫码或输入商品编码，回车"));
    scanRow->addWidget(new QLabel(QStringLiteral("商品编码："), this));
    scanRow->addWidget(m_scan, 1);
    layout->addLayout(scanRow);

    m_grid = new QTableWidget(0, ColumnCount, this);
    m_grid->setObjectName(QStringLiteral("CounterGrid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                                       QStringLiteral("商品编码"), QStringLiteral("入库日期"), QStringLiteral("售价"),
                                       QStringLiteral("数量"), QStringLiteral("金额")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    const int widths[ColumnCount] = {0, 60, 110, 120, 64, 50, 72};
    for (int c = Model; c < ColumnCount; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    // A purchase to choose shows its day and stock whole, with room for the box's arrow.
    m_grid->setColumnWidth(
        StockDay,
        std::max(widths[StockDay], fontMetrics().horizontalAdvance(QStringLiteral("2026-11-01（库存 99999）")) + 36));
    m_grid->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setMinimumSectionSize(40);
    m_grid->verticalHeader()->setDefaultSectionSize(26);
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
    customer->addRow(QStringLiteral("客户编号："), m_customerNumber);
    customer->addRow(QStringLiteral("客户名称："), m_customer);
    customer->addRow(QStringLiteral("地址："), m_address);
    customer->addRow(QStringLiteral("联系方式："), m_contact);
    customer->addRow(QStringLiteral("备注："), m_remark);
    customer->addRow(QStringLiteral("销售日期："), m_date);
    lower->addLayout(customer, 1);

    auto* pay = new QFormLayout;
    m_owed = new QLineEdit(QStringLiteral("0"), this);
    m_owed->setObjectName(QStringLiteral("CounterOwedEdit"));
    m_paid = new QLineEdit(this);
    m_paid->setObjectName(QStringLiteral("PaidEdit"));
    m_paid->setPlaceholderText(QStringLiteral("空着即为应收金额"));
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("ChangeLabel"));
    m_change->setFont(big);
    pay->addRow(QStringLiteral("欠款金额："), m_owed);
    pay->addRow(QStringLiteral("实收："), m_paid);
    pay->addRow(QStringLiteral("找零："), m_change);
    m_checkout = new QPushButton(QStringLiteral("结账 (F12)"), this);
    m_checkout->setObjectName(QStringLiteral("CheckoutButton"));
    m_checkout->setFont(big);
    m_reprint = new QPushButton(QStringLiteral("补打小票"), this);
    m_reprint->setObjectName(QStringLiteral("ReprintButton"));
    m_empty = new QPushButton(QStringLiteral("清空 (Esc)"), this);
    m_empty->setObjectName(QStringLiteral("EmptyBasketButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_empty);
    buttons->addWidget(m_reprint);
    pay->addRow(buttons);
    pay->addRow(m_checkout);
    lower->addLayout(pay, 1);
    layout->addLayout(lower);

    connect(m_scan, &QLineEdit::returnPressed, this, guarded(this, [this] {
                if (scan(m_scan->text(), this))
                    m_scan->clear();
                else
                    m_scan->selectAll();
            }));
    connect(m_grid, &QTableWidget::cellChanged, this, guarded(this, [this](int row, int column) {
                if (!m_showing)
                    cellEdited(row, column);
            }));
    for (QLineEdit* e : {m_owed, m_paid})
        connect(e, &QLineEdit::textChanged, this, [this] { showFigures(); });
    connect(m_checkout, &QPushButton::clicked, this, guarded(this, [this] { checkout(); }));
    connect(m_reprint, &QPushButton::clicked, this, guarded(this, [this] { reprint(); }));
    connect(m_empty, &QPushButton::clicked, this, guarded(this, [this] { askToEmpty(); }));
    auto* f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(f12, &QShortcut::activated, this, guarded(this, [this] { checkout(); }));
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, guarded(this, [this] { askToEmpty(); }));
    proposeCustomer();
    showLines();
}

void CounterWindow::placeBesideOwner() {
    if (m_placed || !parentWidget())
        return;
    m_placed = true;
    // Over the right part of the main window, so that its scan box and lower panel stay in sight.
    const QRect owner = parentWidget()->geometry();
    move(std::max(owner.left(), owner.right() - width() - 20), owner.top() + 30);
}

void CounterWindow::open() {
    placeBesideOwner();
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    m_scan->setFocus();
}

bool CounterWindow::scan(const QString& code, QWidget* messageParent) {
    CounterActions::ScanFound found;
    try {
        found = CounterActions::lookUp(m_data, code);
    } catch (const CheckoutRefused& refused) {
        dialogs().information(messageParent, refused.text());
        return false;
    }
    switch (found.kind) {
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
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    return true;
}

bool CounterWindow::addLine(const CounterActions::ScanFound& found) {
    // A code already in the basket takes one more; otherwise the oldest stock-in with stock.
    for (const DataModule::CodedStock& record : found.withStock)
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i].record.key == record.key)
                return changeQuantity(int(i), 1);
    Line line;
    line.record = found.withStock.front();
    line.choices = found.withStock;
    line.price = line.record.salePrice;
    line.quantity = QStringLiteral("1");
    m_lines.push_back(std::move(line));
    showLines();
    m_grid->setCurrentCell(int(m_lines.size()) - 1, Quantity);
    return true;
}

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
            m_grid->setItem(r, column, item);
        };
        cell(Name, line.record.name, false);
        cell(Model, line.record.model, false);
        cell(Code, line.record.code, false);
        cell(Price, line.price, true);
        cell(Quantity, line.quantity, true);
        const std::optional<double> price = numberOf(line.price), quantity = numberOf(line.quantity);
        cell(Amount, price && quantity ? number(CounterActions::lineAmount(*price, *quantity)) : QString(), false);
        if (line.choices.size() > 1) {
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
            connect(days, &QComboBox::activated, this,
                    guarded(this, [this, r](int choice) { chooseRecord(r, choice); }));
            m_grid->setItem(r, StockDay, new QTableWidgetItem);
            m_grid->item(r, StockDay)->setFlags(Qt::ItemIsEnabled);
            m_grid->setCellWidget(r, StockDay, days);
        } else {
            m_grid->removeCellWidget(r, StockDay);
            cell(StockDay, Texts::date(line.record.day), false);
        }
    }
    m_showing = false;
    showFigures();
}

void CounterWindow::showFigures() {
    m_total->setText(QStringLiteral("合计：") + totalText());
    m_change->setText(changeText());
}

QString CounterWindow::totalText() const {
    double total = 0;
    for (const Line& line : m_lines) {
        const std::optional<double> price = numberOf(line.price), quantity = numberOf(line.quantity);
        if (!price || !quantity)
            return QStringLiteral("—");
        total = CounterActions::addAmounts(total, CounterActions::lineAmount(*price, *quantity));
    }
    return number(total);
}

QString CounterWindow::changeText() const {
    if (m_lines.empty())
        return QStringLiteral("0");
    try {
        return number(CounterActions::figures(basket()).change);
    } catch (const AppError&) {
        return QStringLiteral("—");
    }
}

void CounterWindow::cellEdited(int row, int column) {
    if (row < 0 || row >= int(m_lines.size()) || (column != Price && column != Quantity))
        return;
    Line& line = m_lines[size_t(row)];
    const QString typed = Texts::trimControl(m_grid->item(row, column)->text());
    const std::optional<double> value = numberOf(typed);
    QString refusal;
    if (!value)
        refusal = QStringLiteral("“%1”不是有效的数字。").arg(typed);
    else if (column == Quantity && *value <= 0)
        refusal = QStringLiteral("数量必须大于0。");
    else if (column == Quantity && *value > stockOf(line))
        refusal = QStringLiteral("“%1”库存只有 %2。").arg(line.record.name, number(stockOf(line)));
    else if (column == Price && *value < 0)
        refusal = QStringLiteral("售价不能小于0。");
    if (!refusal.isEmpty()) {
        dialogs().information(this, refusal);
        showLines(); // the value it had
        return;
    }
    (column == Price ? line.price : line.quantity) = typed;
    showLines();
}

bool CounterWindow::changeQuantity(int row, double by) {
    if (row < 0 || row >= int(m_lines.size()))
        return false;
    Line& line = m_lines[size_t(row)];
    const double now = numberOf(line.quantity).value_or(0) + by;
    if (now <= 0) {
        removeLine(row);
        return true;
    }
    if (now > stockOf(line)) {
        dialogs().information(this, QStringLiteral("“%1”库存只有 %2。").arg(line.record.name, number(stockOf(line))));
        return false;
    }
    line.quantity = number(now);
    showLines();
    m_grid->setCurrentCell(row, Quantity);
    return true;
}

void CounterWindow::removeLine(int row) {
    if (row < 0 || row >= int(m_lines.size()))
        return;
    m_lines.erase(m_lines.begin() + row);
    showLines();
    if (!m_lines.empty())
        m_grid->setCurrentCell(std::min(row, int(m_lines.size()) - 1), Quantity);
}

void CounterWindow::chooseRecord(int row, int choice) {
    if (row < 0 || row >= int(m_lines.size()))
        return;
    Line& line = m_lines[size_t(row)];
    if (choice < 0 || choice >= int(line.choices.size()))
        return;
    line.record = line.choices[size_t(choice)];
    line.price = line.record.salePrice;
    showLines();
}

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
        const int row = m_grid->currentRow();
        switch (key->key()) {
        case Qt::Key_Plus:
            runGuarded(this, [&] { changeQuantity(row, 1); });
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

Basket CounterWindow::basket() const {
    Basket b;
    for (const Line& line : m_lines) {
        // The chosen purchase first, then the others oldest first.
        std::vector<qint64> more;
        for (const DataModule::CodedStock& purchase : line.choices)
            if (purchase.key != line.record.key)
                more.push_back(purchase.key);
        b.lines.push_back({line.record.key, std::move(more), line.record.name, line.record.model, line.record.code,
                           line.record.day, line.price, line.quantity});
    }
    b.owed = m_owed->text();
    b.paid = m_paid->text();
    b.day = m_date->text();
    b.customerNumber = m_customerNumber->text();
    b.customer = m_customer->currentText();
    b.address = m_address->text();
    b.contact = m_contact->text();
    b.remark = m_remark->text();
    b.seller = m_shop.currentUser();
    return b;
}

Receipt CounterWindow::receiptOf(const Basket& basket, const CheckoutResult& result) const {
    Receipt r;
    r.time = currentClock().now();
    r.customerNumber = Texts::trimControl(basket.customerNumber);
    for (size_t i = 0; i < basket.lines.size(); ++i) {
        const BasketLine& line = basket.lines[i];
        r.lines.push_back({line.name, line.model, number(Texts::toNumber(line.quantity)),
                           number(Texts::toNumber(line.price)), number(result.amounts[i])});
    }
    r.total = number(result.total);
    r.owed = number(result.owed);
    r.paid = number(result.paid);
    r.change = number(result.change);
    r.user = m_shop.currentUser();
    return r;
}

void CounterWindow::checkout() {
    const Basket checkedOut = basket();
    CheckoutResult result;
    try {
        result = CounterActions::checkout(m_data.database(), checkedOut);
    } catch (const CheckoutRefused& refused) {
        dialogs().information(this, refused.text());
        if (refused.line() >= 0 && refused.line() < m_grid->rowCount())
            m_grid->setCurrentCell(refused.line(), Quantity);
        return;
    }
    // Saved: nothing below undoes it.
    m_lastReceipt = receiptOf(checkedOut, result);
    emptyBasket();
    const QString printing = ReceiptPrint::print(*m_lastReceipt, CounterSettings::load(m_settings));
    dialogs().information(this, QStringLiteral("结账完成，找零 %1 元。").arg(number(result.change)));
    if (!printing.isEmpty())
        dialogs().warning(this,
                          QStringLiteral("销售已经保存，但小票没有打印：%1。可以用“补打小票”再打印。").arg(printing));
    emit sold();
}

void CounterWindow::reprint() {
    if (!m_lastReceipt) {
        dialogs().information(this, QStringLiteral("还没有可以补打的小票。"));
        return;
    }
    const CounterSettings settings = CounterSettings::load(m_settings);
    if (settings.receiptPrinter.isEmpty()) {
        dialogs().information(this, QStringLiteral("还没有设置小票打印机，请在“收银设置”里选择。"));
        return;
    }
    const QString printing = ReceiptPrint::print(*m_lastReceipt, settings);
    if (!printing.isEmpty())
        dialogs().warning(this, QStringLiteral("小票没有打印：%1。").arg(printing));
}

void CounterWindow::askToEmpty() {
    if (m_lines.empty())
        return;
    if (!dialogs().confirm(this, QStringLiteral("收银台"), QStringLiteral("清空收银台里的全部商品吗？"),
                           Dialogs::Buttons::YesNo))
        return;
    emptyBasket();
}

void CounterWindow::emptyBasket() {
    m_lines.clear();
    m_owed->setText(QStringLiteral("0"));
    m_paid->clear();
    m_address->clear();
    m_contact->clear();
    m_remark->clear();
    proposeCustomer();
    showLines();
}

void CounterWindow::proposeCustomer() {
    m_customerNumber->setText(SaleWriting::proposedCustomerNumber(currentClock().today()));
    fillCustomers();
}

void CounterWindow::fillCustomers() {
    // Filled while shown; right after a login the sale records may still be loading: the customers come
    // with them.
    if (isVisible() && (m_data.salesLoaded() || !m_data.isPreloading()))
        FillComboWithValues(m_customer, m_data.valueList(Schema::Sale::table, Schema::Sale::customer));
}

void CounterWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(this, [this] { fillCustomers(); });
}
