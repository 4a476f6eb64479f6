/*
 * Lists customers with their sales totals and arrears, takes payments against those arrears and
 * shows one customer's statement. refresh() builds m_customers from the customer book or from the
 * engine's count, keeps the ordered indexes in m_sorted and takes credits off; showCustomers()
 * filters them into m_shown, which CustomerModel reads by reference. Payments and deletions go to
 * PaymentActions, and the windows do not update themselves afterwards: the write comes back
 * through data.follow(), which leads to the next refresh. Pointers into m_customers hold only
 * until then, so the current customer is remembered by name and contact.
 */
#include "accounts/CustomerWindow.h"

#include "store/live/ComputedList.h"

#include "accounts/PaymentActions.h"
#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/OpenOrActivateWindow.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {
// The order is relied on twice: the titles in headerData() are listed in it, and data()
// right-aligns the run from Sales to Owed. ColumnCount must stay last, as it is the number of
// columns.
enum Column { Name, Contact, Sales, Amount, Owed, LastSale, LastPayment, ColumnCount };
}

// The customers the search shows, formatted as they are painted.
class CustomerModel : public QAbstractTableModel {
public:
    // Keeps references to the window's vectors, not copies. A row is a position in `shown`, whose
    // value is an index into `customers`; with shown = {4, 1}, row 0 paints customers[4].
    CustomerModel(const std::vector<CustomerWindow::Customer>& customers, const std::vector<int>& shown,
                  QObject* parent)
        : QAbstractTableModel(parent), m_customers(customers), m_shown(shown) {}
    // Called after the vectors have changed, to make the view read everything again. A reset also
    // drops the view's current index, so the caller has to set one afterwards.
    void reset() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_shown.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* titles[ColumnCount] = {"客户名称", "联系方式", "销售笔数", "购买金额",
                                                  "欠款",     "最近销售", "最近收款"};
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < ColumnCount)
            return QString::fromUtf8(titles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // A row past the end of m_shown gives an empty value instead of reading outside the
        // vector, for instance when the view asks with an index from a longer list.
        if (!index.isValid() || index.row() >= int(m_shown.size()))
            return {};
        if (role == Qt::TextAlignmentRole)
            return index.column() >= Sales && index.column() <= Owed ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                                     : int(Qt::AlignLeft | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        // Two steps: the row picks an index from m_shown, and that index picks the customer.
        const CustomerWindow::Customer& c = m_customers[size_t(m_shown[size_t(index.row())])];
        switch (index.column()) {
        case Name:
            return c.totals.name;
        case Contact:
            return c.totals.contact;
        case Sales:
            return QString::number(c.totals.sales);
        case Amount:
            return Texts::general(c.totals.amount);
        case Owed:
            return Texts::general(c.totals.owed);
        case LastSale:
            return Texts::date(c.totals.lastSale);
        case LastPayment:
            return Texts::date(c.lastPayment);
        default:
            return {};
        }
    }

private:
    const std::vector<CustomerWindow::Customer>& m_customers;
    const std::vector<int>& m_shown;
};

