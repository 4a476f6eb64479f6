/*
 * Shows what the shop owes its suppliers, takes payments and lists one supplier's account.
 * SupplierWindow keeps the purchase and payment totals in memory, joins and sorts them in
 * refresh(), and filters them in showSuppliers() without reading the database. From its current
 * row it opens the payment dialog or a statement window. Neither reports back to it: a write
 * reaches the open windows through the change feed, which marks the totals that are out of date
 * and has them read again. Amounts are held as whole fen and turned into yuan only for display.
 */
#include "suppliers/SupplierWindow.h"

#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/OpenOrActivateWindow.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "store/PaymentMethods.h"
#include "store/engine/Database.h"
#include "store/live/ComputedList.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An amount of 0 becomes an empty cell, so that the columns show only what really moved.
QVariant yuanOrNull(qint64 fen) { return fen == 0 ? QVariant() : QVariant(Money::yuan(fen)); }
// A supplier without a purchase or a payment has an invalid date for it, which is shown as an
// empty cell.
QVariant dayOrNull(const QDate& day) { return day.isValid() ? QVariant(day) : QVariant(); }

} // namespace

// The amount owed is fixed when the dialog opens and serves only as information; confirm() does
// not use it.
SupplierPaymentDialog::SupplierPaymentDialog(DataModule& data, ShopOperations& shop, QString supplier, qint64 owed,
                                             QWidget* parent)
    : QDialog(parent), m_data(data), m_shop(shop), m_supplier(std::move(supplier)) {
    setObjectName(QStringLiteral("SupplierPaymentDialog"));
    setWindowTitle(QStringLiteral("供应商付款"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("供应商："), new QLabel(m_supplier, this));
    // A negative amount is a credit: the label changes and the sign is dropped, so -500 fen
    // appears as 5 yuan under "已多付".
    form->addRow(owed < 0 ? QStringLiteral("已多付：") : QStringLiteral("应付欠款："),
                 new QLabel(Texts::general(Money::yuan(owed < 0 ? -owed : owed)), this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("SupplierPaymentAmount"));
    m_date = new DateBox(this);
    m_date->setObjectName(QStringLiteral("SupplierPaymentDate"));
    m_date->setDate(currentClock().today());
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("SupplierPaymentMethod"));
    m_method->addItems(PaymentMethods::names(data.database()));
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("SupplierPaymentRemark"));
    form->addRow(QStringLiteral("付款金额："), m_amount);
    form->addRow(QStringLiteral("付款日期："), m_date);
    form->addRow(QStringLiteral("付款方式："), m_method);
    form->addRow(QStringLiteral("备注："), m_remark);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("SupplierPaymentOk"));
    // Enter in one of the fields presses this button.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("SupplierPaymentCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, guarded(this, [this] {
                // The dialog closes only after a payment was written; after a refusal everything
                // typed is still there.
                if (confirm())
                    accept();
            }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool SupplierPaymentDialog::confirm() {
    // The values are matched by position, so their order has to follow PaymentInput. Amount and
    // date are handed over as typed, and it is pay() that accepts or refuses them.
    const SupplierAccounts::PaymentInput input{
        m_supplier, m_amount->text(), m_date->text(), m_method->currentText(), m_remark->text(), m_shop.currentUser()};
    try {
        // The moment of writing comes from the clock and is separate from the payment date, which
        // the user may set to another day.
        SupplierAccounts::pay(m_data.database(), input, currentClock().now());
    } catch (const SupplierAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
        // The amount is selected whatever the reason of the refusal, so that typing replaces it at
        // once. Only Refused is handled here; another exception leaves confirm() and goes to the
        // guarded click handler.
        m_amount->setFocus();
        m_amount->selectAll();
        return false;
    }
    return true;
}

