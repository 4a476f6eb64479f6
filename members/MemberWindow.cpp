/*
 * Shows the members in a searchable list and runs the work on them: adding, changing,
 * deactivating, topping up, printing, exporting and importing. MemberWindow loads all members at
 * once in refresh() and keeps a small copy beside the dataset; showMembers() then filters that
 * copy and tells the dataset which stored rows to show, so typing a search needs no query. The
 * dialogs write through MemberAccounts and do not touch the list. It catches up through
 * data.follow(), which starts a timer that calls refresh().
 */
#include "members/MemberWindow.h"

#include "app/core/Clock.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "app/ui/ProgressWindow.h"
#include "members/MemberImport.h"
#include "store/PaymentMethods.h"
#include "store/engine/Database.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Money.h"
#include "store/text/Texts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// The object names are plain ASCII, while the labels are Chinese and need decoding as UTF-8.
QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// "确定" and "取消" at the foot of a dialog's form: "确定" closes it only when `confirm` writes what was typed.
void addOkCancel(QDialog* dialog, QFormLayout* form, const char* okName, const char* cancelName,
                 const std::function<bool()>& confirm) {
    auto* ok = button(dialog, okName, "确定");
    // Enter in one of the dialog's text fields presses this button.
    ok->setDefault(true);
    auto* cancel = button(dialog, cancelName, "取消");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    // `confirm` is captured by copy, because the connection outlives this function and its
    // reference parameter.
    QObject::connect(ok, &QPushButton::clicked, dialog, guarded(dialog, [dialog, confirm] {
                         if (confirm())
                             dialog->accept();
                     }));
    // Closes without calling `confirm`, so nothing typed is written.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace

// Serves for both a new member (`member` is 0) and an existing one. The tiers are loaded before
// the member's data is filled in, since the member's tier is found among the box's entries.
MemberDialog::MemberDialog(DataModule& data, qint64 member, QWidget* parent)
    : QDialog(parent), m_data(data), m_member(member) {
    setObjectName(QStringLiteral("MemberDialog"));
    setWindowTitle(member ? QStringLiteral("修改会员资料") : QStringLiteral("新会员"));
    auto* form = new QFormLayout(this);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_card = edit("MemberCardEdit");
    m_name = edit("MemberNameEdit");
    m_phone = edit("MemberPhoneEdit");
    m_tier = new QComboBox(this);
    m_tier->setObjectName(QStringLiteral("MemberTierBox"));
    // Each entry carries the tier's id, which confirm() reads back; the text is for show. A
    // discount of 5 appears as "（5%）" after the name, and a tier without a discount has its name
    // alone.
    for (const MemberAccounts::Tier& t : MemberAccounts::tiers(data.database()))
        m_tier->addItem(t.discount > 0 ? QStringLiteral("%1（%2%）").arg(t.name, Texts::general(t.discount)) : t.name,
                        t.id);
    m_birthday = edit("MemberBirthdayEdit");
    m_birthday->setPlaceholderText(QStringLiteral("yyyy-mm-dd，可不填"));
    m_remark = edit("MemberRemarkEdit");
    form->addRow(QStringLiteral("卡号："), m_card);
    form->addRow(QStringLiteral("姓名："), m_name);
    form->addRow(QStringLiteral("手机："), m_phone);
    form->addRow(QStringLiteral("等级："), m_tier);
    form->addRow(QStringLiteral("生日："), m_birthday);
    form->addRow(QStringLiteral("备注："), m_remark);
    // The data is read from the database here, not taken from the list. If the member is no longer
    // there, the fields stay empty.
    if (member)
        if (const auto m = MemberAccounts::byId(data.database(), member)) {
            m_card->setText(m->card);
            m_name->setText(m->name);
            m_phone->setText(m->phone);
            // findData() gives -1 for a tier that is not in the box; the first entry is chosen
            // then.
            m_tier->setCurrentIndex(std::max(0, m_tier->findData(m->tier)));
            m_birthday->setText(m->birthday.isValid() ? Texts::date(m->birthday) : QString());
            m_remark->setText(m->remark);
        }
    addOkCancel(this, form, "MemberOk", "MemberCancel", [this] { return confirm(); });
}

// Passes everything on as typed and leaves the checks to MemberAccounts. True lets the dialog
// close; after a refusal it stays open with the texts untouched.
bool MemberDialog::confirm() {
    MemberAccounts::MemberInput in;
    in.card = m_card->text();
    in.name = m_name->text();
    in.phone = m_phone->text();
    // With no tier to choose from, the box has no current data and this gives 0.
    in.tier = m_tier->currentData().toLongLong();
    in.birthday = m_birthday->text();
    in.remark = m_remark->text();
    try {
        // After adding, m_member holds the new member's id instead of 0.
        if (m_member)
            MemberAccounts::changeMember(m_data.database(), m_member, in);
        else
            m_member = MemberAccounts::addMember(m_data.database(), in, currentClock().today());
    } catch (const MemberAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
        return false;
    }
    return true;
}

// Only the member's id is kept from `member`; the name, card and balance go into labels as they
// were when the dialog opened.
TopUpDialog::TopUpDialog(DataModule& data, ShopOperations& shop, const MemberAccounts::MemberRecord& member,
                         QWidget* parent)
    : QDialog(parent), m_data(data), m_shop(shop), m_member(member.id) {
    setObjectName(QStringLiteral("TopUpDialog"));
    setWindowTitle(QStringLiteral("会员充值"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("会员："),
                 new QLabel(QStringLiteral("%1（卡号 %2）").arg(member.name, member.card), this));
    form->addRow(QStringLiteral("储值余额："), new QLabel(Texts::general(Money::yuan(member.balance)), this));
    QStringList rules;
    // prepend() reverses the order of the rules, as the settings window does, so both show them
    // alike: 1000, 500 becomes "充500送…，充1000送…".
    for (const auto& [threshold, bonus] : MemberAccounts::topUpRules(data.database()))
        rules.prepend(
            QStringLiteral("充%1送%2").arg(Texts::general(Money::yuan(threshold)), Texts::general(Money::yuan(bonus))));
    // Without rules the whole line is left out rather than shown empty.
    if (!rules.isEmpty())
        form->addRow(QStringLiteral("赠送："), new QLabel(rules.join(QStringLiteral("，")), this));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("TopUpAmount"));
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("TopUpMethod"));
    m_method->addItems(PaymentMethods::names(data.database()));
    form->addRow(QStringLiteral("充值金额："), m_amount);
    form->addRow(QStringLiteral("付款方式："), m_method);
    addOkCancel(this, form, "TopUpOk", "TopUpCancel", [this] { return confirm(); });
}