// Builds the form and leaves the checking of what is typed to confirm(). The arrears are shown as
// the caller passed them and are not read again while the dialog is open.
PaymentDialog::PaymentDialog(DataModule& data, ShopOperations& shop, QString customer, QString contact, double owed,
                             QWidget* parent)
    : QDialog(parent), m_data(data), m_shop(shop), m_customer(std::move(customer)), m_contact(std::move(contact)) {
    setObjectName(QStringLiteral("PaymentDialog"));
    setWindowTitle(QStringLiteral("收款"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("客户："),
                 new QLabel(m_contact.isEmpty() ? m_customer
                                                : m_customer + QStringLiteral("（") + m_contact + QStringLiteral("）"),
                            this));
    form->addRow(QStringLiteral("欠款："), new QLabel(Texts::general(owed), this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("PaymentAmount"));
    m_date = new DateBox(this);
    m_date->setObjectName(QStringLiteral("PaymentDate"));
    m_date->setDate(currentClock().today());
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("PaymentMethod"));
    m_method->addItems(PaymentActions::methods());
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("PaymentRemark"));
    form->addRow(QStringLiteral("收款金额："), m_amount);
    form->addRow(QStringLiteral("收款日期："), m_date);
    form->addRow(QStringLiteral("收款方式："), m_method);
    form->addRow(QStringLiteral("备注："), m_remark);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("PaymentOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("PaymentCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    // The dialog closes as accepted only when confirm() returns true; after a refusal it stays
    // with its entries, so the user can correct them.
    connect(ok, &QPushButton::clicked, this, guarded(this, [this] {
                if (confirm())
                    accept();
            }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Hands the fields over as typed and turns a PaymentRefused into a message and false. Other
// exceptions are not caught here and pass on to the caller.
bool PaymentDialog::confirm() {
    // The values go in by position, so their order has to match what PaymentInput expects; several
    // are plain texts, and a swap of two would still compile.
    PaymentInput input{m_customer,       m_contact,           m_amount->text(), m_date->text(), m_method->currentText(),
                       m_remark->text(), m_shop.currentUser()};
    try {
        PaymentActions::recordPayment(m_data.database(), input, currentClock().now());
    } catch (const PaymentRefused& refused) {
        dialogs().information(this, refused.text());
        // Whatever the reason for the refusal, the amount gets the focus with its text selected,
        // so typing replaces it.
        m_amount->setFocus();
        m_amount->selectAll();
        return false;
    }
    return true;
}

CustomerWindow::CustomerWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("CustomerWindow"));
    setWindowTitle(QStringLiteral("客户往来"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("CustomerSearch"));
    m_search->setPlaceholderText(QStringLiteral("客户名称、拼音首字母或联系方式"));
    m_payment = new QPushButton(QStringLiteral("收款"), this);
    m_payment->setObjectName(QStringLiteral("PaymentButton"));
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(m_search, 1);
    top->addWidget(m_payment);
    m_statement = new QPushButton(QStringLiteral("对账单"), this);
    m_statement->setObjectName(QStringLiteral("StatementButton"));
    top->addWidget(m_statement);
    layout->addLayout(top);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("CustomerGrid"));
    // The model is given the two members themselves, so these vectors must be changed in place,
    // followed by reset(), for the grid to show the change.
    m_model = new CustomerModel(m_customers, m_shown, this);
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);
    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("CustomerFooter"));
    layout->addWidget(m_footer);
    fitOnScreen(this, {820, 520});

    // Every write reaches the sale records through the change feed; the customers are counted again once
    // the writes of a moment are in.
    m_refresh = new QTimer(this);
    // start() on a running timer starts it over, so three changes reported before the event loop
    // comes round again lead to one refresh(), not three.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, guarded(this, [this] { refresh(); }));
    // The account tables are followed besides the sales because a payment changes the last payment
    // day and the credit, which refresh() reads from the payments.
    data.follow(this, QStringList{Schema::Sale::table} + Schema::accountTables(),
                guarded(this, [this] { scheduleRefresh(); }));
    // currentWho() is evaluated before showCustomers() starts, while m_shown still matches the
    // rows on the grid, so the customer picked stays current if the new text still finds her.
    connect(m_search, &QLineEdit::textChanged, this,
            guarded(this, [this](const QString& text) { showCustomers(text, currentWho()); }));
    connect(m_payment, &QPushButton::clicked, this, guarded(this, [this] { takePayment(); }));
    connect(m_statement, &QPushButton::clicked, this, guarded(this, [this] { openStatement(); }));
    connect(m_grid, &QTableView::doubleClicked, this, guarded(this, [this] { takePayment(); }));
}

// Changes that arrive while the window is hidden are dropped by scheduleRefresh(), so each showing
// counts again.
void CustomerWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    runGuarded(this, [this] { refresh(); });
}

