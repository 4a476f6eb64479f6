#include "stock/StockInPanel.h"

#include "store/SupplierAccounts.h"

#include "app/ui/Proposals.h"

#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/KeyRules.h"
#include "app/ui/UpDown.h"
#include "stock/StockActions.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// The panel has a fixed size. Boxes placed below its height are clipped from view but keep working
// as storage for the calculation.
constexpr int kWidth = 473;
constexpr int kHeight = 216;
// The fields the user never sees lie below the panel's visible area.
constexpr int kHiddenTop = kHeight + 20;

QString general(double v) { return Texts::general(v); }
} // namespace

// build() must run before buildKeys(), which links the widgets created there. The panel starts
// hidden and appears through openForNew or openForChange.
StockInPanel::StockInPanel(DataModule& data, QWidget* parent) : FloatingPanel(parent), m_data(data) {
    setObjectName(QStringLiteral("Panel3"));
    build();
    buildKeys();
    setGeometry(208, 193, kWidth, kHeight);
    hide();
}

void StockInPanel::build() {
    auto label = [this](const char* text, int x, int y, int width = 70) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setGeometry(x, y, width, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto combo = [this](const char* name, int x, int y) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        // The typed text stays what was typed unless a proposal is picked: an inline completion would
        // turn "牛仔" into "牛仔裤" and save new goods under another item's name.
        ProposeEarlierValues(c);
        c->setGeometry(x, y, 140, 22);
        c->setCursor(Qt::ArrowCursor);
        return c;
    };
    auto edit = [this](const char* name, int x, int y, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(x, y, width, 22);
        e->setCursor(Qt::IBeamCursor);
        return e;
    };
    auto number = [&](const char* name, const char* arrows, int x, int y) {
        QLineEdit* e = edit(name, x, y, 124);
        e->setText(QStringLiteral("0"));
        auto* updown = new UpDown(e, this);
        updown->setObjectName(QLatin1String(arrows));
        updown->move(x + 124, y);
        return e;
    };

    label("商品名称：", 4, 12);
    m_name = combo("ComboBox3", 76, 12);
    label("规格型号：", 226, 12);
    m_model = combo("ComboBox4", 298, 12);
    label("商品编码：", 4, 42);
    m_code = combo("ComboBox5", 76, 42);
    label("类别：", 226, 42);
    m_category = combo("ComboBox2", 298, 42);
    label("入库日期：", 4, 72);
    m_date = new DateBox(this);
    m_date->setObjectName(QStringLiteral("DBDateTimeEditEh1"));
    m_date->setGeometry(76, 72, 140, 22);
    m_priceLabel = label("进货单价：", 226, 72);
    m_price = number("Edit15", "UpDown2", 298, 72);
    label(" 数量：", 4, 102);
    m_quantity = number("Edit1", "UpDown3", 76, 102);
    label("销售单价：", 226, 102);
    m_salePrice = number("Edit9", "UpDown4", 298, 102);
    label("供货商：", 4, 132);
    m_supplier = combo("ComboBox6", 76, 132);
    label("备注：", 226, 132);
    m_remark = edit("Edit22", 298, 132, 140);

    // What is paid to the supplier now: empty pays the whole amount, 0 buys on credit (new records only).
    m_paidNowLabel = label("本次付款：", 4, 176);
    m_paidNow = edit("PaidNowEdit", 76, 176, 100);
    m_paidNow->setPlaceholderText(QStringLiteral("全部"));
    m_paidNow->setToolTip(QStringLiteral("这次付给供货商的金额；空着表示全部付清，填 0 表示赊账"));
    attachKeyFilter(m_paidNow, KeyFilter::Numeric);
    m_newButton = new QPushButton(QStringLiteral("新建入库"), this);
    m_newButton->setObjectName(QStringLiteral("Button1"));
    m_newButton->setGeometry(186, 172, 100, 30);
    m_changeButton = new QPushButton(QStringLiteral("修改入库"), this);
    m_changeButton->setObjectName(QStringLiteral("Button3"));
    m_changeButton->setGeometry(186, 172, 100, 30);
    // Labels of the record just saved, as many as were received by default.
    m_labelCount = new QSpinBox(this);
    m_labelCount->setObjectName(QStringLiteral("LabelCountBox"));
    m_labelCount->setRange(1, 999);
    m_labelCount->setSuffix(QStringLiteral(" 张"));
    m_labelCount->setGeometry(300, 176, 64, 22);
    m_labelButton = new QPushButton(QStringLiteral("打印标签"), this);
    m_labelButton->setObjectName(QStringLiteral("PrintLabelsButton"));
    m_labelButton->setGeometry(368, 172, 90, 30);
    m_labelButton->setEnabled(false);
    m_labelCount->setEnabled(false);
    for (QPushButton* b : {m_newButton, m_changeButton, m_labelButton})
        b->setCursor(Qt::ArrowCursor);

    m_closeMark = new QToolButton(this);
    m_closeMark->setObjectName(QStringLiteral("Image1"));
    m_closeMark->setText(QStringLiteral("×"));
    m_closeMark->setAutoRaise(true);
    m_closeMark->setToolTip(QStringLiteral("关闭"));
    m_closeMark->setCursor(Qt::ArrowCursor);
    m_closeMark->setGeometry(kWidth - 19, 2, 17, 17);

    // Below the visible area: the derived figures, and the check box only the keyboard reaches.
    label("进货金额：", 4, kHiddenTop);
    m_amount = edit("Edit2", 76, kHiddenTop, 80);
    label("销售数量：", 160, kHiddenTop);
    m_soldQuantity = edit("Edit21", 232, kHiddenTop, 80);
    label("销售合计：", 4, kHiddenTop + 30);
    m_soldAmount = edit("Edit16", 76, kHiddenTop + 30, 80);
    label("库存数量：", 160, kHiddenTop + 30);
    m_stockQuantity = edit("Edit17", 232, kHiddenTop + 30, 80);
    m_stockAmountLabel = label("库存金额：", 4, kHiddenTop + 60);
    m_stockAmount = edit("Edit27", 76, kHiddenTop + 60, 80);
    for (QLineEdit* hidden : {m_amount, m_soldQuantity, m_soldAmount, m_stockQuantity, m_stockAmount})
        hidden->setFocusPolicy(Qt::NoFocus);
    m_hidePurchase = new QCheckBox(QStringLiteral("隐藏进货单价和利润"), this);
    m_hidePurchase->setObjectName(QStringLiteral("CheckBox8"));
    m_hidePurchase->setGeometry(160, kHiddenTop + 60, 160, 22);
    m_saleKeyPath = edit("Edit28", 320, kHiddenTop + 60, 60);
    attachKeyFilter(m_saleKeyPath, KeyFilter::Numeric);
    connect(m_saleKeyPath, &QLineEdit::returnPressed, this, &StockInPanel::keyboardSaleRequested);

    connect(m_quantity, &QLineEdit::textChanged, this, guarded(this, [this] { quantityChanged(); }));
    connect(m_price, &QLineEdit::textChanged, this, guarded(this, [this] { priceChanged(); }));
    connect(m_salePrice, &QLineEdit::textChanged, this, guarded(this, [this] { saleFiguresChanged(); }));
    connect(m_soldQuantity, &QLineEdit::textChanged, this, guarded(this, [this] { saleFiguresChanged(); }));
    connect(m_hidePurchase, &QCheckBox::toggled, this, [this](bool hide) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_priceLabel, m_price, m_stockAmountLabel, m_stockAmount})
            w->setVisible(!hide);
    });
    connect(m_newButton, &QPushButton::clicked, this, guarded(this, [this] { saveNew(); }));
    connect(m_changeButton, &QPushButton::clicked, this, guarded(this, [this] { saveChange(); }));
    connect(m_labelButton, &QPushButton::clicked, this, [this] {
        if (m_savedKey > 0)
            emit labelsRequested(m_savedKey, m_labelCount->value());
    });
    connect(m_closeMark, &QToolButton::clicked, this, [this] { closePanel(); });
}

