/*
 * Shows the count sheets and works on one of them at a time: goods are counted into it by scan, by
 * typing or from a file, compared with the book and posted. build() makes the widgets and wires
 * their signals to member functions, which call StocktakeActions and fill the grids again from its
 * results. m_sheet is the id of the sheet shown, and m_current the record showSheet() read for it,
 * by which mayChange() decides what is allowed. m_filling is up while code fills the grids, so
 * that their signals are not taken for the user's actions.
 */
#include "stocktake/StocktakeWindow.h"

#include "app/ui/Dialogs.h"
#include "app/ui/GridColumn.h"
#include "app/ui/Guarded.h"
#include "app/ui/ListGrid.h"
#include "app/ui/ScreenRoom.h"
#include "app/ui/ShopOperations.h"
#include "stocktake/NewStocktakeDialog.h"
#include "store/live/ComputedList.h"
#include "store/live/DataModule.h"
#include "store/live/Dataset.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The last name of each enum is its number of columns, here 6. Headers, widths and cell texts
// below are written in the same order, so a new column goes into all of them together.
enum SheetColumn { SheetName, SheetScope, SheetState, SheetOpenedBy, SheetOpenedAt, SheetClosed, SheetColumns };
// fillRow() aligns everything from Book on as a number, so text columns stay in front of it.
enum CountColumn { Code, Name, Model, Book, Counted, Difference, Moved, CountColumns };

// Makes the key of m_rowOfCode: "Ab-1" and "AB-1" both give "ab-1". Only A to Z are changed ('A'
// 65 + 32 = 'a' 97); other letters stay as they are, which QString::toLower() would not do.
QString lowerAscii(const QString& code) {
    QString k = Texts::trimControl(code);
    for (QChar& c : k)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return k;
}