// The amount goes on as text and is judged by MemberAccounts::topUp(), which returns the bonus it
// gave. A refusal returns false, so the dialog stays open for another try.
bool TopUpDialog::confirm() {
    try {
        const qint64 bonus = MemberAccounts::topUp(m_data.database(), m_member, m_amount->text(),
                                                   m_method->currentText(), m_shop.currentUser(), currentClock().now());
        // The balance is read again after the top-up, because the one shown in the dialog is from
        // before it.
        const auto m = MemberAccounts::byId(m_data.database(), m_member);
        // With no bonus the first place is filled with empty text, so the sentence runs straight
        // on to the balance.
        dialogs().information(
            this,
            QStringLiteral("充值成功%1，储值余额 %2 元。")
                .arg(bonus > 0 ? QStringLiteral("，赠送 %1 元").arg(Texts::general(Money::yuan(bonus))) : QString(),
                     Texts::general(Money::yuan(m ? m->balance : 0))));
    } catch (const MemberAccounts::Refused& refused) {
        dialogs().information(this, refused.text());
        // The refused amount is selected, so typing a new one replaces it.
        m_amount->setFocus();
        m_amount->selectAll();
        return false;
    }
    return true;
}

// Builds the window without loading any members; that happens when it is first shown. The window
// is not deleted on closing, so it can be shown again, and showEvent() brings it up to date each
// time.
MemberWindow::MemberWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("MemberWindow"));
    setWindowTitle(QStringLiteral("会员"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("MemberSearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("卡号、手机、姓名或拼音首字母"));
    // Wide enough for the whole hint in the current font, with 16 pixels to spare for the frame
    // and margins.
    m_search->setMinimumWidth(m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 16);
    top->addWidget(new QLabel(QStringLiteral("查找："), this));
    top->addWidget(m_search, 1);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("MemberListBox"));
    // The handlers go by position: 1 is this month's birthdays and 2 the members long not seen. A
    // new entry in between would shift them.
    m_list->addItems({QStringLiteral("全部会员"), QStringLiteral("本月生日"), QStringLiteral("久未到店")});
    m_days = new QSpinBox(this);
    m_days->setObjectName(QStringLiteral("MemberDaysBox"));
    m_days->setRange(1, 3650);
    // Set before the signals are connected, so the first value does not start a filtering of the
    // still empty list.
    m_days->setValue(90);
    m_days->setSuffix(QStringLiteral(" 天未到店"));
    m_days->setVisible(false);
    top->addWidget(m_list);
    top->addWidget(m_days);
    auto* add = button(this, "NewMemberButton", "新会员");
    auto* change = button(this, "ChangeMemberButton", "修改");
    auto* deactivate = button(this, "DeactivateMemberButton", "停用/启用");
    auto* topUp = button(this, "TopUpButton", "充值");
    auto* print = button(this, "MemberPrintButton", "打 印");
    auto* exportButton = button(this, "MemberExportButton", "导出Excel");
    m_import = button(this, "MemberImportButton", "导入Excel");
    for (QPushButton* b : {add, change, deactivate, topUp, print, exportButton, m_import})
        top->addWidget(b);
    layout->addLayout(top);
    m_rows = new Dataset(data.database(), QStringLiteral("MemberRows"), this);
    // The left join keeps a member whose tier has no row. The word "停用" is compared again in
    // refresh(), so both places must change together. The id and the pinyin key are fetched for
    // currentMember() and the search.
    m_rows->setSql(Sql(QStringLiteral(
        "select m.[card] as card, m.[name] as name, m.[phone] as phone, t.[name] as tier, m.[balance] as balance, "
        "m.[points] as points, m.[joined] as joined, m.[birthday] as birthday, case when m.[active] = 1 then '正常' "
        "else '停用' end as state, m.[id] as mid, m.[name_key] as name_key from [members] m left join [member_tiers] "
        "t on t.[id] = m.[tier] order by m.[card_key]")));
    m_grid = new ListGrid(this);
    m_grid->setObjectName(QStringLiteral("MemberGrid"));
    QVector<GridColumn> columns{plainColumn("card", "卡号", 110, Qt::AlignLeft, Footer::Text),
                                plainColumn("name", "姓名", 90, Qt::AlignLeft, Footer::None),
                                plainColumn("phone", "手机", 110, Qt::AlignLeft, Footer::None),
                                plainColumn("tier", "等级", 80, Qt::AlignLeft, Footer::None),
                                plainColumn("balance", "储值余额", 90, Qt::AlignRight, Footer::Sum),
                                plainColumn("points", "积分", 70, Qt::AlignRight, Footer::Sum),
                                plainColumn("joined", "入会日期", 90, Qt::AlignLeft, Footer::None),
                                plainColumn("birthday", "生日", 90, Qt::AlignLeft, Footer::None),
                                plainColumn("state", "状态", 50, Qt::AlignLeft, Footer::None),
                                plainColumn("mid", "会员号", 60, Qt::AlignRight, Footer::None),
                                plainColumn("name_key", "拼音", 60, Qt::AlignLeft, Footer::None)};
    // MemberImport knows the footer row of an exported list by this word in the card column, with
    // no name and phone beside it; another word would have to be added there.
    columns.front().footerText = QStringLiteral("合计");
    // Hides the last two columns, "mid" and "name_key", by position. A column added at the end
    // would be hidden in place of "mid".
    columns[columns.size() - 2].visible = false;
    columns.back().visible = false;
    m_grid->setColumns(columns);
    m_grid->setDataset(m_rows);
    layout->addWidget(m_grid, 1);
    fitOnScreen(this, {960, 540});

    // Several changes in a row restart the same timer, so they lead to one refresh once the
    // program is back in its event loop.
    m_refresh = new QTimer(this);
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(0);
    connect(m_refresh, &QTimer::timeout, this, guarded(this, [this] { refresh(); }));
    // A hidden window skips the work, since showEvent() refreshes it anyway when it is shown.
    data.follow(this, Schema::memberTables(), guarded(this, [this] {
                    if (isVisible())
                        m_refresh->start();
                }));
    // currentMember() is evaluated before the rows change, so the selection can be found again
    // among the new ones.
    connect(m_search, &QLineEdit::textChanged, this, guarded(this, [this] { showMembers(currentMember()); }));
    // The last visits are read when the third list is chosen, before showMembers() needs them; the
    // other lists do without that query.
    connect(m_list, &QComboBox::currentIndexChanged, this, guarded(this, [this](int index) {
                m_days->setVisible(index == 2);
                if (index == 2)
                    m_lastSeen = MemberAccounts::lastSeen(m_data.database());
                showMembers(currentMember());
            }));
    connect(m_days, &QSpinBox::valueChanged, this, guarded(this, [this] { showMembers(currentMember()); }));
    connect(add, &QPushButton::clicked, this, guarded(this, [this] { newMember(); }));
    connect(change, &QPushButton::clicked, this, guarded(this, [this] { changeMember(); }));
    connect(deactivate, &QPushButton::clicked, this, guarded(this, [this] { deactivateMember(); }));
    // Written with this-> because the plain name would mean the button declared above.
    connect(topUp, &QPushButton::clicked, this, guarded(this, [this] { this->topUp(); }));
    connect(print, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.printList(m_grid, ShopOperations::PrintedList::Members, QString()); }));
    connect(exportButton, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_grid, QStringLiteral("会员")); }));
    connect(m_import, &QPushButton::clicked, this, guarded(this, [this] { importMembers(); }));
}

