/*
 * Shows one sale in a floating panel, either to correct its arrears and customer data or to delete
 * it. open() copies the list's current row into the fields and remembers the sale's key in
 * m_saleId and the editable values in m_read. Saving passes both the read and the edited values to
 * SaleActions, so that a change made at another till in between is noticed. Deleting asks first
 * where payments or a missing stock record are involved, and announces success with saleDeleted.
 * An m_saleId of -1 means no sale is held, and both actions then do nothing.
 */
#include "sales/SalesRecordPanel.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "sales/SaleActions.h"
#include "store/CustomerAccounts.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kWidth = 401;
constexpr int kHeight = 273;
} // namespace

SalesRecordPanel::SalesRecordPanel(DataModule& data, QWidget* parent) : FloatingPanel(parent), m_data(data) {
    setObjectName(QStringLiteral("Panel1"));
    // The order of these captions must match the `fields` array in open(), which fills m_shown by
    // the same index.
    struct Shown {
        const char* name;
        const char* caption;
    };
    const Shown shown[8] = {{"Label42", "商品名称："}, {"Label43", "规格型号："}, {"Label44", "商品编码："},
                            {"Label45", "类别："},     {"Label19", "销售日期："}, {"Label24", "销售单价："},
                            {"Label26", "销售数量："}, {"Label29", "销售金额："}};
    for (int i = 0; i < 8; ++i) {
        // Two columns, four rows: even indexes go left, odd ones right. Index 5, the unit price,
        // lands at x 204 and y 26 + 2 * 26 = 78.
        const int x = i % 2 == 0 ? 8 : 204, y = 26 + (i / 2) * 26;
        auto* caption = new QLabel(QString::fromUtf8(shown[i].caption), this);
        caption->setGeometry(x, y, 72, 22);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_shown[i] = new QLabel(this);
        m_shown[i]->setObjectName(QLatin1String(shown[i].name));
        m_shown[i]->setGeometry(x + 76, y, 112, 22);
    }
    auto edit = [this](const char* name, const char* caption, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setGeometry(x, y, 72, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x + 76, y, 112, 22);
        e->setCursor(Qt::IBeamCursor);
        return e;
    };
    m_owed = edit("Edit8", "欠款金额：", 8, 134);
    m_customerNumber = edit("Edit13", "客户编号：", 204, 134);
    m_customer = edit("Edit9", "客户名称：", 8, 162);
    m_contact = edit("Edit11", "联系方式：", 204, 162);
    m_address = edit("Edit10", "地址：", 8, 190);
    m_remark = edit("Edit12", "备注：", 204, 190);
    m_modifyButton = new QPushButton(QStringLiteral("修 改"), this);
    m_modifyButton->setObjectName(QStringLiteral("Button12"));
    m_deleteButton = new QPushButton(QStringLiteral("删 除"), this);
    m_deleteButton->setObjectName(QStringLiteral("Button6"));
    for (QPushButton* b : {m_modifyButton, m_deleteButton}) {
        // Both buttons take the same centred place, x (401 - 100) / 2 = 150; open() shows one and
        // hides the other.
        b->setGeometry((kWidth - 100) / 2, 228, 100, 30);
        b->setCursor(Qt::ArrowCursor);
    }
    m_closeMark = new QToolButton(this);
    m_closeMark->setObjectName(QStringLiteral("Image2"));
    m_closeMark->setText(QStringLiteral("×"));
    m_closeMark->setAutoRaise(true);
    m_closeMark->setCursor(Qt::ArrowCursor);
    m_closeMark->setGeometry(kWidth - 20, 3, 16, 16);
    connect(m_modifyButton, &QPushButton::clicked, this, guarded(this, [this] { saveModification(); }));
    connect(m_deleteButton, &QPushButton::clicked, this, guarded(this, [this] { deleteSale(); }));
    connect(m_closeMark, &QToolButton::clicked, this, &QWidget::hide);
    setGeometry(300, 80, kWidth, kHeight);
    hide();
}

// With `modify` the panel offers saving, otherwise deleting. It does not open when the list is
// closed, has no current row, or the row has no product name.
void SalesRecordPanel::open(bool modify) {
    namespace L = Schema::Sale;
    const Dataset& sales = m_data.salesList();
    if (!sales.isOpen() || sales.currentRow() < 0 || sales.text(L::name).isEmpty())
        return;
    show();
    raise();
    m_modifyButton->setVisible(modify);
    m_deleteButton->setVisible(!modify);
    // The key is kept, not the row number, because sorting, searching or new sales can move the
    // row while the panel is open.
    m_saleId = sales.keyAt(sales.currentRow());
    const QString fields[8] = {L::name, L::model, L::code, L::category, L::day, L::price, L::quantity, L::amount};
    for (int i = 0; i < 8; ++i)
        m_shown[i]->setText(sales.text(fields[i]));
    m_owed->setText(sales.text(L::owed));
    m_customerNumber->setText(sales.text(L::customerNumber));
    m_customer->setText(sales.text(L::customer));
    m_contact->setText(sales.text(L::contact));
    m_address->setText(sales.text(L::address));
    m_remark->setText(sales.text(L::customerRemark));
    // Taken from the boxes after they are filled, not from the list, so a field the user leaves
    // alone compares equal to itself on saving.
    m_read = edited();
}

// The values go into SaleEdit by position. Address stands before contact here, the other way round
// than in open(), so the order must not be copied from there.
SaleEdit SalesRecordPanel::edited() const {
    return {m_owed->text(),    m_customerNumber->text(), m_customer->text(),
            m_address->text(), m_contact->text(),        m_remark->text()};
}

