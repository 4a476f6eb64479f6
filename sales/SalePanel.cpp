/*
 * Lays out the sale panel at fixed pixel positions, fills it from the selected stock record and
 * turns its fields into a SaleInput for SaleActions::recordSale. Opening copies the record's key
 * and figures into members, and typing a price or quantity refreshes the shown amount. Both
 * confirm commands go through sell(), which returns false and leaves the panel open when the sale
 * is refused; they differ only in their message and in what they refresh afterwards. The figures
 * held here are a preview: the sale itself is worked out from the record as stored when recordSale
 * runs.
 */
#include "sales/SalePanel.h"

#include "app/ui/Proposals.h"

#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/KeyRules.h"
#include "app/ui/ShopOperations.h"
#include "app/ui/UpDown.h"
#include "sales/SaleActions.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kWidth = 307;
constexpr int kHeight = 469;
} // namespace

SalePanel::SalePanel(DataModule& data, ShopOperations& shop, QWidget* parent)
    : FloatingPanel(parent), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("Panel1"));
    build();
    resize(kWidth, kHeight);
    hide();
}

// The running `y` is the top of the next row, so the order of the calls below is the order on
// screen. The rows end at 406 and the confirm button starts at 421, so one more 25-pixel row needs
// a larger kHeight.
void SalePanel::build() {
    int y = 24;
    // Places a caption at the current row without moving `y`; rows built by hand, such as the date
    // and the customer, must add their 25 themselves.
    auto caption = [&](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(8, y, 90, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto shown = [&](const char* name, const char* text) {
        caption(text);
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(102, y, 190, 22);
        y += 22;
        return l;
    };
    auto edit = [&](const char* name, const char* text, int width = 170) {
        caption(text);
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(102, y, width, 22);
        e->setCursor(Qt::IBeamCursor);
        y += 25;
        return e;
    };

    m_name = shown("Label42", "商品名称：");
    m_model = shown("Label43", "规格型号：");
    m_code = shown("Label44", "商品编码：");
    m_category = shown("Label45", "类别：");
    m_suggested = shown("Label46", "建议销售价：");
    m_price = edit("Edit5", "实际销售价：");
    m_quantity = edit("Edit35", "销售数量：", 154);
    m_quantity->setText(QStringLiteral("1"));
    auto* arrows = new UpDown(m_quantity, this);
    arrows->setObjectName(QStringLiteral("UpDown1"));
    // edit() has already moved `y` to the next row, so the arrows take theirs from the box: it
    // starts at 102 and is 154 wide, which puts them at 256.
    arrows->move(256, m_quantity->y());
    m_stock = edit("Edit24", "库存数量：");
    m_stock->setReadOnly(true);
    m_amount = edit("Edit38", "销售金额：");
    m_amount->setReadOnly(true);
    m_owed = edit("Edit12", "欠款金额：");
    m_owed->setText(QStringLiteral("0"));
    caption("销售日期：");
    m_date = new DateBox(this);
    m_date->setObjectName(QStringLiteral("DBDateTimeEditEh2"));
    m_date->setGeometry(102, y, 170, 22);
    y += 25;
    m_customerNumber = edit("Edit34", "客户编号：", 110);
    auto* note = new QLabel(QStringLiteral("销售单打印必填"), this);
    note->setGeometry(216, m_customerNumber->y(), 90, 22);
    caption("客户名称：");
    m_customer = new QComboBox(this);
    m_customer->setObjectName(QStringLiteral("ComboBox7"));
    ProposeEarlierValues(m_customer);
    m_customer->setGeometry(102, y, 170, 22);
    m_customer->setCursor(Qt::ArrowCursor);
    y += 25;
    m_address = edit("Edit13", "地址：");
    m_contact = edit("Edit14", "联系方式：");
    m_remark = edit("Edit45", "备注：");

    m_confirm = new QToolButton(this);
    m_confirm->setObjectName(QStringLiteral("Image3"));
    m_confirm->setText(QStringLiteral("销售确认"));
    m_confirm->setGeometry((kWidth - 192) / 2, kHeight - 48, 192, 36);
    m_confirm->setCursor(Qt::PointingHandCursor);
    QFont big = m_confirm->font();
    big.setPixelSize(18);
    big.setBold(true);
    m_confirm->setFont(big);
    m_closeMark = new QToolButton(this);
    m_closeMark->setObjectName(QStringLiteral("Image2"));
    m_closeMark->setText(QStringLiteral("×"));
    m_closeMark->setAutoRaise(true);
    m_closeMark->setToolTip(QStringLiteral("关闭"));
    m_closeMark->setCursor(Qt::ArrowCursor);
    m_closeMark->setGeometry(kWidth - 20, 3, 16, 16);
    // Reached only by the keyboard: it lies below the visible area.
    m_keyboardConfirm = new QPushButton(QStringLiteral("销售确认"), this);
    m_keyboardConfirm->setObjectName(QStringLiteral("Button2"));
    m_keyboardConfirm->setGeometry(8, kHeight + 20, 100, 28);

    for (QLineEdit* n : {m_price, m_quantity, m_owed})
        attachKeyFilter(n, KeyFilter::Numeric);
    // The rows run from the price down to the confirm button. The arrears row names the customer
    // number, so no row leads to the date.
    applyKeyRules({{m_price, KeyFilter::Numeric, m_quantity},
                   {m_quantity, KeyFilter::Numeric, m_owed},
                   {m_owed, KeyFilter::Numeric, m_customerNumber},
                   {m_date, KeyFilter::None, m_customerNumber},
                   {m_customerNumber, KeyFilter::None, m_customer},
                   {m_customer, KeyFilter::None, m_address},
                   {m_address, KeyFilter::None, m_contact},
                   {m_contact, KeyFilter::None, m_remark},
                   {m_remark, KeyFilter::None, m_confirm}});
    attachEnterPresses(m_keyboardConfirm);

    // Connected after the starting texts are set, so building the panel calculates nothing.
    // textChanged also fires for setText, so the amount follows when code fills the price or
    // quantity.
    connect(m_price, &QLineEdit::textChanged, this, guarded(this, [this] { priceOrQuantityChanged(); }));
    connect(m_quantity, &QLineEdit::textChanged, this, guarded(this, [this] { priceOrQuantityChanged(); }));
    connect(m_confirm, &QToolButton::clicked, this, guarded(this, [this] { confirm(); }));
    connect(m_keyboardConfirm, &QPushButton::clicked, this, guarded(this, [this] { confirmByKeyboard(); }));
    connect(m_closeMark, &QToolButton::clicked, this, [this] { closePanel(); });
}

// Refreshes only the shown amount, for example 12.5 times 3 gives 37.5; m_computed waits for the
// next calculate(). While either box is empty the last amount stays.
void SalePanel::priceOrQuantityChanged() {
    if (m_price->text().isEmpty() || m_quantity->text().isEmpty())
        return;
    const double price = Texts::toNumber(m_price->text());
    const double quantity = Texts::toNumber(m_quantity->text());
    m_amount->setText(Texts::general(price * quantity));
}

// Proposed from the clock's current day, not from the date chosen in the panel.
QString SalePanel::newCustomerNumber() const { return SaleWriting::proposedCustomerNumber(currentClock().today()); }

void SalePanel::openForSelected() {
    namespace S = Schema::Stock;
    const Dataset& stock = m_data.stockList();
    if (!stock.isOpen() || stock.currentRow() < 0 || stock.text(S::name).isEmpty())
        return;
    show();
    raise();
    m_shop.setStockChangeEnabled(true);
    // The sale is tied to this key, so moving the selection in the list while the panel is open
    // does not change which record is sold from.
    m_stockKey = stock.keyAt(stock.currentRow());
    m_name->setText(stock.text(S::name));
    m_model->setText(stock.text(S::model));
    m_code->setText(stock.text(S::code));
    m_category->setText(stock.text(S::category));
    m_suggested->setText(stock.text(S::salePrice));
    // The suggested price is only a starting value; the label above keeps it in view when the user
    // types another.
    m_price->setText(stock.text(S::salePrice));
    m_stock->setText(stock.text(S::stockQuantity));
    m_purchasePrice = stock.text(S::price);
    m_sold = stock.text(S::soldQuantity);
    m_soldAmount = stock.text(S::soldAmount);
    // Must come after the stock, sold and purchase figures are copied, because it reads them all.
    calculate();
    m_customerNumber->setText(newCustomerNumber());
    m_price->setFocus();
}

// Works from the figures copied at opening, which can lag behind the record if another till sells
// meanwhile. With a blank price or quantity, the earlier results stay in m_computed.
void SalePanel::calculate() {
    if (m_price->text().isEmpty() || m_quantity->text().isEmpty())
        return;
    const SaleResult r = SaleWriting::computeSale(m_price->text(), m_quantity->text(), m_stock->text(), m_sold,
                                                  m_soldAmount, m_purchasePrice);
    m_amount->setText(Texts::general(r.amount));
    m_computed = {Texts::general(r.soldQuantity), Texts::general(r.soldAmount), Texts::twoDecimals(r.stockQuantity),
                  Texts::general(r.stockAmount), Texts::twoDecimals(r.profit)};
}

// Passes on the fields as typed and none of the computed figures. An exception other than
// SaleRefused, such as a ConversionError, leaves before hide(), so the input is still there to
// correct.
bool SalePanel::sell(const QString& doneMessage) {
    calculate();
    SaleInput input;
    input.stockKey = m_stockKey;
    input.price = m_price->text();
    input.quantity = m_quantity->text();
    input.owed = m_owed->text();
    input.day = m_date->text();
    input.customerNumber = m_customerNumber->text();
    input.customer = m_customer->currentText();
    input.address = m_address->text();
    input.contact = m_contact->text();
    input.remark = m_remark->text();
    input.seller = m_shop.currentUser();
    try {
        SaleActions::recordSale(m_data, input);
    } catch (const SaleRefused& refused) {
        if (refused.reason() == SaleRefusal::MissingPrice || refused.reason() == SaleRefusal::MissingQuantity) {
            dialogs().warning(window(), refused.text());
            (refused.reason() == SaleRefusal::MissingPrice ? m_price : m_quantity)->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // Returns before the stock box is rewritten: this refusal concerns the arrears alone, so
        // stock and quantity keep their texts.
        if (refused.reason() == SaleRefusal::BadArrears) {
            dialogs().information(window(), refused.text());
            m_owed->setFocus(Qt::OtherFocusReason);
            return false;
        }
        // The stock as the record holds it now decides (another till may have sold from it).
        dialogs().information(window(), refused.text());
        m_stock->setText(refused.stock());
        // Asking for 5 when the record holds 3 puts 3 in both boxes, and the amount follows;
        // confirming again then tries to sell 3. With nothing in stock the quantity becomes 0,
        // which the next attempt refuses as ZeroQuantity.
        if (refused.reason() == SaleRefusal::NotEnoughStock)
            m_quantity->setText(refused.stock());
        return false;
    }
    // The stock list keeps the search the user set and the sold record current: it follows the sale
    // through the shop's change feed like any write.
    hide();
    dialogs().information(window(), doneMessage);
    m_shop.focusScanBox();
    return true;
}

void SalePanel::confirm() {
    if (!sell(QStringLiteral("销售完成！")))
        return;
    // Picks up a customer name first used in this sale; clear() does not touch that box.
    refillCustomers();
    clear();
    // The lists and the summary already show the sale (they follow the shop's change feed); the sales
    // list returns to all records, as the stock list did.
    m_shop.showAllSales();
}

void SalePanel::confirmByKeyboard() {
    if (sell(QStringLiteral("销售数据成功！")))
        clear();
}

void SalePanel::refillCustomers() {
    // Right after a login the sale records may still be loading: the customers come with them.
    if (!m_data.salesLoaded() && m_data.isPreloading())
        return;
    FillComboWithValues(m_customer, m_data.valueList(Schema::Sale::table, Schema::Sale::customer));
}

// Leaves the price, date, customer number and customer name alone; the next opening replaces the
// price and the number.
void SalePanel::clear() {
    m_quantity->setText(QStringLiteral("1"));
    m_owed->setText(QStringLiteral("0"));
    m_address->clear();
    m_contact->clear();
    m_remark->clear();
}

// Qt counts a widget outside its parent's bounds as visible, so the button can hold the focus
// although it is never seen.
void SalePanel::focusKeyboardConfirm() {
    if (isVisible())
        m_keyboardConfirm->setFocus(Qt::TabFocusReason);
}

void SalePanel::closePanel() {
    hide();
    clear();
    // Undoes what openForSelected() enabled; sell() hides the panel without doing this.
    m_shop.setStockChangeEnabled(false);
}