// The right to import is checked on each showing, so it follows a change of user between two
// showings. The refresh runs guarded, since an exception must not escape through Qt's event
// handling.
void MemberWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_import->setVisible(m_shop.currentUser() == Schema::superAdministrator);
    runGuarded(this, [this] { refresh(); });
}

int MemberWindow::rowCount() const { return m_rows->rowCount(); }

// Returns 0 when the list is empty or has no current row, for instance when a search matches
// nobody. Callers use 0 as "no member".
qint64 MemberWindow::currentMember() const {
    return m_rows->rowCount() > 0 && m_rows->currentRow() >= 0 ? qint64(m_rows->number(QStringLiteral("mid"))) : 0;
}

// Reloads everything, then applies the current search and list again. m_members and m_searched get
// one entry per stored row in the same order; showMembers() relies on this when it passes their
// indexes to the dataset.
void MemberWindow::refresh() {
    // Has to come before open(), which reads the rows anew and loses the current one.
    const qint64 current = currentMember();
    // Every member once into the list; a search only shows some of them.
    m_rows->open();
    const int rows = m_rows->rowCount();
    m_members.assign(size_t(rows), Kept());
    m_searched.assign(size_t(rows), QString());
    // The field positions are looked up once here instead of for each row in the loop.
    const int card = m_rows->fieldIndex(QStringLiteral("card")), phone = m_rows->fieldIndex(QStringLiteral("phone")),
              name = m_rows->fieldIndex(QStringLiteral("name")), key = m_rows->fieldIndex(QStringLiteral("name_key")),
              mid = m_rows->fieldIndex(QStringLiteral("mid")),
              birthday = m_rows->fieldIndex(QStringLiteral("birthday")),
              joined = m_rows->fieldIndex(QStringLiteral("joined")),
              state = m_rows->fieldIndex(QStringLiteral("state"));
    for (int r = 0; r < rows; ++r) {
        Kept& m = m_members[size_t(r)];
        m.id = qint64(m_rows->numberAt(r, mid));
        m.birthday = m_rows->valueAt(r, birthday).toDate();
        m.joined = m_rows->valueAt(r, joined).toDate();
        m.active = m_rows->textAt(r, state) != QStringLiteral("停用");
        // The line breaks keep the fields apart. Joined directly, a card "12" and a phone "138"
        // would be found by "213", which is in neither. Lower case here and in the search text
        // makes the search ignore case.
        m_searched[size_t(r)] = QStringList{m_rows->textAt(r, card), m_rows->textAt(r, phone), m_rows->textAt(r, name),
                                            m_rows->textAt(r, key)}
                                    .join(QLatin1Char('\n'))
                                    .toLower();
    }
    // Visits may have changed along with the members, so the dates are read again while the list
    // that uses them is chosen.
    if (m_list->currentIndex() == 2)
        m_lastSeen = MemberAccounts::lastSeen(m_data.database());
    showMembers(current);
}

