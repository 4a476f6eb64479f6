#include "accounts/DayReportWindow.h"

#include "store/MemberAccounts.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include "accounts/DayReport.h"
#include "app/core/Clock.h"
#include "app/core/Settings.h"
#include "app/print/Receipt.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/ShopOperations.h"
#include "store/live/ComputedList.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

DayReportWindow::DayReportWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_settings(settings), m_shop(shop) {
    setObjectName(QStringLiteral("DayReportWindow"));
    setWindowTitle(QStringLiteral("日结报表"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_from = new DateBox(this);
    m_from->setObjectName(QStringLiteral("DayReportFrom"));
    m_to = new DateBox(this);
    m_to->setObjectName(QStringLiteral("DayReportTo"));
    auto* today = new QPushButton(QStringLiteral("今天"), this);
    today->setObjectName(QStringLiteral("DayReportToday"));
    auto* show = new QPushButton(QStringLiteral("查询"), this);
    show->setObjectName(QStringLiteral("DayReportShow"));
    auto* print = new QPushButton(QStringLiteral("打 印"), this);
    print->setObjectName(QStringLiteral("DayReportPrint"));
    auto* exportButton = new QPushButton(QStringLiteral("导出Excel"), this);
    exportButton->setObjectName(QStringLiteral("DayReportExport"));
    top->addWidget(new QLabel(QStringLiteral("起止日期："), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(m_to);
    top->addWidget(today);
    top->addWidget(show);
    top->addStretch(1);
    m_storedValue = new QLabel(this);
    m_storedValue->setObjectName(QStringLiteral("StoredValueHeldLabel"));
    top->addWidget(m_storedValue);
    top->addWidget(print);
    top->addWidget(exportButton);
    layout->addLayout(top);

    m_rows = new ComputedList(
        QStringLiteral("DayReportRows"),
        QStringLiteral(
            "who TEXT, sales INTEGER, items REAL, amount REAL, profit REAL, owed "
            "REAL, returns INTEGER, returned REAL, discounts REAL, approved INTEGER, tenders TEXT, cash REAL, "
            "transfer REAL, card REAL, other REAL, expected REAL"),
        this);
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("DayReportGrid"));
    const auto column = [](const char* field, const char* title, int width, Qt::Alignment alignment) {
        return plainColumn(field, title, width, alignment);
    };
    const auto R = Qt::AlignRight;
    m_grid->setColumns({column("who", "收银员", 100, Qt::AlignLeft), column("sales", "销售笔数", 70, R),
                        column("items", "件数", 60, R), column("amount", "销售金额", 80, R),
                        column("profit", "利润", 80, R), column("owed", "赊欠", 70, R),
                        column("returns", "退货笔数", 60, R), column("returned", "退货金额", 70, R),
                        column("discounts", "优惠金额", 70, R), column("approved", "批准单数", 60, R),
                        column("tenders", "小票收款（按方式）", 180, Qt::AlignLeft), column("cash", "现金收款", 70, R),
                        column("transfer", "转账收款", 70, R), column("card", "刷卡收款", 70, R),
                        column("other", "其他收款", 70, R), column("expected", "应有现金", 80, R)});
    m_grid->setDataset(&m_rows->rows());
    layout->addWidget(m_grid, 1);
    // Every column when the screen has the room; on a smaller one the grid scrolls sideways.
    const QRect screenRoom = screen()->availableGeometry();
    resize(std::min(1280, screenRoom.width() - 40), std::min(420, screenRoom.height() - 80));

    const QDate day = currentClock().today();
    m_from->setDate(day);
    m_to->setDate(day);
    connect(show, &QPushButton::clicked, this, guarded(this, [this] { refresh(); }));
    connect(today, &QPushButton::clicked, this, guarded(this, [this] {
                const QDate day = currentClock().today();
                m_from->setDate(day);
                m_to->setDate(day);
                refresh();
            }));
    connect(print, &QPushButton::clicked, this, guarded(this, [this] { this->print(); }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("日结报表")); }));
    // A sale or a payment of any till shows here while the window is open.
    data.follow(this,
                QStringList{Schema::Sale::table} + Schema::accountTables() + Schema::ticketTables() +
                    QStringList{Schema::Member::table},
                guarded(this, [this] {
                    if (isVisible())
                        refresh();
                }));
}

bool DayReportWindow::showsProfit() const { return m_shop.currentUser() == Schema::superAdministrator; }

void DayReportWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        if (QWidget* owner = parentWidget())
            move(owner->geometry().center() - rect().center());
    }
    if (!showsProfit() && !m_profitWithheld) {
        m_grid->withholdFields({QStringLiteral("profit")});
        m_profitWithheld = true;
    }
    runGuarded(this, [this] { refresh(); });
}

bool DayReportWindow::refresh() {
    const QDate from = m_from->date(), to = m_to->date();
    if (!from.isValid() || !to.isValid() || from > to) {
        dialogs().information(this, QStringLiteral("请输入有效的起止日期（开始日期不能晚于结束日期）。"));
        return false;
    }
    const bool profit = showsProfit();
    m_report = DayReport::compute(m_data.database(), from, to);
    m_reportFrom = from;
    m_reportTo = to;
    std::vector<QVariantList> rows;
    for (const DayReportRow& r : m_report) {
        auto paid = [&r](const char* method) -> QVariant {
            const auto found = r.payments.find(QString::fromUtf8(method));
            return found == r.payments.end() ? QVariant() : QVariant(found->second);
        };
        rows.push_back({r.user, r.sales, r.items, r.amount, profit ? QVariant(r.profit) : QVariant(), r.owed, r.returns,
                        r.returned, r.discounts, r.approved, r.tendersText(), paid("现金"), paid("转账"), paid("刷卡"),
                        paid("其他"), r.cashExpected()});
    }
    m_rows->fill(rows);
    m_rows->rows().last();
    m_storedValue->setText(QStringLiteral("会员储值余额合计（欠会员）：%1 元")
                               .arg(Texts::general(Money::yuan(MemberAccounts::heldForMembers(m_data.database())))));
    return true;
}

void DayReportWindow::print() {
    // The figures of this moment, shown and printed alike.
    if (!refresh())
        return;
    const CounterSettings settings = CounterSettings::load(m_settings);
    if (settings.receiptPrinter.isEmpty()) {
        m_shop.printList(m_grid, ShopOperations::PrintedList::DayReport,
                         QStringLiteral("日期：") + DayReport::periodText(m_reportFrom, m_reportTo));
        return;
    }
    const QString failure = ReceiptPrint::printSlip(
        DayReport::slip(m_report, m_reportFrom, m_reportTo, settings, showsProfit(), m_shop.currentUser()), settings);
    if (!failure.isEmpty())
        dialogs().warning(this, QStringLiteral("日结报表没有打印：%1。").arg(failure));
}
