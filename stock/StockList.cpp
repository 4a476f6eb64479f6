#include "stock/StockList.h"

#include "app/core/Settings.h"
#include "app/frame/MainForm.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/ListGrid.h"
#include "app/ui/Palette.h"
#include "app/ui/SearchBar.h"
#include "stock/StockActions.h"
#include "stock/StockHistoryWindow.h"
#include "stock/StockInPanel.h"
#include "stock/StockListColumns.h"
#include "store/schema/Schema.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QLabel* caption(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

void setHint(QWidget* w, const QString& hint) {
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

} // namespace

StockList::StockList(MainForm& form, DataModule& data, Settings& settings, const QString& goodsTitle)
    : QObject(&form), m_form(form), m_data(data), m_settings(settings), m_grid(form.grid()) {
    m_grid->setColumns(stockListColumns(goodsTitle));
    m_grid->setDataset(&data.stockList());
    m_grid->setHint(QStringLiteral("点列标题进行排序，双击记录进行销售"));
    m_grid->sortOnTitleClick();
    // The hook ignores the column, so a whole row takes one colour. It reads m_thresholdValue when
    // called, which lets thresholdChanged() recolour the list with a mere repaint.
    m_grid->setCellColorHook([this](int row, int) { return cellColour(row); });
    buildSearch(form);
    wireToggles(form);

    const MainForm::Items& items = form.items();
    connect(items.allStock, &QAction::triggered, this, guarded(&form, [this] { showAllRecords(); }));
}

void StockList::buildSearch(MainForm& form) {
    QWidget* panel = form.lowerPanel();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The scan box stands left of the quick search, under a caption of its own.
    auto* scanColumn = new QVBoxLayout;
    scanColumn->setSpacing(2);
    scanColumn->addWidget(caption("扫码收银", panel), 0, Qt::AlignLeft);
    scanColumn->addWidget(form.scanEdit());
    scanColumn->addStretch(1);
    row->addLayout(scanColumn);

    auto* group = new SearchBar(panel);
    m_search = group;
    const QString pinyinHint = QStringLiteral("输入字母拼音查询");
    // The category and the three text boxes search at every change; the supplier and the dates wait
    // for "查询".
    // Three boxes to a row, so that every caption and box reads whole on a screen 1024 pixels wide.
    m_category = group->addCombo("ComboBox1", "类别：", 0, 0, true);
    m_nameKey = group->addEdit("Edit23", "商品名称：", 0, 2, true, pinyinHint);
    m_modelKey = group->addEdit("Edit29", "规格型号：", 0, 4, true, pinyinHint);
    m_code = group->addEdit("Edit25", "商品编码：", 1, 0, true);
    m_supplier = group->addCombo("ComboBox8", "供货商：", 1, 2, false);
    group->addDateRange("CheckBox5", "入库日期：", "DBDateTimeEditEh3", "DBDateTimeEditEh4", 2, 0);
    m_dateRange = group->dateRange();
    m_from = group->from();
    m_to = group->to();
    m_searchButton = group->addSearchButton("Button7", "查询", 2, 5);
    row->addWidget(group, 1);

    auto* side = new QGridLayout;
    side->setVerticalSpacing(3);
    m_threshold = new QLineEdit(QStringLiteral("5"), panel);
    m_threshold->setObjectName(QStringLiteral("Edit43"));
    m_threshold->setFixedWidth(60);
    setHint(m_threshold, QStringLiteral("记录将变成红色"));
    m_allButton = new QPushButton(QStringLiteral("全部记录"), panel);
    m_allButton->setObjectName(QStringLiteral("Button12"));
    m_hideZero = new QCheckBox(QStringLiteral("不显示零库存"), panel);
    m_hideZero->setObjectName(QStringLiteral("CheckBox1"));
    m_memoryButton = new QPushButton(QStringLiteral("隐藏记忆"), panel);
    m_memoryButton->setObjectName(QStringLiteral("Button13"));
    m_memoryButton->hide();
    side->addWidget(caption("库存报警数量：", panel), 0, 0);
    side->addWidget(m_threshold, 0, 1);
    side->addWidget(m_allButton, 1, 0);
    side->addWidget(m_hideZero, 1, 1);
    row->addLayout(side);
    form.lowerPanelLayout()->insertLayout(0, row);

    connect(group, &SearchBar::searchRequested, this, guarded(m_grid, [this] { search(); }));
    connect(m_allButton, &QPushButton::clicked, this, guarded(m_grid, [this] { showAllRecords(); }));
    connect(m_hideZero, &QCheckBox::clicked, this, guarded(m_grid, [this](bool ticked) {
                m_mode = ticked ? ZeroStock::Hidden : ZeroStock::Shown;
                showAllRecords();
                m_settings.write(QStringLiteral("n0"), ticked ? QStringLiteral("no") : QStringLiteral("yes"));
            }));
    connect(m_threshold, &QLineEdit::textChanged, this, [this](const QString& text) { thresholdChanged(text); });
    connect(m_memoryButton, &QPushButton::clicked, this, [this] { applyColumnMemory(); });
}

