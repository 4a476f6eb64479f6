/*
 * Takes in goods of one style as a grid of quantities by colour and size. A typed number is looked
 * up, and a stored style fills the fields, colours and known codes; saving gathers the window into
 * a StyleStockIn, has StyleActions write it, and goes on from the style and revision that come
 * back. The style's id, revision and number belong together and are set or dropped together.
 * Stored codes and typed codes sit in two maps keyed by colour and size text, not by position, so
 * they still fit after colours are moved.
 */
#include "styles/StyleStockInWindow.h"

#include "app/ui/ShopOperations.h"

#include "app/core/Clock.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "app/ui/ScreenRoom.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include "styles/SizeColourGrid.h"

#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

QString priceText(double price) { return Texts::general(price); }

} // namespace

StyleStockInWindow::StyleStockInWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("StyleStockInWindow"));
    setWindowTitle(QStringLiteral("按款入库"));
    auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    auto comboBox = [&](const char* name) {
        auto* box = named(new QComboBox(this), name);
        box->setEditable(true);
        // Enter in an editable box would otherwise add the typed text to its list; the lists are
        // filled by fillLists() instead.
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    };
    m_number = named(new QLineEdit(this), "StyleNumberEdit");
    m_number->setPlaceholderText(QStringLiteral("款号，如 A1001"));
    m_numbers = new QStringListModel(this);
    m_completer = new QCompleter(m_numbers, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_number->setCompleter(m_completer);
    m_name = named(new QLineEdit(this), "StyleNameEdit");
    m_category = comboBox("StyleCategoryBox");
    m_supplier = comboBox("StyleSupplierBox");
    m_season = comboBox("StyleSeasonBox");
    m_price = named(new QLineEdit(this), "StylePurchasePrice");
    m_salePrice = named(new QLineEdit(this), "StyleSalePrice");
    m_sizeGroup = named(new QComboBox(this), "SizeGroupBox");
    m_day = named(new DateBox(this), "StyleDateEdit");
    m_remark = named(new QLineEdit(this), "StyleRemarkEdit");
    m_paidNow = named(new QLineEdit(this), "PaidNowEdit");
    m_paidNow->setPlaceholderText(QStringLiteral("全部"));
    m_paidNow->setToolTip(QStringLiteral("这次付给供货商的金额；空着表示全部付清，填 0 表示赊账"));
    m_colour = named(new QLineEdit(this), "ColourEdit");
    m_colour->setPlaceholderText(QStringLiteral("颜色，如 黑色"));
    m_addColour = named(new QPushButton(QStringLiteral("添加颜色"), this), "AddColourButton");
    auto* removeButton = named(new QPushButton(QStringLiteral("删除颜色"), this), "RemoveColourButton");
    auto* colourUp = named(new QPushButton(QStringLiteral("上移"), this), "ColourUpButton");
    auto* colourDown = named(new QPushButton(QStringLiteral("下移"), this), "ColourDownButton");
    m_grid = new SizeColourGrid(this);
    m_code = named(new QLineEdit(this), "VariantCodeEdit");
    m_code->setToolTip(QStringLiteral("选中格子的颜色尺码的编码：不填就用建议的编码，也可以输入或扫描厂家的条码"));
    m_total = named(new QLabel(QStringLiteral("合计：0 件"), this), "StyleTotalLabel");
    m_saved = named(new QLabel(this), "StyleSavedLabel");
    m_save = named(new QPushButton(QStringLiteral("保存入库"), this), "SaveStyleButton");
    m_labels = named(new QPushButton(QStringLiteral("打印标签"), this), "StyleLabelsButton");

    auto* form = new QGridLayout;
    // Each form column takes two grid columns, label then field: column 2 puts its label in grid
    // column 4 and its field in 5.
    const auto add = [&](int row, int column, const QString& label, QWidget* widget) {
        form->addWidget(new QLabel(label, this), row, column * 2);
        form->addWidget(widget, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("款号："), m_number);
    add(0, 1, QStringLiteral("款式名称："), m_name);
    add(0, 2, QStringLiteral("商品类别："), m_category);
    add(1, 0, QStringLiteral("供货商："), m_supplier);
    add(1, 1, QStringLiteral("季节："), m_season);
    add(1, 2, QStringLiteral("尺码组："), m_sizeGroup);
    add(2, 0, QStringLiteral("进货单价："), m_price);
    add(2, 1, QStringLiteral("销售单价："), m_salePrice);
    add(2, 2, QStringLiteral("入库日期："), m_day);
    add(3, 0, QStringLiteral("备注："), m_remark);
    add(3, 1, QStringLiteral("本次付款："), m_paidNow);
    auto* colours = new QHBoxLayout;
    colours->addWidget(new QLabel(QStringLiteral("颜色："), this));
    colours->addWidget(m_colour);
    for (QPushButton* b : {m_addColour, removeButton, colourUp, colourDown})
        colours->addWidget(b);
    colours->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("编码："), this));
    bottom->addWidget(m_code);
    bottom->addWidget(m_total);
    bottom->addWidget(m_saved, 1);
    bottom->addWidget(m_labels);
    bottom->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(colours);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    fitOnScreen(this, {760, 520});

    m_day->setDate(currentClock().today());
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            guarded(this, [this] { takeStyleNumber(); }));
    // This also fires when the field merely loses focus, so takeStyleNumber() must put up with
    // being called again for an unchanged number.
    connect(m_number, &QLineEdit::editingFinished, this, guarded(this, [this] { takeStyleNumber(); }));
    connect(m_sizeGroup, &QComboBox::currentIndexChanged, this, [this] { showSizeGroup(); });
    connect(m_colour, &QLineEdit::returnPressed, this, guarded(this, [this] { addColour(); }));
    connect(m_addColour, &QPushButton::clicked, this, guarded(this, [this] { addColour(); }));
    connect(removeButton, &QPushButton::clicked, this, guarded(this, [this] { removeColour(); }));
    connect(colourUp, &QPushButton::clicked, this, guarded(this, [this] { moveColour(-1); }));
    connect(colourDown, &QPushButton::clicked, this, guarded(this, [this] { moveColour(1); }));
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { showCode(); });
    // textEdited comes from the user's typing and not from setText(), so showCode() can refill the
    // box without its text being recorded as a typed code.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int c = m_grid->currentRow(), s = m_grid->currentColumn();
        if (c >= 0 && c < m_grid->colours().size() && s >= 0 && s < m_grid->sizes().size())
            m_typedCodes[{m_grid->colours()[c], m_grid->sizes()[s]}] = text;
    });
    connect(m_grid, &SizeColourGrid::totalChanged, this,
            [this](int total) { m_total->setText(QStringLiteral("合计：%1 件").arg(total)); });
    connect(m_save, &QPushButton::clicked, this, guarded(this, [this] { save(); }));
    connect(m_labels, &QPushButton::clicked, this, guarded(this, [this] { printLabels(); }));
    // Styles and size groups another window or till writes reach the proposals at once.
    m_data.follow(this, Schema::styleTables(), [this](const DataModule::FeedNews&) {
        // A hidden window skips the news, because showEvent() fills the lists afresh when it is
        // shown again.
        if (isVisible())
            fillLists();
    });
}

void StyleStockInWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fillLists();
}

// Refreshes the proposals without disturbing an entry in progress: the typed texts and the chosen
// size group are put back after their boxes are refilled. It can therefore run at any moment while
// the window is open.
void StyleStockInWindow::fillLists() {
    Database& db = m_data.database();
    QStringList numbers;
    QStringList seasons;
    for (const auto& [number, season] : StyleActions::styleNumbers(db)) {
        numbers << number;
        if (!season.isEmpty() && !seasons.contains(season))
            seasons << season;
    }
    m_numbers->setStringList(numbers);
    // Refilling a box can replace the text in its edit field, so the text is taken before and
    // restored after, even when it is not among the new values.
    const auto keepText = [](QComboBox* box, const auto& fill) {
        const QString text = box->currentText();
        fill();
        box->setEditText(text);
    };
    keepText(m_category,
             [&] { FillComboWithValues(m_category, m_data.valueList(Schema::Stock::table, Schema::Stock::category)); });
    keepText(m_supplier,
             [&] { FillComboWithValues(m_supplier, m_data.valueList(Schema::Stock::table, Schema::Stock::supplier)); });
    keepText(m_season, [&] {
        m_season->clear();
        m_season->addItems(seasons);
    });
    // The group is remembered by its id, since its place in the list may differ after the refill.
    // An empty box gives 0 here.
    const qint64 chosen = m_sizeGroup->currentData().toLongLong();
    m_groups = StyleActions::sizeGroups(db);
    {
        // Clearing and adding items would each change the current index and reshape the grid from
        // a half-filled list. The signals are held back, and showSizeGroup() is called once below,
        // when the box and m_groups agree again.
        const QSignalBlocker quiet(m_sizeGroup);
        m_sizeGroup->clear();
        for (const SizeGroupRecord& g : m_groups)
            m_sizeGroup->addItem(g.name + QStringLiteral("（") + g.sizes.join(QLatin1Char(' ')) + QStringLiteral("）"),
                                 g.id);
        const int at = m_sizeGroup->findData(chosen);
        // The first group stands in when the former one is gone or none was chosen. With no groups
        // at all the box has no current item, and showSizeGroup() gives the grid no sizes.
        m_sizeGroup->setCurrentIndex(at >= 0 ? at : 0);
    }
    showSizeGroup();
}