// The item has no owner until the caller gives it to a table with setItem(). Qt makes new items
// editable, so the flag is taken away here unless asked for; that keeps the other columns closed
// when a grid's edit triggers are on.
QTableWidgetItem* cell(const QString& text, bool number, bool editable = false) {
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// Only references to data and shop are kept, so both have to live longer than the window.
StocktakeWindow::StocktakeWindow(DataModule& data, ShopOperations& shop, QWidget* parent)
    : QWidget(parent, Qt::Window), m_data(data), m_shop(shop) {
    setObjectName(QStringLiteral("StocktakeWindow"));
    setWindowTitle(QStringLiteral("盘点"));
    build();
    // Counts of other tills, postings, and the stock the counts are compared with: shown a moment later,
    // once a burst of scans is over.
    m_followed = new QTimer(this);
    m_followed->setSingleShot(true);
    // start() on a running timer begins the wait anew: news at 0, 300 and 600 ms gives one
    // refresh, at 1000 ms.
    m_followed->setInterval(400);
    // Nothing is read for a hidden window; showEvent() reads everything again when it comes back.
    connect(m_followed, &QTimer::timeout, this, guarded(this, [this] {
                if (!isVisible())
                    return;
                // A count being typed is not written over: shown once the user is done.
                if (QWidget* editor = QApplication::focusWidget();
                    editor && editor != m_counts && m_counts->isAncestorOf(editor)) {
                    // The open cell editor is a child of m_counts and has the focus; the grid
                    // having the focus itself is not typing. The refresh is put off by another 400
                    // ms, as often as needed until the editor is gone.
                    m_followed->start();
                    return;
                }
                showSheets();
                showCounts();
                // Worked out again only while the user looks at them; otherwise the change to that
                // page does it.
                if (m_differencesShown && m_tabs->currentIndex() == 1)
                    showDifferences();
            }));
    data.follow(this, Schema::stocktakeTables() + QStringList{Schema::Stock::table},
                [this](const DataModule::FeedNews&) { m_followed->start(); });
    fitOnScreen(this, {900, 600});
}

// Runs once, from the constructor. The signals are connected last, when every widget exists,
// because filling the tabs already emits some: the first addTab() makes its page current and emits
// currentChanged.
void StocktakeWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_sheets = new QTableWidget(0, SheetColumns, this);
    m_sheets->setObjectName(QStringLiteral("StocktakeList"));
    m_sheets->setHorizontalHeaderLabels({QStringLiteral("盘点名称"), QStringLiteral("范围"), QStringLiteral("状态"),
                                         QStringLiteral("开单人"), QStringLiteral("开单时间"),
                                         QStringLiteral("过账/作废")});
    m_sheets->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_sheets->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sheets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sheets->verticalHeader()->hide();
    m_sheets->horizontalHeader()->setStretchLastSection(true);
    m_sheets->setColumnWidth(SheetName, 160);
    m_sheets->setColumnWidth(SheetScope, 150);
    m_sheets->setColumnWidth(SheetState, 70);
    m_sheets->setColumnWidth(SheetOpenedAt, 150);
    m_sheets->setMaximumHeight(130);
    top->addWidget(m_sheets, 1);
    auto* sheetButtons = new QVBoxLayout;
    m_new = new QPushButton(QStringLiteral("新建盘点"), this);
    m_new->setObjectName(QStringLiteral("NewStocktakeButton"));
    m_cancel = new QPushButton(QStringLiteral("作废盘点"), this);
    m_cancel->setObjectName(QStringLiteral("CancelStocktakeButton"));
    sheetButtons->addWidget(m_new);
    sheetButtons->addWidget(m_cancel);
    sheetButtons->addStretch(1);
    top->addLayout(sheetButtons);
    layout->addLayout(top);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("CurrentStocktakeLabel"));
    layout->addWidget(m_title);

    // The order of the pages matters: index 0 is the count page and index 1 the differences, and
    // the functions below test and set these numbers.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("StocktakeTabs"));
    auto* countPage = new QWidget(m_tabs);
    auto* countLayout = new QVBoxLayout(countPage);
    auto* scanRow = new QHBoxLayout;
    m_scan = new QLineEdit(countPage);
    m_scan->setObjectName(QStringLiteral("CountScanEdit"));
    m_scan->setPlaceholderText(QStringLiteral("扫码或输入商品编码，回车"));
    m_quantity = new QSpinBox(countPage);
    m_quantity->setObjectName(QStringLiteral("CountQuantityBox"));
    // Starts at 1, so a scan cannot lower a count; a wrong count is put right by typing over its
    // cell in CountGrid.
    m_quantity->setRange(1, 100000);
    m_import = new QPushButton(QStringLiteral("导入盘点机文件"), countPage);
    m_import->setObjectName(QStringLiteral("ImportCountButton"));
    scanRow->addWidget(new QLabel(QStringLiteral("商品编码："), countPage));
    scanRow->addWidget(m_scan, 1);
    scanRow->addWidget(new QLabel(QStringLiteral("每扫一次加："), countPage));
    scanRow->addWidget(m_quantity);
    scanRow->addWidget(m_import);
    countLayout->addLayout(scanRow);
    auto* grids = new QHBoxLayout;
    m_counts = new QTableWidget(0, CountColumns, countPage);
    m_counts->setObjectName(QStringLiteral("CountGrid"));
    m_counts->setHorizontalHeaderLabels(
        {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("规格型号"), QStringLiteral("账面数量"),
         QStringLiteral("盘点数量"), QStringLiteral("差异"), QStringLiteral("盘后变动")});
    m_counts->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_counts->setSelectionMode(QAbstractItemView::SingleSelection);
    // The 0 for Name is a place holder that the loop skips, since that column takes the width left
    // over.
    const int widths[CountColumns] = {110, 0, 90, 70, 70, 60, 70};
    for (int c = 0; c < CountColumns; ++c)
        if (c != Name)
            m_counts->setColumnWidth(c, widths[c]);
    m_counts->horizontalHeader()->setSectionResizeMode(Name, QHeaderView::Stretch);
    m_counts->verticalHeader()->setDefaultSectionSize(24);
    grids->addWidget(m_counts, 3);
    auto* unknownSide = new QVBoxLayout;
    unknownSide->addWidget(new QLabel(QStringLiteral("未知编码"), countPage));
    m_unknown = new QTableWidget(0, 2, countPage);
    m_unknown->setObjectName(QStringLiteral("UnknownCodeGrid"));
    m_unknown->setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("数量")});
    m_unknown->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_unknown->verticalHeader()->hide();
    m_unknown->horizontalHeader()->setStretchLastSection(true);
    unknownSide->addWidget(m_unknown, 1);
    grids->addLayout(unknownSide, 1);
    countLayout->addLayout(grids, 1);
    m_countTotals = new QLabel(countPage);
    m_countTotals->setObjectName(QStringLiteral("CountTotalsLabel"));
    countLayout->addWidget(m_countTotals);
    m_tabs->addTab(countPage, QStringLiteral("盘点"));

    auto* differencePage = new QWidget(m_tabs);
    auto* differenceLayout = new QVBoxLayout(differencePage);
    // The field names here are those the grid columns below ask for, and showDifferences() gives
    // its values in this same order, nine to a row.
    m_differenceRows = new ComputedList(
        QStringLiteral("stocktakeDifferences"),
        QStringLiteral("code TEXT, name TEXT, model TEXT, book REAL, counted REAL, difference REAL, price REAL, "
                       "amount REAL, kind TEXT"),
        this);
    m_differenceGrid = new ListGrid(differencePage);
    m_differenceGrid->setObjectName(QStringLiteral("DifferenceGrid"));
    const auto column = [](const char* field, const char* title, int width, Qt::Alignment alignment) {
        return plainColumn(field, title, width, alignment);
    };
    const auto R = Qt::AlignRight;
    m_differenceGrid->setColumns(
        {column("code", "商品编码", 110, Qt::AlignLeft), column("name", "商品名称", 150, Qt::AlignLeft),
         column("model", "规格型号", 90, Qt::AlignLeft), column("book", "账面数量", 70, R),
         column("counted", "盘点数量", 70, R), column("difference", "差异", 60, R), column("price", "进货单价", 70, R),
         column("amount", "差异金额", 80, R), column("kind", "说明", 140, Qt::AlignLeft)});
    // The grid keeps to this one dataset for the life of the window, so showDifferences() refills
    // the list and does not make a new one.
    m_differenceGrid->setDataset(&m_differenceRows->rows());
    differenceLayout->addWidget(m_differenceGrid, 1);
    m_differenceTotals = new QLabel(differencePage);
    m_differenceTotals->setObjectName(QStringLiteral("DifferenceTotalsLabel"));
    m_differenceTotals->setWordWrap(true);
    differenceLayout->addWidget(m_differenceTotals);
    auto* differenceButtons = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("刷新差异"), differencePage);
    m_refresh->setObjectName(QStringLiteral("RefreshDifferencesButton"));
    // A sheet of all goods counted in part has many codes not counted: listed when asked.
    m_listUncounted = new QCheckBox(QStringLiteral("列出未盘点的编码"), differencePage);
    m_listUncounted->setObjectName(QStringLiteral("ListUncountedBox"));
    m_print = new QPushButton(QStringLiteral("打 印"), differencePage);
    m_print->setObjectName(QStringLiteral("PrintDifferencesButton"));
    m_export = new QPushButton(QStringLiteral("导出Excel"), differencePage);
    m_export->setObjectName(QStringLiteral("ExportDifferencesButton"));
    m_post = new QPushButton(QStringLiteral("过账"), differencePage);
    m_post->setObjectName(QStringLiteral("PostStocktakeButton"));
    differenceButtons->addWidget(m_refresh);
    differenceButtons->addWidget(m_listUncounted);
    differenceButtons->addStretch(1);
    differenceButtons->addWidget(m_print);
    differenceButtons->addWidget(m_export);
    differenceButtons->addWidget(m_post);
    differenceLayout->addLayout(differenceButtons);
    m_tabs->addTab(differencePage, QStringLiteral("差异"));
    layout->addWidget(m_tabs, 1);

    // selectRow() in showSheets() and showSheet() emits this signal too; without the m_filling
    // test showSheet() would be called again from within itself. The selection can also become
    // empty, and then the current sheet stays.
    connect(m_sheets, &QTableWidget::itemSelectionChanged, this, guarded(this, [this] {
                const QList<QTableWidgetItem*> chosen = m_sheets->selectedItems();
                if (!chosen.isEmpty() && !m_filling)
                    showSheet(m_sheets->item(chosen.front()->row(), SheetName)->data(Qt::UserRole).toLongLong());
            }));
    connect(m_new, &QPushButton::clicked, this, guarded(this, [this] { openNew(); }));
    connect(m_cancel, &QPushButton::clicked, this, guarded(this, [this] { cancelSheet(); }));
    // A counted code is cleared for the next scan. A refused one stays, selected, so that it can
    // be read and the next scan replaces it.
    connect(m_scan, &QLineEdit::returnPressed, this, guarded(this, [this] {
                if (countScan(m_scan->text()))
                    m_scan->clear();
                else
                    m_scan->selectAll();
            }));
    connect(m_import, &QPushButton::clicked, this, guarded(this, [this] {
                const QString file = dialogs().openFile(this, QStringLiteral("导入盘点机文件"), QString(),
                                                        QStringLiteral("盘点机文件 (*.txt *.csv);;所有文件 (*)"));
                // An empty name means that no file was chosen.
                if (!file.isEmpty())
                    importFile(file);
            }));
    // setItem() emits cellChanged as well, so without the m_filling test each row filled from the
    // database would be counted again as if typed.
    connect(m_counts, &QTableWidget::cellChanged, this, guarded(this, [this](int row, int column) {
                if (!m_filling)
                    countEdited(row, column);
            }));
    // The differences are worked out anew at each visit to the page, since counts and stock may
    // have changed in between.
    connect(m_tabs, &QTabWidget::currentChanged, this, guarded(this, [this](int page) {
                if (page == 1 && m_sheet)
                    showDifferences();
            }));
    connect(m_refresh, &QPushButton::clicked, this, guarded(this, [this] { showDifferences(); }));
    // The box is an argument of the calculation and not a filter on the grid, so the list has to
    // be made again.
    connect(m_listUncounted, &QCheckBox::toggled, this, guarded(this, [this] { showDifferences(); }));
    connect(m_export, &QPushButton::clicked, this,
            guarded(this, [this] { m_shop.exportList(m_differenceGrid, QStringLiteral("盘点差异")); }));
    connect(m_print, &QPushButton::clicked, this, guarded(this, [this] {
                m_shop.printList(m_differenceGrid, ShopOperations::PrintedList::Stocktake,
                                 QStringLiteral("盘点：%1（%2）").arg(m_current.name, m_current.scope.describe()));
            }));
    connect(m_post, &QPushButton::clicked, this, guarded(this, [this] { post(); }));
}

void StocktakeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centred over the owner the first time only; later the window stays where the user has put
    // it.
    if (!m_placed) {
        m_placed = true;
        if (QWidget* owner = parentWidget())
            move(owner->geometry().center() - rect().center());
    }
    runGuarded(this, [this] {
        // The list comes first because showSheet() looks for its row there to select it.
        showSheets();
        if (!m_sheet) {
            // The newest sheet still counting, else the newest.
            const std::vector<StocktakeSheet> all = StocktakeActions::sheets(m_data.database());
            // showSheet() sets m_sheet, which also tells the test after the loop that a sheet was
            // found. If sheets() gives a posted one, then two still counting, the second is
            // opened; if none is counting, the first.
            for (const StocktakeSheet& s : all)
                if (s.state == Schema::Stocktake::counting) {
                    showSheet(s.id);
                    break;
                }
            if (!m_sheet && !all.empty())
                showSheet(all.front().id);
        } else {
            // Read again even though the id is the same: its state and counts may have changed
            // while the window was hidden.
            showSheet(m_sheet);
        }
        m_scan->setFocus();
    });
}

// Looks at m_current and asks no query, so the answer is as old as the last showSheet().
// StocktakeActions can still refuse, which is why the callers catch StocktakeRefused.
bool StocktakeWindow::mayChange() const { return m_sheet && m_current.state == Schema::Stocktake::counting; }