void StockList::wireToggles(MainForm& form) {
    namespace S = Schema::Stock;
    const MainForm::Items& i = form.items();
    // Each entry ties a menu action to the fields it hides together and to the settings key of the
    // choice. With a changed key, the choice stored under the old one would no longer be read.
    m_toggles = {{i.hidePurchasePrice, {S::price}, QStringLiteral("rukuyin1")},
                 {i.hideSalePrice, {S::salePrice}, QStringLiteral("rukuyin6")},
                 {i.hideAmounts, {S::amount, S::soldAmount, S::stockAmount}, QStringLiteral("rukuyin2")},
                 {i.hideDate, {S::day}, QStringLiteral("rukuyin3")},
                 {i.hideSupplier, {S::supplier}, QStringLiteral("rukuyin4")},
                 {i.hideRemark, {S::remark}, QStringLiteral("rukuyin5")}};
    for (const Toggle& toggle : m_toggles) {
        // The item's check mark has already flipped when it triggers.
        connect(toggle.item, &QAction::triggered, this, [this, toggle](bool hidden) {
            setToggle(toggle, hidden);
            m_settings.write(toggle.setting, hidden ? QStringLiteral("yes") : QStringLiteral("no"));
        });
    }
}

void StockList::setEntryPanel(StockInPanel* panel) {
    m_panel = panel;
    const MainForm::Items& i = m_form.items();
    for (QAction* opener : {i.newStock, i.newStockEntry}) {
        connect(opener, &QAction::triggered, panel, [panel] { panel->openForNew(); });
    }
    QToolButton* button = m_form.buttons().newStock;
    connect(button, &QToolButton::clicked, panel, [panel] { panel->openForNew(); });
    connect(i.changeStock, &QAction::triggered, panel, guarded(&m_form, [panel] { panel->openForChange(); }));
    connect(i.deleteStock, &QAction::triggered, this, guarded(&m_form, [this] { deleteSelected(); }));
    connect(i.stockHistory, &QAction::triggered, this, guarded(&m_form, [this] { showHistory(); }));
    connect(m_grid, &ListGrid::cellClicked, panel, guarded(&m_form, [panel](int, int) { panel->copyFromSelected(); }));
    connect(panel, &StockInPanel::stockWritten, this, [this] { showAllRecords(); });
    connect(panel, &StockInPanel::shown, this, guarded(&m_form, [this] {
                if (m_panelBoxesStale)
                    fillPanelBoxes();
            }));
}