// Gives the grid the sizes of the chosen group and keeps its colours. The sizes come from
// m_groups, in the same order that input() later relies on to turn a grid column into a size id.
void StyleStockInWindow::showSizeGroup() {
    const qint64 id = m_sizeGroup->currentData().toLongLong();
    for (const SizeGroupRecord& g : m_groups)
        if (g.id == id) {
            m_grid->setShape(m_grid->colours(), g.sizes);
            return;
        }
    m_grid->setShape(m_grid->colours(), {});
}

// Cuts the tie to the stored style but leaves the typed fields, colours and typed codes, so they
// can serve for a new style. The stored codes go before showCode() runs; otherwise the current
// cell would still show one as read-only.
void StyleStockInWindow::forgetStyle() {
    m_style = 0;
    m_revision = 0;
    m_styleNumber.clear();
    m_codes.clear();
    m_sizeGroup->setEnabled(true);
    showCode();
}

// Brings the code box in line with the current cell: disabled without a cell, read-only for a
// stored code, editable for the rest. It has to be called after a change to either code map, as
// the box does not follow them by itself.
void StyleStockInWindow::showCode() {
    const int c = m_grid->currentRow(), s = m_grid->currentColumn();
    if (c < 0 || c >= m_grid->colours().size() || s < 0 || s >= m_grid->sizes().size()) {
        m_code->clear();
        m_code->setEnabled(false);
        return;
    }
    const std::pair<QString, QString> cell{m_grid->colours()[c], m_grid->sizes()[s]};
    m_code->setEnabled(true);
    // A colour and size the style has keeps its code; a new one takes what is typed, or else the proposal.
    if (const auto known = m_codes.find(cell); known != m_codes.end()) {
        m_code->setText(known->second);
        m_code->setReadOnly(true);
        return;
    }
    m_code->setReadOnly(false);
    const auto typed = m_typedCodes.find(cell);
    m_code->setText(typed != m_typedCodes.end() ? typed->second : QString());
    // The proposal is a placeholder and not text, so a box left alone stays empty and the cell is
    // sent without a code, which asks for the proposed one. Places count from 1: for A1001, row 0
    // and size M give "A1001-01-M".
    m_code->setPlaceholderText(
        StyleActions::proposedCode(Texts::trimControl(m_number->text()), c + 1, cell.second, s + 1));
}