// Starts the timer only for a visible window; a hidden one catches up in showEvent().
void CustomerWindow::scheduleRefresh() {
    if (isVisible())
        m_refresh->start();
}

// Compares two indexes into m_customers, not two rows. It has to be a strict order, as std::sort
// and std::lower_bound depend on it: arrears of 300 come before 120, two customers at 120 go by
// name, and two of one name go by contact. Equal customers give false both ways.
bool CustomerWindow::before(int a, int b) const {
    const DataModule::CustomerTotals& x = m_customers[size_t(a)].totals;
    const DataModule::CustomerTotals& y = m_customers[size_t(b)].totals;
    if (x.owed != y.owed)
        return x.owed > y.owed;
    // Customers of one name share its text (see CustomerBook): no need to compare it.
    if (x.name.constData() != y.name.constData())
        if (const int byName = QString::compare(x.name, y.name); byName != 0)
            return byName < 0;
    return QString::compare(x.contact, y.contact) < 0;
}

// Works in a fixed order: remember the current customer, renew the totals, undo the last round's
// payment days, apply the present payment days and credits, then filter. With the customer book
// only changed entries are copied; without it everything is rebuilt and sorted here.
void CustomerWindow::refresh() {
    if (m_data.salesArriving()) {
        // Right after a login the sale records are still being read: the window shows at once and its
        // customers come with them (the window follows the sales table).
        showWaiting();
        return;
    }
    const Who current = currentWho(); // before the rows it points into change
    auto order = [this](int a, int b) { return before(a, b); };
    CustomerBook* book = m_data.customerBook();
    if (!book) {
        // The engine counted them: all again.
        m_following = false;
        // m_following was set to false above, so if a book is there next time its entries are
        // taken whole instead of being patched onto these.
        m_customers.clear();
        m_sorted.clear();
        for (DataModule::CustomerTotals& t : m_data.customerTotals()) {
            // The size before the append is the index the new customer is about to get.
            m_sorted.push_back(int(m_customers.size()));
            m_customers.push_back({std::move(t), {}, {}, {}});
        }
        std::sort(m_sorted.begin(), m_sorted.end(), order);
    } else {
        // The book keeps the order; only the customers that changed are made again.
        if (!m_following || book->generation() != m_generation) {
            // Following begins, or the book has another generation: the old indexes can't be
            // matched to its entries any more, so every entry is replaced, together with its
            // cached search texts and payment day.
            m_following = true;
            m_generation = book->generation();
            m_customers.assign(size_t(book->size()), {});
            for (int i = 0; i < book->size(); ++i)
                m_customers[size_t(i)].totals = book->totalsOf(i);
        } else {
            // Within one generation the entries stay at their indexes, so only totals are
            // overwritten, and the name id and lowered contact cached beside them are kept.
            // Entries added at the end are filled through changedSince().
            m_customers.resize(size_t(book->size()));
            for (int i : book->changedSince(m_stamp))
                m_customers[size_t(i)].totals = book->totalsOf(i);
        }
        // Those whose credit was taken off come back as the book has them.
        for (int i : m_credited)
            if (i < int(m_customers.size()))
                m_customers[size_t(i)].totals = book->totalsOf(i);
        // Moved on only after changedSince() has been read with the old stamp; the other way
        // round, the changes between the two would be skipped.
        m_stamp = book->stamp();
        // This is the book's own order, which knows nothing of the credits; takeOffCredit() below
        // moves the few customers concerned.
        m_sorted = book->order();
    }
    // The list starts empty for this round. In the engine's case there was nothing to put back,
    // since all totals had just been built anew.
    m_credited.clear();
    // The last payment day of each customer who paid, and what her payments hold beyond her live sales
    // (a sale that received a payment was deleted): that is owed to her and comes off her arrears, which may
    // go below 0. Few customers have any; they move to their places in the order.
    for (int i : m_paid)
        if (i < int(m_customers.size()))
            m_customers[size_t(i)].lastPayment = QDate();
    // The days recorded last time were wiped first, so a customer whose only payment has been
    // deleted doesn't keep its date.
    m_paid.clear();
    for (const PaymentActions::PaidAccount& paid : PaymentActions::paidAccounts(m_data.database())) {
        // Stays -1 when no customer matches; such an account is passed over below.
        int i = -1;
        if (book) {
            i = book->find(paid.customer, paid.contact);
        } else {
            // Without a book the customer is looked for one by one. Name and contact must both
            // match, as two customers may share a name.
            const auto found = std::find_if(m_customers.begin(), m_customers.end(), [&](const Customer& c) {
                return c.totals.name == paid.customer && c.totals.contact == paid.contact;
            });
            i = found == m_customers.end() ? -1 : int(found - m_customers.begin());
        }
        if (i < 0 || i >= int(m_customers.size()))
            continue;
        m_customers[size_t(i)].lastPayment = paid.lastPayment;
        // Remembered so that the next refresh can clear this day again.
        m_paid.push_back(i);
        if (paid.credit > 0)
            takeOffCredit(i, paid.credit);
    }
    // The text now in the search box is applied again, with the customer who was current before
    // the totals changed.
    showCustomers(m_search->text(), current);
}