// Builds the window and reads the first statement itself, so it is filled before it is shown. The
// supplier stays the same for the window's whole life.
SupplierStatementWindow::SupplierStatementWindow(DataModule& data, ShopOperations& shop, QString supplier,
                                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop), m_supplier(std::move(supplier)) {
    setObjectName(QStringLiteral("SupplierStatementWindow"));
    setWindowTitle(QStringLiteral("供应商对账单 - ") + m_supplier);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const DateRangeBoxes range = makeDateRangeBoxes(this, QStringLiteral("SupplierStatement"), currentClock().today());
    m_range = range.ticked;
    m_from = range.from;
    m_to = range.to;
    // The period proposed starts on the first of the current month: opened on 17 May, it starts on
    // 1 May.
    m_from->setDate(QDate(currentClock().today().year(), currentClock().today().month(), 1));
    auto* show = new QPushButton(QStringLiteral("查询"), this);
    show->setObjectName(QStringLiteral("SupplierStatementShow"));
    auto* print = new QPushButton(QStringLiteral("打 印"), this);
    print->setObjectName(QStringLiteral("SupplierStatementPrint"));
    auto* exportButton = new QPushButton(QStringLiteral("导出Excel"), this);
    exportButton->setObjectName(QStringLiteral("SupplierStatementExport"));
    auto* remove = new QPushButton(QStringLiteral("删除付款"), this);
    remove->setObjectName(QStringLiteral("DeleteSupplierPaymentButton"));
    // Only the super administrator sees the button. deletePayment() is given the user as well and
    // may still refuse.
    remove->setVisible(m_shop.currentUser() == Schema::superAdministrator);
    top->addWidget(m_range);
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(m_to);
    top->addWidget(show);
    top->addStretch(1);
    top->addWidget(remove);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);
    auto* balances = new QHBoxLayout;
    m_opening = new QLabel(this);
    m_opening->setObjectName(QStringLiteral("SupplierOpeningBalance"));
    m_closing = new QLabel(this);
    m_closing->setObjectName(QStringLiteral("SupplierClosingBalance"));
    balances->addWidget(new QLabel(QStringLiteral("供应商：") + m_supplier, this));
    balances->addStretch(1);
    balances->addWidget(m_opening);
    balances->addWidget(m_closing);
    layout->addLayout(balances);

    // The names and order of these columns have to match the value lists built in refresh(), which
    // are filled in by position.
    m_computed = new ComputedList(QStringLiteral("SupplierStatementRows"),
                                  QStringLiteral("day1 DATE, kind TEXT, info TEXT, bought REAL, returned REAL, "
                                                 "paid REAL, balance REAL, pid INTEGER"),
                                  this);
    m_rows = &m_computed->rows();
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("SupplierStatementGrid"));
    QVector<GridColumn> columns{plainColumn("day1", "日期", 90, Qt::AlignLeft, Footer::Text),
                                plainColumn("kind", "类别", 50, Qt::AlignLeft, Footer::None),
                                plainColumn("info", "摘要", 240, Qt::AlignLeft, Footer::None),
                                plainColumn("bought", "进货金额", 80, Qt::AlignRight, Footer::Sum),
                                plainColumn("returned", "退货金额", 80, Qt::AlignRight, Footer::Sum),
                                plainColumn("paid", "付款金额", 80, Qt::AlignRight, Footer::Sum),
                                plainColumn("balance", "应付余额", 80, Qt::AlignRight, Footer::None),
                                plainColumn("pid", "付款号", 60, Qt::AlignRight, Footer::None)};
    columns.front().footerText = QStringLiteral("合计");
    // The payment number is carried in the row for deleteCurrentPayment() but not shown. It is
    // hidden as the last column, so a column added after it would be hidden in its place.
    columns.back().visible = false;
    m_grid->setColumns(columns);
    m_grid->setDataset(m_rows);
    layout->addWidget(m_grid, 1);
    fitOnScreen(this, {880, 520});

    connect(show, &QPushButton::clicked, this, guarded(this, [this] { refresh(); }));
    connect(m_range, &QCheckBox::toggled, this, guarded(this, [this] { refresh(); }));
    connect(print, &QPushButton::clicked, this, guarded(this, [this] {
                // The balances are not rows of the grid, so the supplier and both balance labels
                // are passed along as text for the printout.
                m_shop.printList(m_grid, ShopOperations::PrintedList::SupplierStatement,
                                 m_supplier + QStringLiteral("    ") + m_opening->text() + QStringLiteral("    ") +
                                     m_closing->text());
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("供应商对账单")); }));
    connect(remove, &QPushButton::clicked, this, guarded(this, [this] { deleteCurrentPayment(); }));
    // A payment, a stock-in or a correction anywhere shows here too.
    data.follow(this, QStringList{Schema::Stock::table} + Schema::supplierTables(), guarded(this, [this] {
                    if (isVisible())
                        refresh();
                }));
    refresh();
}