// Sets up the path of the Enter key and that of the Tab key; both lead through the boxes in the
// same order, and a new box has to be added to each.
void StockInPanel::buildKeys() {
    for (QLineEdit* n : {m_price, m_quantity, m_salePrice})
        attachKeyFilter(n, KeyFilter::Numeric);
    // The last link goes to the new-record button just as a start: openForNew and openForChange
    // point the remark box at whichever button they show.
    applyKeyRules({{m_name, KeyFilter::None, m_model},
                   {m_model, KeyFilter::None, m_code},
                   {m_code, KeyFilter::None, m_category},
                   {m_category, KeyFilter::None, m_date},
                   {m_date, KeyFilter::None, m_price},
                   {m_price, KeyFilter::Numeric, m_quantity},
                   {m_quantity, KeyFilter::Numeric, m_salePrice},
                   {m_salePrice, KeyFilter::Numeric, m_supplier},
                   {m_supplier, KeyFilter::None, m_remark},
                   {m_remark, KeyFilter::None, m_newButton}});
    attachEnterPresses(m_changeButton);
    // Each call places its second widget after its first, so the calls must follow the chain from
    // start to end. A hidden button is passed over by Tab.
    setTabOrder(m_name, m_model);
    setTabOrder(m_model, m_code);
    setTabOrder(m_code, m_category);
    setTabOrder(m_category, m_date);
    setTabOrder(m_date, m_price);
    setTabOrder(m_price, m_quantity);
    setTabOrder(m_quantity, m_salePrice);
    setTabOrder(m_salePrice, m_supplier);
    setTabOrder(m_supplier, m_remark);
    setTabOrder(m_remark, m_newButton);
    setTabOrder(m_newButton, m_changeButton);
}