// Refills the list of sheets and selects the row of m_sheet by its id, as a new sheet may have
// moved the rows. m_current is not touched here.
void StocktakeWindow::showSheets() {
    const std::vector<StocktakeSheet> all = StocktakeActions::sheets(m_data.database());
    // A plain flag and not a counter: whoever sets it also clears it. A function that sets it must
    // therefore not be called between these two lines, or the rest of the filling would run with
    // the flag down.
    m_filling = true;
    m_sheets->setRowCount(int(all.size()));
    for (int r = 0; r < int(all.size()); ++r) {
        const StocktakeSheet& s = all[size_t(r)];
        // Blank until someone has closed the sheet; then the name and the time in one cell.
        const QString closed = s.closedBy.isEmpty() ? QString() : s.closedBy + QLatin1Char(' ') + s.closedAt;
        const QString cells[SheetColumns] = {s.name, s.scope.describe(), s.stateText(), s.openedBy, s.openedAt, closed};
        for (int c = 0; c < SheetColumns; ++c)
            m_sheets->setItem(r, c, cell(cells[c], false));
        // The id travels with the first cell; the selection handler and showSheet() read it from
        // there.
        m_sheets->item(r, SheetName)->setData(Qt::UserRole, s.id);
        if (s.id == m_sheet)
            m_sheets->selectRow(r);
    }
    m_filling = false;
}