// Runs on the button, on the tick box and on news from the feed, but not when a date is edited: a
// changed date takes effect with the next of these.
void SupplierStatementWindow::refresh() {
    QDate from, to;
    // Unticked, both dates stay invalid, which stands for no limit on either side.
    if (m_range->isChecked()) {
        from = m_from->date();
        to = m_to->date();
    }
    const SupplierAccounts::AccountStatement s = SupplierAccounts::statement(m_data.database(), m_supplier, from, to);
    m_opening->setText(QStringLiteral("期初应付：") + Texts::general(Money::yuan(s.opening)));
    m_closing->setText(QStringLiteral("期末应付：") + Texts::general(Money::yuan(s.closing)));
    std::vector<QVariantList> computed;
    computed.reserve(s.rows.size());
    using Row = SupplierAccounts::StatementRow;
    // Each row fills only the amount column of its own kind and leaves the other two empty. A
    // payment of 200 yuan has 200 under paid, nothing under bought and returned, and its number in
    // pid; purchases and returns have no pid.
    for (const Row& r : s.rows)
        computed.push_back({dayOrNull(r.day),
                            r.kind == Row::Purchase ? QStringLiteral("进货")
                            : r.kind == Row::Return ? QStringLiteral("退货")
                                                    : QStringLiteral("付款"),
                            r.info, r.kind == Row::Purchase ? QVariant(Money::yuan(r.bought)) : QVariant(),
                            r.kind == Row::Return ? QVariant(Money::yuan(r.returned)) : QVariant(),
                            r.kind == Row::Payment ? QVariant(Money::yuan(r.paid)) : QVariant(), Money::yuan(r.balance),
                            r.kind == Row::Payment ? QVariant(r.payment) : QVariant()});
    m_computed->fill(computed);
    // The last row becomes current after every read, also one caused by the feed, so a row chosen
    // before is not kept.
    m_rows->last();
}

void SupplierStatementWindow::deleteCurrentPayment() {
    // An empty pid means that the current row is a purchase or a return, which cannot be deleted
    // here. The first two tests cover an empty list and a list without a current row.
    if (m_rows->rowCount() == 0 || m_rows->currentRow() < 0 || m_rows->text(QStringLiteral("pid")).isEmpty()) {
        dialogs().information(this, QStringLiteral("请先选择一笔付款。"));
        return;
    }
    // The number is taken before the question is asked, so the answer applies to the payment named
    // in it even if the rows are read again meanwhile.
    const qint64 id = qint64(m_rows->number(QStringLiteral("pid")));
    if (!dialogs().confirm(this, QStringLiteral("删除付款"),
                           QStringLiteral("删除 %1 的这笔付款（%2 元）吗？它付过的货款会重新算作欠款。")
                               .arg(m_rows->text(QStringLiteral("day1")), m_rows->text(QStringLiteral("paid"))),
                           Dialogs::Buttons::YesNo))
        return;
    try {
        // Nothing is refreshed here: the deletion comes back through the feed handler set up in
        // the constructor.
        SupplierAccounts::deletePayment(m_data.database(), id, m_shop.currentUser());
    } catch (const SupplierAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
    }
}