void StockList::fillPanelBoxes() {
    namespace S = Schema::Stock;
    // Raised before the reading and lowered only after the last box: if a value list throws
    // halfway, the flag stays up and the next shown() fills all the boxes again.
    m_panelBoxesStale = true;
    for (const auto& [column, box] :
         {std::pair{S::category, m_panel->categoryBox()}, std::pair{S::name, m_panel->nameBox()},
          std::pair{S::model, m_panel->modelBox()}, std::pair{S::code, m_panel->codeBox()},
          std::pair{S::supplier, m_panel->supplierBox()}}) {
        // The text is saved and put back round the refill, so a half-entered record keeps what was
        // typed even if the new list does not contain it.
        const QString kept = box->currentText();
        FillComboWithValues(box, m_data.valueList(S::table, column));
        box->setEditText(kept);
    }
    m_panelBoxesStale = false;
}

void StockList::deleteSelected() {
    const Dataset& stock = m_data.stockList();
    if (!stock.isOpen() || stock.currentRow() < 0) {
        dialogs().information(&m_form, QStringLiteral("没有选中要删除的入库记录。"));
        return;
    }
    // The record chosen now is the one deleted: while the question is open another till may delete it, and
    // the list then shows the next row in its place.
    const qint64 chosen = stock.keyAt(stock.currentRow());
    if (!dialogs().confirm(&m_form, QStringLiteral("警告！"), QStringLiteral("你真的要删除选中资料吗？"),
                           Dialogs::Buttons::OkCancel))
        return;
    try {
        StockActions::deleteStock(m_data, chosen);
    } catch (const StockRefused& refused) {
        dialogs().warning(&m_form, refused.text());
        return;
    }
    dialogs().information(&m_form, QStringLiteral("删除数据成功！"));
}

void StockList::showHistory() {
    const Dataset& stock = m_data.stockList();
    if (!stock.isOpen() || stock.currentRow() < 0) {
        dialogs().information(&m_form, QStringLiteral("没有选中入库记录。"));
        return;
    }
    const int r = stock.currentRow();
    namespace S = Schema::Stock;
    const QString item =
        QStringLiteral("%1 %2（编码 %3，入库日期 %4）")
            .arg(stock.textAt(r, stock.fieldIndex(S::name)), stock.textAt(r, stock.fieldIndex(S::model)),
                 stock.textAt(r, stock.fieldIndex(S::code)), stock.textAt(r, stock.fieldIndex(S::day)));
    auto* window = new StockHistoryWindow(m_data.database(), stock.keyAt(r), item, &m_form);
    window->show();
}

void StockList::showAllRecords() {
    namespace S = Schema::Stock;
    // Refilling can change the category box, which otherwise searches at every change. The filling
    // flag is therefore raised round the refill, and both the normal and the throwing path have to
    // lower it.
    m_search->setFilling(true);
    try {
        auto fill = [this](const QString& column, QComboBox* box) {
            FillComboWithValues(box, m_data.valueList(S::table, column));
        };
        fill(S::category, m_category);
        fill(S::supplier, m_supplier);
        // The entry panel's boxes empty as the search boxes do; a hidden panel gets its lists when it
        // is shown (the code and name lists are as long as the stock list).
        if (m_panel) {
            // fillPanelBoxes() puts back the text it finds, so emptying the boxes here also
            // settles what they show after a refill that is put off until the panel appears.
            for (QComboBox* box : {m_panel->categoryBox(), m_panel->nameBox(), m_panel->modelBox(), m_panel->codeBox(),
                                   m_panel->supplierBox()}) {
                box->setCurrentIndex(-1);
                box->setEditText(QString());
            }
            if (m_panel->isVisible())
                fillPanelBoxes();
            else
                m_panelBoxesStale = true;
        }
    } catch (...) {
        m_search->setFilling(false);
        throw;
    }
    m_search->setFilling(false);
    // Only the zero-stock mode goes along, so texts left in the search boxes do not narrow this
    // list. last() has to follow the load to select among the new rows.
    m_data.showAllStock(m_mode);
    m_data.stockList().last();
}

