/*
 * Lets the user edit two small sets of member settings in tables: the tiers with the points'
 * redeem rate, and the top-up bonuses. Both windows work the same way: the constructor builds the
 * table and fills it from the database, edits stay in the table, and save() gathers the typed
 * texts and hands them to MemberAccounts, which may refuse them. After a successful save the table
 * is filled again from the database; after a refusal it is left alone so the user can correct it.
 * A tier's id travels in its row's first cell.
 */
#include "members/MemberSettingsWindows.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ScreenRoom.h"
#include "store/MemberAccounts.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The table starts without rows and belongs to `parent`, which deletes it; the caller keeps a
// plain pointer.
QTableWidget* table(QWidget* parent, const char* name, const QStringList& titles) {
    auto* grid = new QTableWidget(0, int(titles.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(titles);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    return grid;
}

// The label is decoded as UTF-8 because it is Chinese; the object name is plain ASCII, for which
// Latin-1 is enough.
QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A cell that was never filled has no item at all, so a null item is read as empty text.
QString cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// The row must exist already. setItem() hands the item to the table and deletes the one it
// replaces, so a row can be filled again without leaking. `id` goes into the first cell only,
// where save() looks for it.
void setRow(QTableWidget* grid, int row, const QStringList& texts, const QVariant& id = {}) {
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (c == 0)
            item->setData(Qt::UserRole, id);
        grid->setItem(row, c, item);
    }
}

} // namespace

// The window deletes itself when closed, so it has to be created with new and a pointer to it must
// not be used after that.
MemberTierWindow::MemberTierWindow(DataModule& data, QWidget* parent) : QWidget(parent, Qt::Window), m_data(data) {
    setObjectName(QStringLiteral("MemberTierWindow"));
    setWindowTitle(QStringLiteral("会员等级"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_grid = table(this, "MemberTierGrid",
                   {QStringLiteral("等级名称"), QStringLiteral("折扣（%）"), QStringLiteral("每元积分"),
                    QStringLiteral("升级金额（累计消费和充值）")});
    layout->addWidget(m_grid, 1);
    auto* row = new QHBoxLayout;
    auto* redeem = new QHBoxLayout;
    m_redeemRate = new QSpinBox(this);
    m_redeemRate->setObjectName(QStringLiteral("RedeemRateBox"));
    m_redeemRate->setRange(0, 100000);
    redeem->addWidget(new QLabel(QStringLiteral("积分抵现：每"), this));
    redeem->addWidget(m_redeemRate);
    redeem->addWidget(new QLabel(QStringLiteral("积分抵 1 元（0：不能抵现）"), this));
    redeem->addStretch(1);
    layout->addLayout(redeem);
    auto* add = button(this, "AddTierButton", "添加等级");
    auto* saveButton = button(this, "SaveTiersButton", "保存");
    row->addWidget(new QLabel(QStringLiteral("新会员从第一个等级开始，累计金额到了自动升级，不会自动降级。"), this), 1);
    row->addWidget(add);
    row->addWidget(saveButton);
    layout->addLayout(row);
    fitOnScreen(this, {560, 300});
    // Id 0 marks a row that has no tier in the database yet. The row is inserted first, since
    // setRow() needs a place for its items.
    connect(add, &QPushButton::clicked, this, [this] {
        m_grid->insertRow(m_grid->rowCount());
        setRow(m_grid, m_grid->rowCount() - 1,
               {QString(), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}, 0);
    });
    // Filling the table again also brings in the ids of tiers just added; otherwise the next save
    // would send them with 0 once more.
    connect(saveButton, &QPushButton::clicked, this, guarded(this, [this] {
                if (save())
                    showTiers();
            }));
    showTiers();
}

// Discards whatever was typed: the rate and all rows are replaced by what the database holds. The
// row count is set first, which drops surplus rows and makes room for new ones.
void MemberTierWindow::showTiers() {
    m_redeemRate->setValue(MemberAccounts::redeemRate(m_data.database()));
    const std::vector<MemberAccounts::Tier> tiers = MemberAccounts::tiers(m_data.database());
    m_grid->setRowCount(int(tiers.size()));
    for (int r = 0; r < int(tiers.size()); ++r) {
        const MemberAccounts::Tier& t = tiers[size_t(r)];
        setRow(m_grid, r,
               {t.name, Texts::general(t.discount), Texts::general(t.pointsPerYuan), Texts::general(t.upgradeAt)},
               t.id);
    }
}

// The numbers are passed on as typed text, so checking them is left to MemberAccounts. Blank rows
// are passed on too, unlike in the top-up rules.
bool MemberTierWindow::save() {
    std::vector<MemberAccounts::TierInput> typed;
    // A row whose first cell has no item, or no id in it, counts as id 0.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        typed.push_back({m_grid->item(r, 0) ? m_grid->item(r, 0)->data(Qt::UserRole).toLongLong() : 0,
                         cell(m_grid, r, 0), cell(m_grid, r, 1), cell(m_grid, r, 2), cell(m_grid, r, 3)});
    try {
        // When the tiers are refused, the exception skips the next line and the redeem rate is not
        // written.
        MemberAccounts::setTiers(m_data.database(), typed);
        MemberAccounts::setRedeemRate(m_data.database(), QString::number(m_redeemRate->value()));
    } catch (const MemberAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
        return false;
    }
    return true;
}

