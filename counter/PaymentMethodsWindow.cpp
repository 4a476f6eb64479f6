/*
 * Shows the shop's payment methods in a list and lets the user add or delete them. The window
 * keeps no copy of its own: each change goes through CounterActions to the database, and
 * showMethods then reads the whole list again. The same refill is handed to data.follow for the
 * payment method table.
 */
#include "counter/PaymentMethodsWindow.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "counter/CounterActions.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

PaymentMethodsWindow::PaymentMethodsWindow(DataModule& data, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data) {
    setObjectName(QStringLiteral("PaymentMethodsWindow"));
    setWindowTitle(QStringLiteral("付款方式"));
    // Closing deletes the window, so callers must not keep a plain pointer to it past that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("PaymentMethodList"));
    layout->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("PaymentMethodNameEdit"));
    m_name->setPlaceholderText(QStringLiteral("新的付款方式，如 云闪付"));
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_add->setObjectName(QStringLiteral("AddPaymentMethodButton"));
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_remove->setObjectName(QStringLiteral("RemovePaymentMethodButton"));
    row->addWidget(m_name, 1);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("现金不能删除；删除的方式在以前的小票上照常显示。"), this));
    resize(320, 300);

    connect(m_add, &QPushButton::clicked, this, guarded(this, [this] {
                // The field is cleared only after the add returns, so a name whose add throws
                // stays there to be corrected.
                CounterActions::addPaymentMethod(m_data.database(), m_name->text());
                m_name->clear();
                showMethods();
            }));
    // Enter goes through the button's click, so both ways run the same guarded code.
    connect(m_name, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_remove, &QPushButton::clicked, this, guarded(this, [this] {
                const QListWidgetItem* item = m_list->currentItem();
                if (!item) {
                    dialogs().information(this, QStringLiteral("请先选择要删除的付款方式。"));
                    return;
                }
                // A refill while the question is open would delete the item and leave `item`
                // dangling; the copied text stays valid.
                const QString name = item->text(); // the method chosen, taken before the question
                if (!dialogs().confirm(this, QStringLiteral("付款方式"),
                                       QStringLiteral("删除付款方式“%1”吗？").arg(name), Dialogs::Buttons::YesNo))
                    return;
                CounterActions::removePaymentMethod(m_data.database(), name);
                showMethods();
            }));
    data.follow(this, {Schema::PaymentMethod::table}, guarded(this, [this] { showMethods(); }));
    showMethods();
}

void PaymentMethodsWindow::showMethods() {
    // clear() deletes the items, so no item pointer may be kept across this call.
    m_list->clear();
    m_list->addItems(CounterActions::paymentMethods(m_data.database()));
}