// Filters the members loaded by refresh() without a query. A member must match the search and also
// the chosen list. The member with the id `current` stays selected if still shown; 0 matches
// nobody.
void MemberWindow::showMembers(qint64 current) {
    const QString search = Texts::trimControl(m_search->text()).toLower();
    std::vector<int> shown;
    shown.reserve(m_members.size());
    int currentRow = -1;
    const QDate today = currentClock().today();
    // The day itself still counts as recent. With 90 days on 30 June this is 1 April: a member
    // last seen on 1 April is left out, one last seen on 31 March is listed.
    const QDate notSince = today.addDays(-m_days->value());
    for (size_t i = 0; i < m_members.size(); ++i) {
        // contains() finds the text anywhere in a field, so the last digits of a phone number are
        // enough.
        if (!search.isEmpty() && !m_searched[i].contains(search))
            continue;
        const Kept& m = m_members[i];
        // Only the month is compared, so birthdays already past this month are listed too; members
        // without a birthday are not.
        if (m_list->currentIndex() == 1 && (!m.birthday.isValid() || m.birthday.month() != today.month()))
            continue;
        if (m_list->currentIndex() == 2) {
            const auto seen = m_lastSeen.find(m.id);
            // A member without a recorded visit is measured from the joining date, so somebody who
            // joined last week is not listed as long absent.
            const QDate last = seen != m_lastSeen.end() ? seen->second : m.joined;
            // Leaves out deactivated members and those with neither a visit nor a joining date.
            if (!m.active || !last.isValid() || last >= notSince)
                continue;
        }
        // The position among the shown rows, not the stored ones: when stored rows 1 and 3 are
        // shown, the member in row 3 gets position 1.
        if (m_members[i].id == current)
            currentRow = int(shown.size());
        shown.push_back(int(i));
    }
    // The dataset counts just the shown rows from here on, so the current row has to be set after
    // this call.
    m_rows->showStoredRows(std::move(shown));
    if (m_rows->rowCount() > 0 && currentRow >= 0)
        m_rows->setCurrentRow(currentRow);
}