// Lowers the arrears and moves the customer to her new place. With arrears of 90, 50 and 0 in
// order, a credit of 8000 cents on the second makes 50 - 80 = -30, and the order becomes 90, 0,
// -30.
void CustomerWindow::takeOffCredit(int i, qint64 credit) {
    const auto at = std::find(m_sorted.begin(), m_sorted.end(), i);
    // Taken out before the arrears change: the binary search below needs the remaining indexes to
    // be in order. A customer who was not in m_sorted has nothing to remove and is simply added,
    // so a credit alone is enough to list her.
    if (at != m_sorted.end())
        m_sorted.erase(at);
    DataModule::CustomerTotals& t = m_customers[size_t(i)].totals;
    t.owed = Texts::roundTwo(t.owed - double(credit) / 100);
    // refresh() uses this to restore the book's totals before credits are applied again. Otherwise
    // a credit of 80 would come off once more at each refresh: 50, -30, -110.
    m_credited.push_back(i);
    m_sorted.insert(
        std::lower_bound(m_sorted.begin(), m_sorted.end(), i, [this](int a, int b) { return before(a, b); }), i);
}

// Copies the texts instead of keeping the pointer, as refresh() may replace or move the customers
// before the answer is used. With no current row, `any` is false.
CustomerWindow::Who CustomerWindow::currentWho() const {
    const Customer* c = currentCustomer();
    return c ? Who{c->totals.name, c->totals.contact, true} : Who{};
}

// Empties the list and ends the following, so the first refresh with sales takes the whole book.
// m_paid and m_credited may still hold old indexes here; refresh() compares them with the size
// before using them.
void CustomerWindow::showWaiting() {
    m_following = false;
    m_customers.clear();
    m_sorted.clear();
    m_shown.clear();
    m_model->reset();
    m_footer->setText(QStringLiteral("正在统计客户……"));
}