// Like the tier window, this one deletes itself on closing. Its rows carry no ids, because save()
// sends the whole list of rules rather than changes to single ones.
TopUpRulesWindow::TopUpRulesWindow(DataModule& data, QWidget* parent) : QWidget(parent, Qt::Window), m_data(data) {
    setObjectName(QStringLiteral("TopUpRulesWindow"));
    setWindowTitle(QStringLiteral("充值赠送"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_grid = table(this, "TopUpRuleGrid", {QStringLiteral("充值满（元）"), QStringLiteral("赠送（元）")});
    layout->addWidget(m_grid, 1);
    auto* row = new QHBoxLayout;
    auto* add = button(this, "AddTopUpRuleButton", "添加");
    auto* remove = button(this, "RemoveTopUpRuleButton", "删除");
    auto* saveButton = button(this, "SaveTopUpRulesButton", "保存");
    row->addWidget(new QLabel(QStringLiteral("一次充值按它达到的最高一档赠送。"), this), 1);
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(saveButton);
    layout->addLayout(row);
    fitOnScreen(this, {420, 300});
    connect(add, &QPushButton::clicked, this, [this] {
        m_grid->insertRow(m_grid->rowCount());
        setRow(m_grid, m_grid->rowCount() - 1, {QString(), QString()});
    });
    // currentRow() is -1 when no cell is selected. The rule leaves just the table here; the
    // database changes with the next save.
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_grid->currentRow() >= 0)
            m_grid->removeRow(m_grid->currentRow());
    });
    connect(saveButton, &QPushButton::clicked, this, guarded(this, [this] {
                if (save())
                    showRules();
            }));
    showRules();
}

// Shows the rules in the reverse of the order MemberAccounts returns them, so a list of 1000, 500
// appears as 500, 1000. The pairs hold the amount to reach and its bonus, converted to yuan to
// suit the column titles.
void TopUpRulesWindow::showRules() {
    std::vector<std::pair<qint64, qint64>> rules = MemberAccounts::topUpRules(m_data.database());
    std::reverse(rules.begin(), rules.end());
    m_grid->setRowCount(int(rules.size()));
    for (int r = 0; r < int(rules.size()); ++r)
        setRow(m_grid, r,
               {Texts::general(Money::yuan(rules[size_t(r)].first)),
                Texts::general(Money::yuan(rules[size_t(r)].second))});
}

bool TopUpRulesWindow::save() {
    std::vector<std::pair<QString, QString>> typed;
    // A row with both cells blank is left out, so an unused "添加" does no harm. A row with one cell
    // filled is still sent, so that a forgotten amount is not dropped silently.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (!cell(m_grid, r, 0).trimmed().isEmpty() || !cell(m_grid, r, 1).trimmed().isEmpty())
            typed.emplace_back(cell(m_grid, r, 0), cell(m_grid, r, 1));
    try {
        MemberAccounts::setTopUpRules(m_data.database(), typed);
    } catch (const MemberAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
        return false;
    }
    return true;
}