SupplierWindow::SupplierWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("SupplierWindow"));
    setWindowTitle(QStringLiteral("供应商往来"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SupplierSearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("供应商名称或拼音首字母"));
    m_payment = new QPushButton(QStringLiteral("付款"), this);
    m_payment->setObjectName(QStringLiteral("SupplierPaymentButton"));
    m_statement = new QPushButton(QStringLiteral("对账单"), this);
    m_statement->setObjectName(QStringLiteral("SupplierStatementButton"));
    auto* print = new QPushButton(QStringLiteral("打 印"), this);
    print->setObjectName(QStringLiteral("SupplierPrintButton"));
    auto* exportButton = new QPushButton(QStringLiteral("导出Excel"), this);
    exportButton->setObjectName(QStringLiteral("SupplierExportButton"));
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(m_search, 1);
    top->addWidget(m_payment);
    top->addWidget(m_statement);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);

    // showSuppliers() gives its values by position, so its lists have to keep this order of
    // columns.
    m_computed = new ComputedList(QStringLiteral("SupplierRows"),
                                  QStringLiteral("supplier TEXT, bought REAL, returned REAL, paid REAL, owed REAL, "
                                                 "last_in DATE, last_paid DATE"),
                                  this);
    m_rows = &m_computed->rows();
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("SupplierGrid"));
    QVector<GridColumn> columns{plainColumn("supplier", "供应商", 160, Qt::AlignLeft, Footer::Text),
                                plainColumn("bought", "进货金额", 90, Qt::AlignRight, Footer::Sum),
                                plainColumn("returned", "退货金额", 90, Qt::AlignRight, Footer::Sum),
                                plainColumn("paid", "已付金额", 90, Qt::AlignRight, Footer::Sum),
                                plainColumn("owed", "应付欠款", 90, Qt::AlignRight, Footer::Sum),
                                plainColumn("last_in", "最近进货", 90, Qt::AlignLeft, Footer::None),
                                plainColumn("last_paid", "最近付款", 90, Qt::AlignLeft, Footer::None)};
    columns.front().footerText = QStringLiteral("合计");
    m_grid->setColumns(columns);
    m_grid->setDataset(m_rows);
    layout->addWidget(m_grid, 1);
    auto* note = new QLabel(QStringLiteral("应付欠款为负数：已多付给供应商（退货或删除了已付款的进货）。"), this);
    note->setObjectName(QStringLiteral("SupplierCreditNote"));
    layout->addWidget(note);
    fitOnScreen(this, {760, 520});

    // The writes of a moment are counted once, when the event loop is back.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, guarded(this, [this] { refresh(); }));
    data.follow(this,
                QStringList{Schema::Stock::table} + Schema::supplierTables() + QStringList{Schema::Adjustment::table},
                guarded(this, [this](const DataModule::FeedNews& news) {
                    // A payment leaves the purchases as they were: only what was paid is read again.
                    const QStringList paymentTables{Schema::SupplierPayment::table, Schema::SupplierPaymentItem::table};
                    // Every table other than the two of payments counts as touching the purchases,
                    // so a table added to the followed ones is covered without a change here. News
                    // of the payment table alone leaves m_purchases as it is, news of stock alone
                    // leaves m_payments, and news of both marks both.
                    bool purchases = news.everything;
                    for (const QString& table : news.tables)
                        purchases = purchases || !paymentTables.contains(table);
                    if (purchases)
                        m_purchasesRead = false;
                    if (news.everything || news.tables.contains(Schema::SupplierPayment::table))
                        m_paymentsRead = false;
                    // Starting a timer that is already running only restarts it, so three writes
                    // in a row lead to one refresh. Hidden, nothing is started, since showEvent()
                    // marks both parts as unread anyway.
                    if (isVisible())
                        m_refresh->start();
                }));
    // Each key typed only filters the totals in memory; no database read is needed.
    connect(m_search, &QLineEdit::textChanged, this, guarded(this, [this] { showSuppliers(); }));
    connect(m_payment, &QPushButton::clicked, this, guarded(this, [this] { takePayment(); }));
    connect(m_statement, &QPushButton::clicked, this, guarded(this, [this] { openStatement(); }));
    connect(print, &QPushButton::clicked, this, guarded(this, [this] {
                m_shop.printList(m_grid, ShopOperations::PrintedList::Suppliers,
                                 m_search->text().trimmed().isEmpty()
                                     ? QString()
                                     : QStringLiteral("查找：") + m_search->text().trimmed());
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("供应商往来")); }));
}

void SupplierWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden, it did not follow: read everything again.
    m_purchasesRead = m_paymentsRead = false;
    runGuarded(this, [this] { refresh(); });
}

int SupplierWindow::rowCount() const { return m_rows->rowCount(); }

// An empty name means that no supplier is chosen, and takePayment() and openStatement() test for
// it.
QString SupplierWindow::currentSupplier() const {
    return m_rows->rowCount() > 0 && m_rows->currentRow() >= 0 ? m_rows->text(QStringLiteral("supplier")) : QString();
}