// ---- the live calculation: each step reads all its operands before it writes a result

void StockInPanel::quantityChanged() {
    // Comes before the test for empty boxes, so clearing the quantity clears the stock too.
    m_stockQuantity->setText(m_quantity->text());
    if (m_price->text().isEmpty() || m_quantity->text().isEmpty())
        return;
    const double price = Texts::toNumber(m_price->text());
    const double quantity = Texts::toNumber(m_quantity->text());
    m_amount->setText(general(StockActions::purchaseAmount(price, quantity)));
    const double stock = Texts::toNumber(m_stockQuantity->text());
    m_stockAmount->setText(general(StockActions::stockAmount(price, stock)));
}

// Leaves the stock quantity as it stands, so earlier sales stay deducted: price 6, quantity 10 and
// stock 7 give amount 60 and stock amount 42. While an operand is empty the old figures remain.
void StockInPanel::priceChanged() {
    if (m_price->text().isEmpty() || m_quantity->text().isEmpty() || m_stockQuantity->text().isEmpty())
        return;
    const double price = Texts::toNumber(m_price->text());
    const double quantity = Texts::toNumber(m_quantity->text());
    const double stock = Texts::toNumber(m_stockQuantity->text());
    m_amount->setText(general(StockActions::purchaseAmount(price, quantity)));
    m_stockAmount->setText(general(StockActions::stockAmount(price, stock)));
}

// Serves both the sale price and the sold quantity: 8 × 3 shows 24. With either box empty the
// shown total stays as it was.
void StockInPanel::saleFiguresChanged() {
    if (m_salePrice->text().isEmpty() || m_soldQuantity->text().isEmpty())
        return;
    const double price = Texts::toNumber(m_salePrice->text());
    const double sold = Texts::toNumber(m_soldQuantity->text());
    m_soldAmount->setText(general(StockActions::soldAmount(price, sold)));
}

// ---- commands

void StockInPanel::clear() {
    for (QLineEdit* e : {m_price, m_quantity, m_salePrice, m_stockQuantity, m_stockAmount, m_remark, m_paidNow})
        e->clear();
    m_soldQuantity->setText(QStringLiteral("0"));
    m_soldAmount->setText(QStringLiteral("0"));
}

// Guards the readers of the selected row: the list must be open, a row must be current and its
// name must not be empty.
bool StockInPanel::selectedHasName() const {
    Dataset& stock = m_data.stockList();
    return stock.isOpen() && stock.currentRow() >= 0 && !stock.text(Schema::Stock::name).isEmpty();
}

// Offers the selected item as a template for a new record. Supplier and date are not copied and
// keep what the panel shows.
void StockInPanel::copyFromSelected() {
    // In change mode the fields belong to the record being changed: another row's item must not mix in.
    if (!selectedHasName() || m_loadedKey >= 0)
        return;
    namespace S = Schema::Stock;
    const Dataset& stock = m_data.stockList();
    loadItem(stock);
    m_salePrice->setText(stock.text(S::salePrice));
    m_remark->setText(stock.text(S::remark));
}