// Filters m_sorted into m_shown, keeping its order, and sums what is shown. The search ignores
// case and spaces around the text; an empty search shows everyone in m_sorted. The parameter
// `before` hides the method of that name in here.
void CustomerWindow::showCustomers(const QString& search, const Who& before) {
    const QString typed = search.trimmed();
    const QString lower = typed.toLower();
    m_shown.clear();
    double amount = 0, owed = 0;
    int current = -1;
    // Whether a name (or its pinyin initials) holds the text is found once per name: many customers share one.
    std::vector<signed char> nameFound;
    for (int i : m_sorted) {
        Customer& c = m_customers[size_t(i)];
        if (!typed.isEmpty()) {
            const int id = nameIdOf(c);
            // nameIdOf() may just have added a name, so the answers grow with m_names: with 4
            // answers and a new name of id 4, they are resized to 5. New places hold -1, not tried
            // yet; 0 means no and 1 yes.
            if (id >= int(nameFound.size()))
                nameFound.resize(m_names.size(), -1);
            if (nameFound[size_t(id)] < 0)
                nameFound[size_t(id)] =
                    m_names[size_t(id)].lower.contains(lower) || m_names[size_t(id)].pinyin.contains(lower);
            if (nameFound[size_t(id)] == 0 && !contactOf(c).contains(lower))
                continue;
        }
        // The size before the append is the row this customer will have. The first match is kept.
        if (current < 0 && before.any && c.totals.name == before.name && c.totals.contact == before.contact)
            current = int(m_shown.size());
        m_shown.push_back(i);
        amount += c.totals.amount;
        owed += c.totals.owed;
    }
    // Only now, with m_shown complete, is the view told; the reset comes before setCurrentIndex(),
    // as it would clear an index set earlier.
    m_model->reset();
    // Falls back to the first row when the earlier customer is not among those found. With nobody
    // found there is no current row, and currentCustomer() gives null.
    if (!m_shown.empty())
        m_grid->setCurrentIndex(m_model->index(current >= 0 ? current : 0, Name));
    m_footer->setText(
        QStringLiteral("合计：%1 位客户，购买金额 %2，欠款 %3")
            .arg(m_shown.size())
            .arg(Texts::general(Texts::toNumber(Texts::general(amount))), Texts::general(Texts::roundTwo(owed))));
}

// Returns a position in m_names and adds the name if it is new. Names are only appended, so an id
// stays valid across refreshes.
int CustomerWindow::nameIdOf(Customer& c) {
    if (c.nameId < 0) {
        auto known = m_nameIds.constFind(c.totals.name);
        if (known == m_nameIds.constEnd()) {
            // Made when first searched, once for all the customers of one name: most names never change.
            m_names.push_back({c.totals.name, c.totals.name.toLower(), PinyinInitials(c.totals.name).toLower()});
            known = m_nameIds.insert(m_names.back().text, int(m_names.size()) - 1);
        }
        c.nameId = *known;
        // Besides saving memory, the shared text lets before() see by one address that two names
        // are equal, without comparing them.
        c.totals.name = m_names[size_t(c.nameId)].text; // one text for them all
    }
    return c.nameId;
}

// A null contactKey marks a contact that hasn't been lowered yet. The reference returned is to the
// customer's own field, so it lasts no longer than the customer does.
const QString& CustomerWindow::contactOf(Customer& c) {
    // Lowered once: a keystroke then compares texts as they are, the quick way.
    if (c.contactKey.isNull())
        c.contactKey = c.totals.contact.isEmpty() ? QStringLiteral("") : c.totals.contact.toLower();
    return c.contactKey;
}

// Gives null with no current row. The pointer is into m_customers and must not be kept across
// anything that can lead to refresh().
const CustomerWindow::Customer* CustomerWindow::currentCustomer() const {
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
    if (row < 0 || row >= int(m_shown.size()))
        return nullptr;
    return &m_customers[size_t(m_shown[size_t(row)])];
}

int CustomerWindow::rowCount() const { return int(m_shown.size()); }

void CustomerWindow::takePayment() {
    const Customer* current = currentCustomer();
    if (!current) {
        dialogs().information(this, QStringLiteral("请先选择一位客户。"));
        return;
    }
    // A copy, because the dialog runs its own event loop: a refresh during it may rebuild
    // m_customers and leave `current` pointing nowhere.
    const Customer c = *current;
    // Arrears can be below 0 after a credit, so this refuses not only 0 but also a customer who is
    // owed money.
    if (c.totals.owed <= 0) {
        dialogs().information(this, QStringLiteral("%1 没有欠款。").arg(c.totals.name));
        return;
    }
    PaymentDialog dialog(m_data, m_shop, c.totals.name, c.totals.contact, c.totals.owed, this);
    // The result isn't needed: a recorded payment comes back through the followed tables and
    // schedules the refresh.
    dialog.exec();
}