// Nothing is refreshed here after the dialog; the list follows the change to the member tables by
// itself. The same holds for the other actions below.
void MemberWindow::newMember() {
    MemberDialog dialog(m_data, 0, this);
    dialog.exec();
}

void MemberWindow::changeMember() {
    const qint64 id = currentMember();
    if (!id) {
        dialogs().information(this, QStringLiteral("请先选择一个会员。"));
        return;
    }
    MemberDialog dialog(m_data, id, this);
    dialog.exec();
}

// Switches between active and deactivated. The member is read from the database, so the question
// and the new state rest on the stored record and not on the list.
void MemberWindow::deactivateMember() {
    const qint64 id = currentMember();
    // Id 0 skips the query. No selection and a member who no longer exists both end in the same
    // message.
    const auto m = id ? MemberAccounts::byId(m_data.database(), id) : std::nullopt;
    if (!m) {
        dialogs().information(this, QStringLiteral("请先选择一个会员。"));
        return;
    }
    // The third place is filled only when there is a balance or there are points to keep: a member
    // with 20 points and no money still gets the extra clause, one with neither gets the short
    // question.
    const QString question = m->active
                                 ? QStringLiteral("停用会员 %1（卡号 %2）吗？停用后不能在收银台使用%3。")
                                       .arg(m->name, m->card,
                                            m->balance > 0 || m->points > 0
                                                ? QStringLiteral("；她的储值余额 %1 元和 %2 积分保留，启用后照旧可用")
                                                      .arg(Texts::general(Money::yuan(m->balance)))
                                                      .arg(m->points)
                                                : QString())
                                 : QStringLiteral("重新启用会员 %1（卡号 %2）吗？").arg(m->name, m->card);
    // Any answer but yes leaves the member as is.
    if (!dialogs().confirm(this, QStringLiteral("会员"), question, Dialogs::Buttons::YesNo))
        return;
    // The opposite of the state the question was asked about.
    MemberAccounts::setActive(m_data.database(), id, !m->active);
}