StockSearch StockList::searchFromBoxes() const {
    StockSearch s;
    s.category = m_category->currentText();
    s.nameKey = m_nameKey->text();
    s.modelKey = m_modelKey->text();
    s.code = m_code->text();
    s.supplier = m_supplier->currentText();
    s.dateRange = m_dateRange->isChecked();
    // With the range unticked the dates keep the defaults of StockSearch, whatever the two date
    // boxes show.
    if (s.dateRange) {
        s.from = m_from->date();
        s.to = m_to->date();
    }
    return s;
}

void StockList::search() { m_data.searchStock(m_mode, searchFromBoxes()); }

// setChecked() does not emit clicked, so the checkbox handler stays out of this: the mode is set
// and the list loaded here, once, and "n0" is not written.
void StockList::setZeroStockMode(ZeroStock mode) {
    m_mode = mode;
    m_hideZero->setChecked(mode == ZeroStock::Hidden);
    showAllRecords();
}

// Serves both the menu click and the column memory. setChecked() does not emit triggered, so
// applying the memory does not write the setting back. Columns are found by field name, not
// position, so their order may change freely.
void StockList::setToggle(const Toggle& toggle, bool hidden) {
    toggle.item->setChecked(hidden);
    const QVector<GridColumn>& columns = m_grid->columns();
    for (int c = 0; c < columns.size(); ++c)
        if (toggle.fields.contains(columns[c].field))
            m_grid->setColumnVisible(c, !hidden);
}

void StockList::restrictForLimitedUser() {
    namespace S = Schema::Stock;
    // The sale price and the sold amount are not withheld: the toggles go on governing those two
    // columns.
    m_grid->withholdFields({S::price, S::amount, S::stockAmount});
}

void StockList::applyColumnMemory() {
    // A setting without a stored answer leaves its columns as they are, while a stored false shows
    // them explicitly.
    for (const Toggle& toggle : m_toggles)
        if (const std::optional<bool> hidden = m_settings.yesNo(toggle.setting))
            setToggle(toggle, *hidden);
    if (m_salesMemory)
        m_salesMemory(m_settings);
}

void StockList::firstShow(const QDate& today) {
    m_from->setDate(today);
    m_to->setDate(today);
    if (m_panel)
        m_panel->dateBox()->setDate(today);
    // A differing text runs thresholdChanged(), which sets the limit and writes the text back. A
    // stored "5" equals the text the box starts with, so no signal comes and the initial limit of
    // 5 holds.
    if (const std::optional<QString> stored = m_settings.value(QStringLiteral("number")))
        m_threshold->setText(*stored);
}

void StockList::thresholdChanged(const QString& text) {
    // A text that is no whole number (being retyped, emptied) sets no threshold: no row is red.
    bool ok = false;
    // " 7 " gives 7 and "-1" gives -1, while "2.5" gives no limit. The text is stored as typed at
    // every change, valid or not.
    const int value = text.trimmed().toInt(&ok);
    m_thresholdValue = ok ? std::optional<int>(value) : std::nullopt;
    m_settings.write(QStringLiteral("number"), text);
    m_grid->view()->viewport()->update();
}

QColor StockList::cellColour(int row) const {
    if (!m_thresholdValue)
        return {};
    const Dataset& stock = m_data.stockList();
    const int field = stock.fieldIndex(Schema::Stock::stockQuantity);
    // The stock quantity as a whole number, halves to the even neighbour; null reads as 0.
    const double quantity = field < 0 || stock.isNullAt(row, field) ? 0 : std::nearbyint(stock.numberAt(row, field));
    // The limit itself counts as low. With a limit of 5, a quantity of 5.4 rounds to 5 and is
    // coloured, 5.5 rounds to 6 and is not. A null quantity, or a dataset without the field,
    // compares as 0 and is coloured too.
    return quantity <= *m_thresholdValue ? Palette::lowStock : QColor();
}