// The inner try handles a sale that was changed elsewhere, the outer one a sale that no longer
// exists. They are nested because the second, overwriting attempt can also find the sale gone.
// After a successful save the panel stays open.
void SalesRecordPanel::saveModification() {
    if (m_data.salesList().rowCount() == 0 || m_saleId < 0)
        return;
    // The corrected row stays where the user is looking until the next search, sort or all-records.
    m_data.salesList().keepInPlace(m_saleId);
    // Read once, so the first attempt, the overwrite after the question and the new m_read use the
    // same values.
    const SaleEdit edit = edited();
    try {
        try {
            SaleActions::modifySale(m_data, m_saleId, m_read, edit);
        } catch (const SaleChangedElsewhere& clash) {
            if (!dialogs().confirm(window(), QStringLiteral("警告！"),
                                   clash.text() + QStringLiteral("\n\n是否用您的修改覆盖另一台收银机的修改？"),
                                   Dialogs::Buttons::YesNo)) {
                dialogs().information(window(), QStringLiteral("修改没有保存。"));
                // m_read is left alone, so another save is again compared with the values first
                // read.
                return;
            }
            // The final `true` asks for the overwrite the user has just confirmed.
            SaleActions::modifySale(m_data, m_saleId, m_read, edit, true);
        }
    } catch (const SaleGone& gone) {
        leave();
        dialogs().warning(window(), gone.text());
        return;
    }
    m_read = edit; // a second save writes only what changes after this one
}

// Dropping the id first makes a later click on save or delete harmless, since both test for it.
void SalesRecordPanel::leave() {
    m_saleId = -1;
    emptyFields();
    hide();
}

// Up to two questions come before a deletion: one if payments were settled against the sale, one
// if no stock record can take the goods back. Answering no to either leaves the sale and the panel
// as they are.
void SalesRecordPanel::deleteSale() {
    if (m_saleId < 0)
        return;
    using SaleActions::SaleDeletion;
    const qint64 chosen = m_saleId; // the sale the panel shows, whatever the list shows meanwhile
    // Payments it received: what they settled of it stays with the customer as credit.
    const std::vector<CustomerAccounts::PaymentShare> shares =
        CustomerAccounts::sharesOfSale(m_data.database(), chosen);
    if (!shares.empty()) {
        QStringList named;
        double settled = 0;
        for (const CustomerAccounts::PaymentShare& p : shares) {
            // p.amount is the whole payment, p.share the part used for this sale. Of a payment of
            // 100 with 30 settled here, both figures are listed but 30 is added to `settled`. The
            // sum is rounded to two places once, for the message.
            named << QStringLiteral("%1 %2收款 %3 元（冲抵这笔销售 %4 元）")
                         .arg(Texts::date(p.day), p.method, Texts::general(p.amount), Texts::general(p.share));
            settled += p.share;
        }
        if (!dialogs().confirm(window(), QStringLiteral("警告！"),
                               QStringLiteral("这笔销售已经收到收款：\n%1\n删除后，已冲抵的 %2 元留给这位客户，用来冲抵"
                                              "其他欠款（没有欠款时记为客户的余款）。确实要删除这条销售记录吗？")
                                   .arg(named.join(QLatin1Char('\n')), Texts::general(Texts::roundTwo(settled))),
                               Dialogs::Buttons::YesNo))
            return;
    }
    SaleDeletion done = SaleDeletion::GaveBack;
    try {
        // With Keep, a sale without a stock record is reported as NoStockRecord and not deleted,
        // which gives the chance to ask the user.
        done = SaleActions::deleteSale(m_data, chosen, SaleActions::WithoutStockRecord::Keep);
        if (done == SaleDeletion::NoStockRecord) {
            if (!dialogs().confirm(window(), QStringLiteral("警告！"),
                                   QStringLiteral("没有找到这条销售记录所对应的入库记录（可能已被删除或修改），删除后"
                                                  "货品不会退回库存。确实要删除这条销售记录吗？"),
                                   Dialogs::Buttons::YesNo))
                return;
            // Asked again inside the deletion: a stock record that came back meanwhile takes the goods.
            done = SaleActions::deleteSale(m_data, chosen, SaleActions::WithoutStockRecord::Delete);
        }
    } catch (const SaleGone& gone) {
        leave();
        dialogs().warning(window(), gone.text());
        return;
    } catch (const SaleActions::SaleHasReturns& returned) {
        // A sale with returns is not deleted; the panel stays open with it.
        dialogs().warning(window(), returned.text());
        return;
    }
    // The panel lets go of the sale before the signal, because the connected slots reload the list
    // and the sale is no longer in it.
    leave();
    emit saleDeleted(); // the list shows all records again, the profit charts run
    // `done` comes from the last attempt: if a stock record turned up before the second one, the
    // message reports that the goods were given back.
    dialogs().information(window(), done == SaleDeletion::GaveBack
                                        ? QStringLiteral("删除销售记录成功！")
                                        : QStringLiteral("销售记录已删除。没有找到对应的入库记录，库存没有退回。"));
}

// Clears what is displayed but leaves m_saleId and m_read alone; leave() resets the id, and the
// next open() sets both.
void SalesRecordPanel::emptyFields() {
    for (QLabel* l : m_shown)
        l->clear();
    for (QLineEdit* e : {m_owed, m_customerNumber, m_customer, m_contact, m_address, m_remark})
        e->clear();
}