// Reads the member afresh, so the dialog opens with the stored balance rather than the one in the
// list.
void MemberWindow::topUp() {
    const qint64 id = currentMember();
    const auto m = id ? MemberAccounts::byId(m_data.database(), id) : std::nullopt;
    if (!m) {
        dialogs().information(this, QStringLiteral("请先选择一个会员。"));
        return;
    }
    TopUpDialog dialog(m_data, m_shop, *m, this);
    dialog.exec();
}

// Runs in two stages: the whole file is read and checked first, then the user confirms the totals,
// and only after that is anything written. A faulty file therefore changes nothing, as
// MemberImport::read() throws before the question.
void MemberWindow::importMembers() {
    const QString file = dialogs().openFile(this, QStringLiteral("选择会员的Excel文件"), QString(),
                                            QStringLiteral("Excel 97-2003 工作簿 (*.xls)"));
    if (file.trimmed().isEmpty())
        return;
    // Declared outside the block so that the list outlives the busy cursor, which ends with the
    // block, also when read() throws.
    std::vector<MemberAccounts::ImportedMember> members;
    {
        BusyCursor busy;
        members = MemberImport::read(file.trimmed());
    }
    if (members.empty()) {
        dialogs().information(this, QStringLiteral("这个Excel文件里没有会员。"));
        return;
    }
    // The sums let the user compare the file with the old records before importing. They are added
    // as whole numbers and converted to yuan just for display, so no rounding builds up.
    qint64 balance = 0, points = 0;
    for (const MemberAccounts::ImportedMember& m : members) {
        balance += m.balance;
        points += m.points;
    }
    if (!dialogs().confirm(this, QStringLiteral("导入会员"),
                           QStringLiteral("导入 %1 个会员（储值余额合计 %2 元，积分合计 %3）吗？")
                               .arg(members.size())
                               .arg(Texts::general(Money::yuan(balance)))
                               .arg(points),
                           Dialogs::Buttons::YesNo))
        return;
    int added = 0;
    {
        // The block closes the progress window and ends the busy cursor before the closing message
        // appears.
        BusyCursor busy;
        ProgressWindow progress(QStringLiteral("正在导入会员，请稍候......"), int(members.size()));
        // The callback refers to `progress` in this block, so it may be called only while the
        // import runs.
        added = MemberAccounts::importMembers(m_data.database(), members, m_shop.currentUser(), currentClock().today(),
                                              currentClock().now(), [&](int stored) { progress.setStep(stored); });
    }
    // Reports the number returned by the import, not the number of rows read from the file.
    dialogs().information(this, QStringLiteral("已导入 %1 个会员。").arg(added));
}