// Reads the parts marked as out of date, then joins, sorts and shows all again. The sort has to
// come before the initials are listed, and both before showSuppliers(), which uses them together.
void SupplierWindow::refresh() {
    Database& db = m_data.database();
    if (!m_purchasesRead)
        m_purchases = SupplierAccounts::purchaseTotals(db);
    if (!m_paymentsRead)
        m_payments = SupplierAccounts::paymentTotals(db);
    // Set only after both reads have succeeded. If one throws, the marks stay as they were and the
    // next refresh tries again.
    m_purchasesRead = m_paymentsRead = true;
    m_totals = SupplierAccounts::combined(m_purchases, m_payments);
    std::sort(m_totals.begin(), m_totals.end(),
              [](const SupplierAccounts::Totals& a, const SupplierAccounts::Totals& b) {
                  // Credits come last, being below 0: 500, 500, -20. Equal amounts are ordered by
                  // name, which keeps the order the same from one refresh to the next; names
                  // compare by character code, not by pinyin.
                  if (a.owed != b.owed)
                      return a.owed > b.owed;
                  return a.supplier < b.supplier;
              });
    // m_pinyin runs parallel to m_totals: the entry at i belongs to the supplier at i. It is
    // therefore built anew after each sort.
    m_pinyin.clear();
    m_pinyin.reserve(m_totals.size());
    for (const SupplierAccounts::Totals& t : m_totals) {
        // The initials depend only on the name, so those worked out earlier are taken from
        // m_initials, which outlives the refresh. They are copied into m_pinyin at once, because a
        // later insert may invalidate the iterator.
        auto known = m_initials.constFind(t.supplier);
        if (known == m_initials.constEnd())
            known = m_initials.insert(t.supplier, PinyinInitials(t.supplier).toLower());
        m_pinyin.push_back(*known);
    }
    showSuppliers();
}

// Fills the grid with the suppliers the search finds and keeps the current one when it is still
// among them.
void SupplierWindow::showSuppliers() {
    // Read before fill() replaces the rows it comes from.
    const QString current = currentSupplier();
    // Name, initials and search text are all compared in lower case, so capitals make no
    // difference.
    const QString search = Texts::trimControl(m_search->text()).toLower();
    std::vector<QVariantList> rows;
    int currentRow = -1;
    for (size_t i = 0; i < m_totals.size(); ++i) {
        const SupplierAccounts::Totals& t = m_totals[i];
        // One match is enough, in the name or in its initials, and anywhere in them. An empty
        // search keeps every supplier.
        if (!search.isEmpty() && !t.supplier.toLower().contains(search) && !m_pinyin[i].contains(search))
            continue;
        // The row is counted among those shown, not in m_totals: if three of the first five
        // suppliers are filtered out, the sixth stands in row 2.
        if (t.supplier == current)
            currentRow = int(rows.size());
        // What is owed is given even when it is 0, so a settled account reads 0, while the other
        // amounts are left empty at 0.
        rows.push_back({t.supplier, yuanOrNull(t.bought), yuanOrNull(t.returned), yuanOrNull(t.paid),
                        Money::yuan(t.owed), dayOrNull(t.lastPurchase), dayOrNull(t.lastPayment)});
    }
    m_computed->fill(rows);
    // The first supplier becomes current when the one chosen before was filtered out or there was
    // none. With no rows there is nothing to set.
    if (m_rows->rowCount() > 0)
        m_rows->setCurrentRow(currentRow >= 0 ? currentRow : 0);
}

void SupplierWindow::takePayment() {
    const QString supplier = currentSupplier();
    if (supplier.isEmpty()) {
        dialogs().information(this, QStringLiteral("请先选择一个供应商。"));
        return;
    }
    // What is owed is read from the database now and not from m_totals, which may lag behind until
    // the timer has run. The result of exec() is not needed, as a payment written comes back
    // through the feed.
    SupplierPaymentDialog dialog(m_data, m_shop, supplier, SupplierAccounts::owed(m_data.database(), supplier), this);
    dialog.exec();
}

// Opens a new window on each call, so several statements can stand side by side, also for the same
// supplier. Returns null when no supplier is chosen.
SupplierStatementWindow* SupplierWindow::openStatement() {
    const QString supplier = currentSupplier();
    if (supplier.isEmpty()) {
        dialogs().information(this, QStringLiteral("请先选择一个供应商。"));
        return nullptr;
    }
    auto* window = new SupplierStatementWindow(m_data, m_shop, supplier, this);
    // The window deletes itself when closed, so a caller must not use the returned pointer after
    // that. As a child of this window it is also deleted along with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}