// Ties the window to the stored style of the typed number, or unties it when there is none. save()
// calls it too, so it has to be cheap and harmless to repeat.
void StyleStockInWindow::takeStyleNumber() {
    const QString number = Texts::trimControl(m_number->text());
    // An unchanged number of a style already taken is not read again, which keeps the user's edits
    // and leaves m_revision as it was when the fields were read; that is how a change by another
    // till can be noticed on saving. A number that matched nothing is looked up again each time,
    // so a style made elsewhere in the meantime is found.
    if (number.compare(m_styleNumber, Qt::CaseInsensitive) == 0 && (m_style != 0 || number.isEmpty()))
        return;
    const std::optional<StyleRecord> style = StyleActions::findStyle(m_data.database(), number);
    if (!style) {
        // A new style: what was typed stays for it.
        if (m_style != 0)
            forgetStyle();
        return;
    }
    m_style = style->id;
    m_revision = style->revision;
    m_styleNumber = number;
    m_number->setText(style->number);
    m_name->setText(style->name);
    m_category->setEditText(style->category);
    m_supplier->setEditText(style->supplier);
    m_season->setEditText(style->season);
    m_price->setText(priceText(style->price));
    m_salePrice->setText(priceText(style->salePrice));
    // This must come before the setShape() below: a change of index runs showSizeGroup(), which
    // puts the group's sizes into the grid, and setShape() then takes them from there.
    const int group = m_sizeGroup->findData(style->sizeGroup);
    if (group >= 0)
        m_sizeGroup->setCurrentIndex(group);
    const StyleMatrix matrix = StyleActions::matrixOf(m_data.database(), style->id);
    // Codes are kept just for cells that have a variant. The others stay out of the map, so
    // showCode() leaves them open for a typed code or the proposal.
    m_codes.clear();
    bool anyVariant = false;
    for (int c = 0; c < int(matrix.cells.size()); ++c)
        for (int s = 0; s < int(matrix.cells[c].size()); ++s)
            if (matrix.cells[c][s].variant != 0) {
                anyVariant = true;
                m_codes[{style->colours[c], matrix.sizes[s]}] = matrix.cells[c][s].code;
            }
    // The size group of a style with stock stays its own.
    m_sizeGroup->setEnabled(!anyVariant);
    // The style's stored colours take the place of those in the grid, in their stored order.
    m_grid->setShape(style->colours, m_grid->sizes());
    showCode();
}

void StyleStockInWindow::addColour() {
    const QString colour = Texts::trimControl(m_colour->text());
    if (colour.isEmpty()) {
        dialogs().warning(this, QStringLiteral("请输入颜色。"));
        m_colour->setFocus();
        return;
    }
    if (m_grid->colours().contains(colour)) {
        dialogs().warning(this, QStringLiteral("颜色“%1”已经有了。").arg(colour));
        m_colour->selectAll();
        return;
    }
    // The new colour goes to the end, so the colours already there keep their places and with them
    // their proposed codes, which contain the place.
    m_grid->setShape(m_grid->colours() + QStringList{colour}, m_grid->sizes());
    m_colour->clear();
    m_colour->setFocus();
}

void StyleStockInWindow::removeColour() {
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_grid->colours().size()) {
        dialogs().warning(this, QStringLiteral("请先在表格里选中要删除的颜色。"));
        return;
    }
    QStringList colours = m_grid->colours();
    // Colours below move up one place, so their proposed codes change: the third colour goes from
    // -03- to -02-. Stored and typed codes are found by colour name and do not shift.
    colours.removeAt(row);
    m_grid->setShape(colours, m_grid->sizes());
}

void StyleStockInWindow::moveColour(int by) { m_grid->moveColour(m_grid->currentRow(), by); }

// A typed code counts while the cell has no stored one. If a code was typed for a cell and the
// style then taken turns out to have that variant, the typed code is passed over and the result is
// empty. Both indexes must lie within the grid.
QString StyleStockInWindow::typedCode(int colour, int size) const {
    const auto typed = m_typedCodes.find({m_grid->colours()[colour], m_grid->sizes()[size]});
    return typed != m_typedCodes.end() && !m_codes.count(typed->first) ? typed->second : QString();
}