StatementWindow* CustomerWindow::openStatement() {
    const Customer* current = currentCustomer();
    if (!current) {
        dialogs().information(this, QStringLiteral("请先选择一位客户。"));
        return nullptr;
    }
    // Copied for the same reason as in takePayment(): the name and contact must not depend on an
    // entry that a refresh can replace.
    const Customer c = *current;
    // One statement window at a time, for the customer asked for last.
    for (StatementWindow* open : findChildren<StatementWindow*>(Qt::FindDirectChildrenOnly))
        open->close();
    return OpenOrActivateWindow<StatementWindow>(
        this, [&] { return new StatementWindow(m_data, m_shop, c.totals.name, c.totals.contact, nullptr); });
}

// Builds the window for one fixed customer, follows the sales and account tables and loads the
// first statement at the end, when the labels, the dataset and the grid that refresh() needs
// exist.
StatementWindow::StatementWindow(DataModule& data, ShopOperations& shop, QString customer, QString contact,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop), m_customer(std::move(customer)),
      m_contact(std::move(contact)) {
    setObjectName(QStringLiteral("StatementWindow"));
    const QString who =
        m_contact.isEmpty() ? m_customer : m_customer + QStringLiteral("（") + m_contact + QStringLiteral("）");
    setWindowTitle(QStringLiteral("对账单 - ") + who);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const DateRangeBoxes range = makeDateRangeBoxes(this, QStringLiteral("Statement"), currentClock().today());
    m_range = range.ticked;
    m_from = range.from;
    m_to = range.to;
    auto* show = new QPushButton(QStringLiteral("查询"), this);
    show->setObjectName(QStringLiteral("StatementShow"));
    auto* print = new QPushButton(QStringLiteral("打 印"), this);
    print->setObjectName(QStringLiteral("StatementPrint"));
    auto* exportButton = new QPushButton(QStringLiteral("导出Excel"), this);
    exportButton->setObjectName(QStringLiteral("StatementExport"));
    auto* remove = new QPushButton(QStringLiteral("删除收款"), this);
    remove->setObjectName(QStringLiteral("DeletePaymentButton"));
    // Decided once, for the user at the time the window is made. deleteCurrentPayment() passes the
    // current user on again when it deletes.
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
    m_opening->setObjectName(QStringLiteral("OpeningBalance"));
    m_closing = new QLabel(this);
    m_closing->setObjectName(QStringLiteral("ClosingBalance"));
    balances->addWidget(new QLabel(QStringLiteral("客户：") + who, this));
    balances->addStretch(1);
    balances->addWidget(m_opening);
    balances->addWidget(m_closing);
    layout->addLayout(balances);

    // refresh() fills these columns by position, so a column added or moved here has to be changed
    // there too.
    m_computed = new ComputedList(QStringLiteral("StatementRows"),
                                  QStringLiteral("day1 DATE, kind TEXT, info TEXT, sold REAL, owed REAL, paid REAL, "
                                                 "balance REAL, pid INTEGER"),
                                  this);
    m_rows = &m_computed->rows();
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("StatementGrid"));
    const auto column = plainColumn;
    // The balance has no sum in the footer, since it is a running figure: adding up its rows would
    // count the same arrears repeatedly.
    QVector<GridColumn> columns{column("day1", "日期", 90, Qt::AlignLeft, Footer::Text),
                                column("kind", "类别", 50, Qt::AlignLeft, Footer::None),
                                column("info", "摘要", 220, Qt::AlignLeft, Footer::None),
                                column("sold", "销售金额", 80, Qt::AlignRight, Footer::Sum),
                                column("owed", "欠款", 80, Qt::AlignRight, Footer::Sum),
                                column("paid", "收款", 80, Qt::AlignRight, Footer::Sum),
                                column("balance", "余额", 80, Qt::AlignRight, Footer::None),
                                column("pid", "收款号", 60, Qt::AlignRight, Footer::None)};
    columns.front().footerText = QStringLiteral("合计");
    // The payment's id is hidden from the user but stays in the rows, where deleteCurrentPayment()
    // reads it.
    columns.back().visible = false;
    m_grid->setColumns(columns);
    m_grid->setDataset(m_rows);
    layout->addWidget(m_grid, 1);
    fitOnScreen(this, {860, 520});

    connect(show, &QPushButton::clicked, this, guarded(this, [this] { refresh(); }));
    connect(m_range, &QCheckBox::toggled, this, guarded(this, [this] { refresh(); }));
    // `who` is a local and is captured by copy. The balances are read from the labels at the
    // moment of printing, so they are those of the last refresh, like the rows.
    connect(print, &QPushButton::clicked, this, guarded(this, [this, who] {
                m_shop.printList(m_grid, ShopOperations::PrintedList::Statement,
                                 who + QStringLiteral("    ") + m_opening->text() + QStringLiteral("    ") +
                                     m_closing->text());
            }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("对账单")); }));
    connect(remove, &QPushButton::clicked, this, guarded(this, [this] { deleteCurrentPayment(); }));
    // A payment or a correction anywhere shows here too.
    data.follow(this, QStringList{Schema::Sale::table} + Schema::accountTables(), guarded(this, [this] {
                    if (isVisible())
                        refresh();
                }));
    refresh();
}