// Shared by copying and by opening for change. Setting price and quantity runs the live
// calculation, which makes the stock equal to the quantity, so a caller with real stock figures
// must set them after this call.
void StockInPanel::loadItem(const Dataset& stock) {
    namespace S = Schema::Stock;
    m_name->setEditText(stock.text(S::name));
    m_model->setEditText(stock.text(S::model));
    m_code->setEditText(stock.text(S::code));
    m_category->setEditText(stock.text(S::category));
    m_price->setText(stock.text(S::price));
    m_quantity->setText(stock.text(S::quantity));
}

// Both openings call show() before they fill or clear the boxes, so a receiver of shown() can
// still find the previous texts in them. Calling show() on a panel already visible emits nothing.
void StockInPanel::showEvent(QShowEvent* event) {
    FloatingPanel::showEvent(event);
    emit shown();
}

void StockInPanel::openForNew() {
    m_loadedKey = -1;
    show();
    raise();
    clear();
    m_changeButton->hide();
    m_newButton->show();
    m_paidNowLabel->show();
    m_paidNow->show();
    attachEnterMovesOn(m_remark, m_paidNow);
    attachEnterMovesOn(m_paidNow, m_newButton);
    m_name->setFocus();
}

void StockInPanel::openForChange() {
    if (!selectedHasName())
        return;
    forgetSaved();
    show();
    raise();
    m_newButton->hide();
    m_paidNowLabel->hide();
    m_paidNow->hide();
    m_changeButton->setEnabled(true);
    m_changeButton->show();
    attachEnterMovesOn(m_remark, m_changeButton);
    namespace S = Schema::Stock;
    const Dataset& stock = m_data.stockList();
    m_loadedKey = stock.keyAt(stock.currentRow());
    m_loadedRecord = QStringLiteral("商品名称：%1\n规格型号：%2\n商品编码：%3\n入库日期：%4")
                         .arg(stock.text(S::name), stock.text(S::model), stock.text(S::code), stock.text(S::day));
    loadItem(stock);
    m_read = {stock.text(S::name),      stock.text(S::model),  stock.text(S::code),  stock.text(S::category),
              stock.text(S::supplier),  stock.text(S::remark), stock.text(S::price), stock.text(S::quantity),
              stock.text(S::salePrice), stock.text(S::day)};
    m_amount->setText(stock.text(S::amount));
    m_salePrice->setText(stock.text(S::salePrice));
    m_soldQuantity->setText(stock.text(S::soldQuantity));
    m_soldAmount->setText(stock.text(S::soldAmount));
    m_stockQuantity->setText(stock.text(S::stockQuantity));
    m_stockAmount->setText(stock.text(S::stockAmount));
    m_remark->setText(stock.text(S::remark));
    m_date->setText(stock.text(S::day));
    m_supplier->setEditText(stock.text(S::supplier));
    m_name->setFocus();
}

// Drops the link to the last saved record and disables the label controls with it, so the buttons
// agree with m_savedKey.
void StockInPanel::forgetSaved() {
    m_savedKey = -1;
    m_labelButton->setEnabled(false);
    m_labelCount->setEnabled(false);
}

// Ends either mode without saving. Resetting both keys means that nothing left in the boxes is
// tied to a record any more.
void StockInPanel::closePanel() {
    forgetSaved();
    m_loadedKey = -1;
    hide();
    clear();
    m_changeButton->setEnabled(false);
}

// Answers true when the refusal was a missing field and has been dealt with; on false the caller
// still has to handle it.
bool StockInPanel::showMissing(const StockRefused& refused) {
    if (refused.reason() != StockRefusal::Missing)
        return false;
    // Pairs each field that checkRequired tests with its box. A required field without a pair
    // would still be reported, but the cursor would not move to it.
    const std::pair<QString StockEntry::*, QWidget*> boxes[] = {
        {&StockEntry::name, m_name},   {&StockEntry::code, m_code},         {&StockEntry::category, m_category},
        {&StockEntry::price, m_price}, {&StockEntry::quantity, m_quantity}, {&StockEntry::salePrice, m_salePrice}};
    dialogs().warning(window(), refused.text());
    for (const auto& [field, box] : boxes)
        if (field == refused.missing())
            box->setFocus(Qt::OtherFocusReason);
    return true;
}