// Collects the window as it stands, texts unparsed; checking them is left to saveStockIn(). Cells
// without a quantity are included, so two colours and three sizes give six cells. Without a
// matching size group there are no cells.
StyleStockIn StyleStockInWindow::input() const {
    StyleStockIn in;
    in.number = m_number->text();
    in.name = m_name->text();
    in.category = m_category->currentText();
    in.supplier = m_supplier->currentText();
    in.season = m_season->currentText();
    in.price = m_price->text();
    in.salePrice = m_salePrice->text();
    in.day = m_day->text();
    in.remark = m_remark->text();
    in.paidNow = m_paidNow->text();
    in.user = m_shop.currentUser();
    in.sizeGroup = m_sizeGroup->currentData().toLongLong();
    in.colours = m_grid->colours();
    const SizeGroupRecord* group = nullptr;
    for (const SizeGroupRecord& g : m_groups)
        if (g.id == in.sizeGroup)
            group = &g;
    if (group)
        for (int c = 0; c < in.colours.size(); ++c)
            for (int s = 0; s < group->sizes.size() && s < m_grid->sizes().size(); ++s)
                in.cells.push_back({c, group->sizeIds[size_t(s)], m_grid->quantity(c, s), typedCode(c, s)});
    // A style taken from the shop is saved as that style only while its number is still the one typed.
    if (m_style != 0 && Texts::trimControl(in.number).compare(m_styleNumber, Qt::CaseInsensitive) == 0) {
        // Otherwise both stay 0, which marks a new style.
        in.style = m_style;
        in.revision = m_revision;
    }
    return in;
}

// Returns true once the stock-in is stored and false if a save is already running. A refusal
// leaves as an exception for the guarded() slot, with the quantities and typed codes still in the
// window.
bool StyleStockInWindow::save() {
    if (m_saving)
        return false;
    m_saving = true;
    m_save->setEnabled(false);
    // The destructor runs on an exception as well, so a refused save does not leave the button
    // disabled and m_saving set.
    struct Again {
        StyleStockInWindow* w;
        ~Again() {
            w->m_saving = false;
            w->m_save->setEnabled(true);
        }
    } again{this};
    m_grid->commitEditing(); // the cell being typed in counts
    // The number may have been changed without editingFinished having come yet. input() needs
    // m_style and m_revision to match it, so it is looked up before the input is gathered.
    takeStyleNumber();
    const SavedStockIn saved = StyleActions::saveStockIn(m_data, input());
    // Kept for printLabels(). The lines from here on run after the data is stored, so they just
    // bring the window up to date.
    m_last = saved;
    int pieces = 0;
    for (const SavedStockIn::Written& w : saved.records)
        pieces += w.quantity;
    // The style now is the one saved: the next stock-in of it goes on from here.
    m_style = saved.style;
    m_revision = saved.revision;
    m_styleNumber = Texts::trimControl(m_number->text());
    m_grid->clearQuantities();
    // The same lock that takeStyleNumber() puts on a style with variants.
    m_sizeGroup->setEnabled(false);
    // The codes given are the variants' own now.
    for (const SavedStockIn::Written& w : saved.records)
        for (int c = 0; c < m_grid->colours().size(); ++c)
            for (int s = 0; s < m_grid->sizes().size(); ++s)
                if (StyleActions::modelOf(m_grid->colours()[c], m_grid->sizes()[s]) == w.model)
                    m_codes[{m_grid->colours()[c], m_grid->sizes()[s]}] = w.code;
    // Typed codes are dropped once the stored ones are in m_codes, including those typed for cells
    // that had no quantity. showCode() below then shows the current cell's stored code as
    // read-only.
    m_typedCodes.clear();
    // Empty means paid in full, so an amount meant for this stock-in does not carry over to the
    // next.
    m_paidNow->clear();
    showCode();
    m_saved->setText(QStringLiteral("已入库：%1 条记录，共 %2 件。").arg(saved.records.size()).arg(pieces));
    return true;
}

// Works from the last successful save and not from the grid, whose quantities are cleared by then.
// Typing another number or having a later save refused leaves m_last alone, so the same labels can
// be asked for again.
void StyleStockInWindow::printLabels() {
    if (m_last.records.empty()) {
        dialogs().information(this, QStringLiteral("请先保存入库，再打印这次入库的标签。"));
        return;
    }
    std::vector<std::pair<qint64, int>> records;
    for (const SavedStockIn::Written& w : m_last.records)
        records.emplace_back(w.stockKey, w.quantity);
    // Each pair is a stock record's key and the quantity received in it; the printing itself is up
    // to whoever is connected.
    emit labelsRequested(records);
}
