/*
 * Shows the stored counter settings in a form and writes them back in one go when the save button
 * is pressed. The constructor loads a CounterSettings and fills one field from each value it
 * shows; nothing typed reaches the Settings object before save() runs. That object is held by
 * reference and used again at saving, so it must outlive the window.
 */
#include "counter/CounterSettingsWindow.h"

#include "app/print/Receipt.h"
#include "app/ui/Guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>

namespace {

// The installed printers, "(none)" first; a stored printer that is not installed now stays choosable.
void fillPrinters(QComboBox* box, const QString& stored) {
    // The text is only for the eye: the item's data holds the printer's name, empty for not
    // printing, and both findData() and save() go by that data.
    box->addItem(QStringLiteral("（不打印）"), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        box->addItem(name, name);
    // Without this entry, opening and saving the window while the printer is not installed would
    // replace the stored name by another choice.
    if (!stored.isEmpty() && box->findData(stored) < 0)
        box->addItem(stored + QStringLiteral("（未安装）"), stored);
    // findData() gives -1 for a name it does not find, which would leave the box without a
    // selection; max() turns that into the first entry.
    box->setCurrentIndex(std::max(0, box->findData(stored)));
}

} // namespace

CounterSettingsWindow::CounterSettingsWindow(Settings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_settings(settings) {
    setObjectName(QStringLiteral("CounterSettingsWindow"));
    setWindowTitle(QStringLiteral("收银设置"));
    const CounterSettings s = CounterSettings::load(settings);
    auto* form = new QFormLayout(this);
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    m_receiptPrinter = new QComboBox(this);
    m_receiptPrinter->setObjectName(QStringLiteral("ReceiptPrinterBox"));
    fillPrinters(m_receiptPrinter, s.receiptPrinter);
    m_paperWidth = new QComboBox(this);
    m_paperWidth->setObjectName(QStringLiteral("PaperWidthBox"));
    m_paperWidth->addItem(QStringLiteral("58 毫米"), 58);
    m_paperWidth->addItem(QStringLiteral("80 毫米"), 80);
    // A stored width other than 80 shows as 58, and saving then stores 58.
    m_paperWidth->setCurrentIndex(s.paperWidthMm == 80 ? 1 : 0);
    m_shopName = edit("ShopNameEdit", s.shopName);
    m_address = edit("ShopAddressEdit", s.address);
    m_phone = edit("ShopPhoneEdit", s.phone);
    m_closingLine = edit("ClosingLineEdit", s.closingLine);
    m_cashDrawer = new QCheckBox(QStringLiteral("结账时打开钱箱（接在小票打印机上）"), this);
    m_cashDrawer->setObjectName(QStringLiteral("CashDrawerBox"));
    m_cashDrawer->setChecked(s.cashDrawer);
    m_labelPrinter = new QComboBox(this);
    m_labelPrinter->setObjectName(QStringLiteral("LabelPrinterBox"));
    fillPrinters(m_labelPrinter, s.labelPrinter);
    auto size = [this](const char* name, int value, int low, int high) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // The range goes before the value: a fresh spin box ends at 99, so a label 110 wide would
        // be cut to 99 if its value came first. A stored value outside the range is moved to its
        // nearer end.
        box->setRange(low, high);
        box->setSuffix(QStringLiteral(" 毫米"));
        box->setValue(value);
        return box;
    };
    m_labelWidth = size("LabelWidthBox", s.labelWidthMm, 20, 120);
    m_labelHeight = size("LabelHeightBox", s.labelHeightMm, 15, 120);
    m_codePrefix = edit("CodePrefixEdit", s.codePrefix);
    // Also cuts a longer prefix already in the field to its first 8 characters, which saving then
    // stores.
    m_codePrefix->setMaxLength(8);

    form->addRow(QStringLiteral("小票打印机："), m_receiptPrinter);
    form->addRow(QStringLiteral("纸宽："), m_paperWidth);
    form->addRow(QStringLiteral("店名："), m_shopName);
    form->addRow(QStringLiteral("地址："), m_address);
    form->addRow(QStringLiteral("电话："), m_phone);
    form->addRow(QStringLiteral("结尾语："), m_closingLine);
    form->addRow(QString(), m_cashDrawer);
    form->addRow(QStringLiteral("标签打印机："), m_labelPrinter);
    auto* labelSize = new QHBoxLayout;
    labelSize->addWidget(m_labelWidth);
    labelSize->addWidget(m_labelHeight);
    form->addRow(QStringLiteral("标签尺寸（宽 × 高）："), labelSize);
    form->addRow(QStringLiteral("生成编码的前缀："), m_codePrefix);
    auto* ok = new QPushButton(QStringLiteral("保存"), this);
    ok->setObjectName(QStringLiteral("CounterSettingsSave"));
    form->addRow(ok);
    connect(ok, &QPushButton::clicked, this, guarded(this, [this] { save(); }));
}

void CounterSettingsWindow::save() {
    // Starts from the stored settings, so that a value without a field in this form keeps what it
    // had.
    CounterSettings s = CounterSettings::load(m_settings);
    s.receiptPrinter = m_receiptPrinter->currentData().toString();
    s.paperWidthMm = m_paperWidth->currentData().toInt();
    s.shopName = m_shopName->text().trimmed();
    s.address = m_address->text().trimmed();
    s.phone = m_phone->text().trimmed();
    s.closingLine = m_closingLine->text().trimmed();
    s.cashDrawer = m_cashDrawer->isChecked();
    s.labelPrinter = m_labelPrinter->currentData().toString();
    s.labelWidthMm = m_labelWidth->value();
    s.labelHeightMm = m_labelHeight->value();
    s.codePrefix = m_codePrefix->text().trimmed();
    s.save(m_settings);
    close();
}