StockEntry StockInPanel::entry() const {
    StockEntry e;
    e.name = m_name->currentText();
    e.model = m_model->currentText();
    e.code = m_code->currentText();
    e.category = m_category->currentText();
    e.supplier = m_supplier->currentText();
    e.remark = m_remark->text();
    e.price = m_price->text();
    e.quantity = m_quantity->text();
    e.salePrice = m_salePrice->text();
    e.day = m_date->text();
    e.paidNow = m_paidNow->text();
    e.user = m_user;
    return e;
}

void StockInPanel::saveNew() {
    const StockEntry saved = entry();
    try {
        m_savedKey = StockActions::addStock(m_data, saved);
    } catch (const StockRefused& refused) {
        if (!showMissing(refused))
            throw;
        return;
    } catch (const SupplierAccounts::Refused& refused) {
        dialogs().information(window(), refused.text());
        m_paidNow->setFocus();
        m_paidNow->selectAll();
        return;
    }
    const double received = Texts::toNumber(saved.quantity);
    m_labelCount->setValue(std::clamp(int(std::ceil(received)), 1, 999));
    m_labelCount->setEnabled(true);
    m_labelButton->setEnabled(true);
    dialogs().information(window(), QStringLiteral("数据入库成功！"));
    clear();
    emit stockWritten();
    m_changeButton->setEnabled(false);
}

// Asks for confirmation, tries the change and reacts to the refusal: a missing field keeps the
// panel open, a deleted record closes it, and a clash asks whether to overwrite.
void StockInPanel::saveChange() {
    // Shows what the change will store, from the purchase price, the quantity and the sold quantity as
    // they stand; the write itself takes the sold quantity the record holds then.
    if (!m_price->text().isEmpty() && !m_quantity->text().isEmpty()) {
        // Price 5, quantity 10 and sold 3 show amount 50, stock 7 and stock amount 35. This
        // corrects the stock box, which quantityChanged sets to the full quantity after an edit.
        const StockFigures f =
            StockActions::figures(Texts::toNumber(m_price->text()), Texts::toNumber(m_quantity->text()),
                                  Texts::toNumber(m_soldQuantity->text()));
        m_amount->setText(general(f.amount));
        m_stockQuantity->setText(general(f.stockQuantity));
        m_stockAmount->setText(general(f.stockAmount));
    }
    if (!dialogs().confirm(window(), QStringLiteral("警告！"),
                           QStringLiteral("你确实要修改选中资料吗？\n\n") + m_loadedRecord, Dialogs::Buttons::OkCancel))
        return;
    try {
        // Run ahead of the stock box test, so that a blank price or quantity is reported under its
        // own name.
        StockActions::checkRequired(entry());
        if (!CheckEditFilled(m_stockQuantity, QStringLiteral("库存数量必须输入！")))
            return;
        // Passes both versions, the record as read and the boxes as they are now; the fields that
        // differ are the ones to write.
        StockActions::changeStock(m_data, m_loadedKey, m_read, entry());
    } catch (const StockRefused& refused) {
        if (showMissing(refused))
            return;
        if (refused.reason() == StockRefusal::Gone) {
            // Nothing left to change: the panel leaves change mode.
            closePanel();
            dialogs().warning(window(), refused.text());
            return;
        }
        // Reached for a clash, the one reason left. After a "no" the panel stays in change mode
        // with the user's texts and the same m_read, so another attempt meets the same clash as
        // long as the record stays as it is.
        if (!dialogs().confirm(window(), QStringLiteral("警告！"),
                               refused.text() + QStringLiteral("\n\n是否用您的修改覆盖另一台收银机的修改？"),
                               Dialogs::Buttons::YesNo)) {
            dialogs().information(window(), QStringLiteral("修改没有保存。"));
            return;
        }
        // Compares afresh with the record as it stands now, but clashes no longer refuse. An
        // exception from this call is not caught by the handler it is in and leaves the method.
        StockActions::changeStock(m_data, m_loadedKey, m_read, entry(), true);
    }
    // Change mode ends before the signal goes out, so its receivers find a panel that no longer
    // holds a record.
    m_loadedKey = -1;
    emit stockWritten();
    hide();
    dialogs().information(window(), QStringLiteral("修改数据成功！"));
    clear();
    m_changeButton->setEnabled(false);
}
