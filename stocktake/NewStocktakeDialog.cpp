/*
 * Asks for a sheet's name and scope and has StocktakeActions::open create it. A change of the
 * scope kind reloads the value box and the style list from the database, and the button gathers
 * the input of the kind chosen. The checks are left to open(): its refusal is shown and the dialog
 * stays, while success keeps the new sheet's id and accepts the dialog.
 */
#include "stocktake/NewStocktakeDialog.h"

#include "app/core/Clock.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "stocktake/StocktakeActions.h"
#include "store/text/Texts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

NewStocktakeDialog::NewStocktakeDialog(Database& db, const QString& user, QWidget* parent)
    : QDialog(parent), m_db(db), m_user(user) {
    setObjectName(QStringLiteral("NewStocktakeDialog"));
    setWindowTitle(QStringLiteral("新建盘点"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(QStringLiteral("盘点 ") + Texts::date(currentClock().today()), this);
    m_name->setObjectName(QStringLiteral("StocktakeNameEdit"));
    m_name->setMaxLength(50);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("StocktakeScope"));
    // In the order of StocktakeScope::Kind.
    m_scope->addItems({QStringLiteral("全部商品"), QStringLiteral("按类别"), QStringLiteral("按供货商"),
                       QStringLiteral("按季节"), QStringLiteral("按款式")});
    m_value = new QComboBox(this);
    m_value->setObjectName(QStringLiteral("StocktakeScopeValue"));
    m_value->setEditable(true);
    m_styles = new QListWidget(this);
    m_styles->setObjectName(QStringLiteral("StocktakeStyleList"));
    form->addRow(QStringLiteral("盘点名称："), m_name);
    form->addRow(QStringLiteral("盘点范围："), m_scope);
    form->addRow(QStringLiteral("类别、供货商或季节："), m_value);
    form->addRow(QStringLiteral("款式（打勾）："), m_styles);
    layout->addLayout(form);
    m_create = new QPushButton(QStringLiteral("开始盘点"), this);
    m_create->setObjectName(QStringLiteral("StocktakeCreateButton"));
    m_create->setDefault(true);
    layout->addWidget(m_create, 0, Qt::AlignRight);
    // Connected after the five kinds were added, since the first item put into an empty box
    // already changes its index; the direct call below fills the choices for the kind selected at
    // the start.
    connect(m_scope, &QComboBox::currentIndexChanged, this, guarded(this, [this] { showScopeChoices(); }));
    connect(m_create, &QPushButton::clicked, this, guarded(this, [this] { create(); }));
    showScopeChoices();
    resize(420, 360);
}

void NewStocktakeDialog::showScopeChoices() {
    using K = StocktakeScope::Kind;
    const K kind = K(m_scope->currentIndex());
    m_value->clear();
    m_value->addItems(StocktakeActions::scopeValues(m_db, kind));
    m_value->setEnabled(kind == K::Category || kind == K::Supplier || kind == K::Season);
    // Clearing deletes the items with their ticks, so a user who leaves the styles and comes back
    // starts again.
    m_styles->clear();
    m_styles->setEnabled(kind == K::Styles);
    if (kind == K::Styles)
        for (const auto& [id, text] : StocktakeActions::styleChoices(m_db)) {
            auto* item = new QListWidgetItem(text, m_styles);
            item->setData(Qt::UserRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The item shows a box once it has a check state, so this is needed beside the flag.
            item->setCheckState(Qt::Unchecked);
        }
}

void NewStocktakeDialog::create() {
    StocktakeScope scope;
    scope.kind = StocktakeScope::Kind(m_scope->currentIndex());
    // A disabled box gives no value. The style list needs no such test, being empty for the other
    // kinds.
    if (m_value->isEnabled())
        scope.value = m_value->currentText();
    for (int i = 0; i < m_styles->count(); ++i)
        if (m_styles->item(i)->checkState() == Qt::Checked)
            scope.styles.push_back(m_styles->item(i)->data(Qt::UserRole).toLongLong());
    try {
        // Assigned once open() returns, so a refusal leaves m_sheet as it was.
        m_sheet = StocktakeActions::open(m_db, m_name->text(), scope, m_user);
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
        return;
    }
    accept();
}