// Rereads balances and rows for the period. With the box unticked both dates stay null, which
// stands for all time.
void StatementWindow::refresh() {
    QDate from, to;
    if (m_range->isChecked()) {
        from = m_from->date();
        to = m_to->date();
    }
    const PaymentActions::Balances b =
        PaymentActions::statementBalances(m_data.database(), m_customer, m_contact, from, to);
    m_opening->setText(QStringLiteral("期初欠款：") + Texts::general(b.opening));
    m_closing->setText(QStringLiteral("期末欠款：") + Texts::general(b.closing));
    // Takes the opening balance found just above, so the balances must be read first.
    const std::vector<PaymentActions::StatementRow> rows =
        PaymentActions::statementRows(m_data.database(), m_customer, m_contact, from, to, b.opening);
    std::vector<QVariantList> computed;
    computed.reserve(rows.size());
    // A sale fills sold and owed, a payment fills paid and pid; the others stay null, not 0. The
    // missing pid is how a sale's row is told from a payment's later.
    for (const PaymentActions::StatementRow& r : rows)
        computed.push_back({r.day, r.isPayment ? QStringLiteral("收款") : QStringLiteral("销售"), r.info,
                            r.isPayment ? QVariant() : QVariant(r.sold), r.isPayment ? QVariant() : QVariant(r.owed),
                            r.isPayment ? QVariant(r.paid) : QVariant(), r.balance,
                            r.isPayment ? QVariant(r.payment) : QVariant()});
    m_computed->fill(computed);
    m_rows->last();
}

// Works on the current row, and treats a sale's row, which has no pid, like no selection at all.
void StatementWindow::deleteCurrentPayment() {
    if (m_rows->rowCount() == 0 || m_rows->currentRow() < 0 || m_rows->text(QStringLiteral("pid")).isEmpty()) {
        dialogs().information(this, QStringLiteral("请先选择一笔收款。"));
        return;
    }
    // Read before the question is asked: a refresh while it is open refills the rows and moves to
    // the last one, and the answer must still apply to the payment named in the question.
    const qint64 id = qint64(m_rows->number(QStringLiteral("pid")));
    if (!dialogs().confirm(this, QStringLiteral("删除收款"),
                           QStringLiteral("删除 %1 的这笔收款（%2 元）吗？它冲抵的欠款会全部恢复。")
                               .arg(m_rows->text(QStringLiteral("day1")), m_rows->text(QStringLiteral("paid"))),
                           Dialogs::Buttons::YesNo))
        return;
    try {
        PaymentActions::deletePayment(m_data.database(), id, m_shop.currentUser());
    } catch (const PaymentRefused& refused) {
        dialogs().information(this, refused.text());
    }
    // The statement follows the deletion, as it follows every till's, through the shop's changes.
}