// Makes a sheet the current one, and is also called with the same id to take over a changed state.
// The record is read before m_sheet is set, so if reading throws, the window still holds the
// former sheet.
void StocktakeWindow::showSheet(qint64 sheet) {
    m_current = StocktakeActions::sheet(m_data.database(), sheet);
    m_sheet = sheet;
    // The differences held are those of the sheet before, so the timer must not refresh them until
    // they are asked for again.
    m_differencesShown = false;
    m_title->setText(QStringLiteral("当前盘点：%1　范围：%2　状态：%3　开单：%4 %5")
                         .arg(m_current.name, m_current.scope.describe(), m_current.stateText(), m_current.openedBy,
                              m_current.openedAt));
    // Needs m_sheet and m_current, both set above. "新建盘点" is not in the list below and stays
    // enabled whatever the state.
    const bool counting = mayChange();
    for (QWidget* w : std::initializer_list<QWidget*>{m_scan, m_quantity, m_import, m_cancel})
        w->setEnabled(counting);
    // Counting is open to other users, but the button for posting is enabled for the super
    // administrator alone.
    m_post->setEnabled(counting && m_shop.currentUser() == Schema::superAdministrator);
    // The triggers hold for the whole grid; the flags given in fillRow() narrow typing down to the
    // Counted column.
    m_counts->setEditTriggers(counting ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
    // The filling flag goes down again before showCounts(), which sets and clears it on its own.
    m_filling = true;
    for (int r = 0; r < m_sheets->rowCount(); ++r)
        if (m_sheets->item(r, SheetName)->data(Qt::UserRole).toLongLong() == sheet)
            m_sheets->selectRow(r);
    m_filling = false;
    showCounts();
    if (m_tabs->currentIndex() == 1)
        showDifferences();
}

// Writes one row that must already exist, with m_filling set by the caller because setItem() emits
// cellChanged. The table deletes the items that were there. The last column is blank unless the
// stock has moved since the count: book 10 and now 7 shows -3.
void StocktakeWindow::fillRow(int r, const CountRow& row) {
    const bool editable = mayChange();
    const QString cells[CountColumns] = {row.code,
                                         row.name,
                                         row.model,
                                         Texts::general(row.book),
                                         Texts::general(row.counted),
                                         Texts::general(row.difference()),
                                         row.movedSince() ? Texts::general(row.now - row.book) : QString()};
    for (int c = 0; c < CountColumns; ++c)
        m_counts->setItem(r, c, cell(cells[c], c >= Book, editable && c == Counted));
}

// Reads all counts of the sheet and builds both grids and m_rowOfCode from nothing. Without a
// sheet the grids are emptied and the totals say 0.
void StocktakeWindow::showCounts() {
    m_filling = true;
    // Row numbers are given out anew below, so old entries would lead showRow() to the wrong
    // lines.
    m_rowOfCode.clear();
    int known = 0, unknown = 0;
    double pieces = 0;
    if (!m_sheet) {
        m_counts->setRowCount(0);
        m_unknown->setRowCount(0);
    } else {
        // The two counters are used twice: first to size the grids, then from 0 as the next free
        // row of each. For known A, unknown X, known B the sizes are 2 and 1; A goes to row 0, X
        // to row 0 of the other grid, B to row 1. They end as the totals again.
        const std::vector<CountRow> rows = StocktakeActions::countRows(m_data.database(), m_sheet);
        for (const CountRow& row : rows)
            (row.unknown ? unknown : known)++;
        // Sized once: a sheet may have thousands of lines.
        m_counts->setRowCount(known);
        m_unknown->setRowCount(unknown);
        known = unknown = 0;
        for (const CountRow& row : rows) {
            // Unknown codes are in the pieces too: 5 of a known code and 2 of an unknown one make
            // 7.
            pieces += row.counted;
            if (row.unknown) {
                const int r = unknown++;
                m_unknown->setItem(r, 0, cell(row.code, false));
                m_unknown->setItem(r, 1, cell(Texts::general(row.counted), true));
                continue;
            }
            const int r = known++;
            fillRow(r, row);
            m_rowOfCode.insert(lowerAscii(row.code), r);
        }
    }
    m_countTotals->setText(QStringLiteral("已盘 %1 个编码，共 %2 件；未知编码 %3 个。")
                               .arg(known)
                               .arg(Texts::general(Texts::roundTwo(pieces)))
                               .arg(unknown));
    m_filling = false;
}

// Puts a single count into the grid after a scan or an edit, so that a long sheet is not read and
// filled again for every scan.
void StocktakeWindow::showRow(const CountRow& row) {
    // Returns before m_filling is set here, as showCounts() handles the flag itself.
    if (row.unknown) {
        // Few and apart: listed again whole.
        showCounts();
        return;
    }
    m_filling = true;
    const QString key = lowerAscii(row.code);
    // -1 means the code has no row yet. It gets one at the end, where the user sees it; the next
    // showCounts() puts it in the order countRows() gives.
    int r = m_rowOfCode.value(key, -1);
    if (r < 0) {
        r = m_counts->rowCount();
        m_counts->setRowCount(r + 1);
        m_rowOfCode.insert(key, r);
    }
    fillRow(r, row);
    // Makes the count the current cell without taking the keyboard focus, so the next scan still
    // goes into the scan field.
    m_counts->setCurrentCell(r, Counted);
    m_counts->scrollToItem(m_counts->item(r, Code));
    m_filling = false;
}

bool StocktakeWindow::countScan(const QString& code) {
    if (!mayChange()) {
        dialogs().information(this, QStringLiteral("请先新建或选择一张盘点中的盘点单。"));
        return false;
    }
    try {
        // The quantity is passed as text because countEdited() gives the text of a cell in the
        // same place. The flag after it tells the two apart: false for a scan, true for a figure
        // typed into the grid.
        showRow(StocktakeActions::count(m_data.database(), m_sheet, code, QString::number(m_quantity->value()), false,
                                        m_shop.currentUser()));
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
        return false;
    }
    return true;
}

// Reached only for changes made by the user. The row is written again from what count() returns,
// so the difference beside the count follows it.
void StocktakeWindow::countEdited(int row, int column) {
    if (column != Counted || !mayChange())
        return;
    const QString code = m_counts->item(row, Code)->text();
    try {
        showRow(StocktakeActions::count(m_data.database(), m_sheet, code, m_counts->item(row, Counted)->text(), true,
                                        m_shop.currentUser()));
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
        showCounts(); // the count as stored
    }
}

void StocktakeWindow::importFile(const QString& file) {
    if (!mayChange())
        return;
    try {
        const StocktakeActions::ImportedCounts read =
            StocktakeActions::importCounts(m_data.database(), m_sheet, file, m_shop.currentUser());
        // A file can bring many codes, known and unknown, so everything is listed again and not
        // row by row.
        showCounts();
        dialogs().information(this, QStringLiteral("已导入 %1 行：%2 个编码，共 %3 件。")
                                        .arg(read.lines)
                                        .arg(read.codes)
                                        .arg(Texts::general(read.pieces)));
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
    }
}

// The result stays in m_differences: post() quotes its sums in the question and hands it on to
// StocktakeActions::post().
void StocktakeWindow::showDifferences() {
    if (!m_sheet)
        return;
    m_differences = StocktakeActions::differences(m_data.database(), m_sheet, m_listUncounted->isChecked());
    m_differencesShown = true;
    std::vector<QVariantList> rows;
    auto add = [&rows](const DifferenceRow& d, const QString& kind) {
        // A code nobody counted shows an empty cell and not 0, which would look like a count. The
        // price is rounded for display and the amount is not worked out from it, so the two need
        // not agree to the cent.
        rows.push_back({d.code, d.name, d.model, d.book, d.wasCounted ? QVariant(d.counted) : QVariant(), d.difference,
                        Texts::roundTwo(d.price()), d.amount, kind});
    };
    // Whatever is not above 0 is called "盘亏", so a row without a difference would be named wrongly
    // if it were in this list.
    for (const DifferenceRow& d : m_differences.counted)
        add(d, d.difference > 0 ? QStringLiteral("盘盈") : QStringLiteral("盘亏"));
    for (const DifferenceRow& d : m_differences.uncounted)
        add(d, QStringLiteral("未盘点（按0计）"));
    // Unknown codes have a count but nothing to compare it with, so book, difference, price and
    // amount stay empty.
    for (const CountRow& u : m_differences.unknown)
        rows.push_back({u.code, QString(), QString(), QVariant(), u.counted, QVariant(), QVariant(), QVariant(),
                        QStringLiteral("未知编码，需先入库")});
    m_differenceRows->fill(rows);
    // Each arg() call fills the lowest numbers still open: the first takes %1 to %4, the next %5,
    // and so on. The two optional parts are finished texts when they go in, so their own %1 and %2
    // are already used up.
    m_differenceTotals->setText(
        QStringLiteral("盘盈 %1 件，%2 元；盘亏 %3 件，%4 元。范围内未盘点的编码 %5 个%6%7。")
            .arg(Texts::general(m_differences.surplus), Texts::general(m_differences.surplusAmount),
                 Texts::general(m_differences.shortage), Texts::general(m_differences.shortageAmount))
            .arg(m_differences.uncountedCodes)
            .arg(m_differences.uncountedBook == 0 ? QString()
                                                  : QStringLiteral("（账面 %1 件，%2 元）")
                                                        .arg(Texts::general(m_differences.uncountedBook),
                                                             Texts::general(m_differences.uncountedAmount)))
            .arg(m_differences.unknown.empty()
                     ? QString()
                     : QStringLiteral("；未知编码 %1 个（不过账）").arg(m_differences.unknown.size())));
}

void StocktakeWindow::post() {
    if (!mayChange())
        return;
    showDifferences(); // what is posted is what is shown
    // Coming from the count page, this runs showDifferences() once more through currentChanged.
    // Grid and m_differences are filled in the same call, so they still agree.
    m_tabs->setCurrentIndex(1);
    if (!dialogs().confirm(
            this, QStringLiteral("过账"),
            QStringLiteral("过账盘点“%1”吗？盘盈 %2 件（%3 元），盘亏 %4 件（%5 元）。过账后不能再更改。")
                .arg(m_current.name, Texts::general(m_differences.surplus), Texts::general(m_differences.surplusAmount),
                     Texts::general(m_differences.shortage), Texts::general(m_differences.shortageAmount)),
            Dialogs::Buttons::YesNo))
        return;
    // Asked only if codes were left out. With 4 in the book and no count, yes counts the code as 0
    // and no leaves it at 4. No does not stop the posting; only the first question does.
    bool asZero = false;
    if (m_differences.uncountedCodes > 0)
        asZero = dialogs().confirm(
            this, QStringLiteral("过账"),
            QStringLiteral("范围内有 %1 个编码没有盘点。按 0 计入（是），还是保持账面数量不变（否）？")
                .arg(m_differences.uncountedCodes),
            Dialogs::Buttons::YesNo);
    try {
        const PostedStocktake p =
            StocktakeActions::post(m_data.database(), m_sheet, asZero, m_differences, m_shop.currentUser());
        // Takes over the new state first, which disables counting and posting before the message
        // appears; then the list shows it too.
        showSheet(m_sheet);
        showSheets();
        dialogs().information(
            this, QStringLiteral("盘点已过账：调整了 %1 条入库记录，盘盈 %2 件，盘亏 %3 件。%4")
                      .arg(p.adjustments)
                      .arg(Texts::general(p.surplus), Texts::general(p.shortage))
                      .arg(p.unknownLeft ? QStringLiteral("%1 个未知编码没有过账，需要先入库。").arg(p.unknownLeft)
                                         : QString()));
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
        // The sheet is read again after a refusal, as it may no longer be in the state shown.
        showSheet(m_sheet);
    }
}

void StocktakeWindow::openNew() {
    NewStocktakeDialog dialog(m_data.database(), m_shop.currentUser(), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.sheet())
        return;
    // The list is filled first so that the new sheet has a row for showSheet() to select.
    showSheets();
    showSheet(dialog.sheet());
    m_tabs->setCurrentIndex(0);
    m_scan->setFocus();
}

void StocktakeWindow::cancelSheet() {
    if (!mayChange())
        return;
    if (!dialogs().confirm(this, QStringLiteral("作废盘点"),
                           QStringLiteral("作废盘点“%1”吗？作废后它的盘点数量不再使用，库存不变。").arg(m_current.name),
                           Dialogs::Buttons::YesNo))
        return;
    try {
        StocktakeActions::cancel(m_data.database(), m_sheet, m_shop.currentUser());
    } catch (const StocktakeRefused& e) {
        dialogs().information(this, e.text());
    }
    // Done after a refusal as well as after success, so both the list and the buttons show the
    // state as stored.
    showSheets();
    showSheet(m_sheet);
}
