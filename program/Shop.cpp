/*
 * Assembles the shop program around one main form and one data module. start() settles where the
 * data is, opens it, builds the windows and connects them to menus and buttons; the form's first
 * show then loads the lists and asks for a login, which brings the backup, the ledger check and
 * the scan box. The windows share the data module, the settings, the current user and the stored
 * location with its key or password. Changing that secret, or a move to a server, closes the
 * connection first and goes through reopenShop() to carry on.
 */
#include "program/Shop.h"

#include "accounts/CustomerWindow.h"
#include "accounts/DayReportWindow.h"
#include "analysis/AnalysisWindow.h"
#include "app/core/Clock.h"
#include "app/core/Edition.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/core/ShopPlace.h"
#include "app/frame/ChangePasswordWindow.h"
#include "app/frame/LoginWindow.h"
#include "app/frame/MainForm.h"
#include "app/frame/UpdateCheck.h"
#include "app/frame/UserActions.h"
#include "app/frame/UserManagementWindow.h"
#include "app/print/Receipt.h"
#include "app/ui/AppStyle.h"
#include "app/ui/DateBox.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/Hints.h"
#include "app/ui/ListGrid.h"
#include "app/ui/OpenOrActivateWindow.h"
#include "app/ui/Palette.h"
#include "app/ui/ToolIcons.h"
#include "counter/CounterSettingsWindow.h"
#include "counter/CounterWindow.h"
#include "counter/Labels.h"
#include "counter/PaymentMethodsWindow.h"
#include "maintenance/BackupWindow.h"
#include "maintenance/ImportWindow.h"
#include "maintenance/ListExport.h"
#include "maintenance/ListPrint.h"
#include "maintenance/MoveToServerWindow.h"
#include "members/MemberSettingsWindows.h"
#include "members/MemberWindow.h"
#include "sales/SalePanel.h"
#include "sales/SalesDetailWindow.h"
#include "sales/SummaryWindow.h"
#include "stock/StockActions.h"
#include "stock/StockInPanel.h"
#include "stock/StockList.h"
#include "stocktake/StocktakeActions.h"
#include "stocktake/StocktakeWindow.h"
#include "store/MemberAccounts.h"
#include "store/copies/AutoBackup.h"
#include "store/copies/FileBackup.h"
#include "store/copies/ShopCopy.h"
#include "store/copies/ShopFiles.h"
#include "store/copies/ShopLocation.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"
#include "store/text/Texts.h"
#include "styles/SizeGroupWindow.h"
#include "styles/StylePicker.h"
#include "styles/StyleStockInWindow.h"
#include "styles/StyleStockWindow.h"
#include "suppliers/SupplierWindow.h"
#include "windows/AboutBox.h"
#include "windows/DesktopShortcut.h"
#include "windows/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

// Leaves m_location empty, so start() has to build the location from the data file and the
// installation settings.
Shop::Shop(InstallSettings install, std::unique_ptr<Settings> settings, QString dataFile)
    : m_install(std::move(install)), m_settings(std::move(settings)), m_dataFile(std::move(dataFile)) {}

// Takes a location that is already settled, and start() then uses it as it stands. The file name
// is copied out of `location` before `location` is moved from; members are initialised in the
// order the class declares them, so m_dataFile has to stay declared ahead of m_location.
Shop::Shop(InstallSettings install, std::unique_ptr<Settings> settings, ShopLocation location)
    : m_install(std::move(install)), m_settings(std::move(settings)), m_dataFile(location.file),
      m_location(std::move(location)) {}

Shop::~Shop() {
    // The backup may still be copying from the database; waiting here keeps the connection and
    // this object alive until it is done.
    if (m_autoBackup)
        m_autoBackup->wait();
    // Windows go before the data module whose datasets they show.
    m_mainForm.reset();
    // Released after the form, because closing or destroying a window can still reach for its
    // dataset.
    m_data.reset();
}

// Returns false, with the reason already shown and the form gone, when the location cannot be read
// or the database cannot be opened. The steps depend on each other: connectSales() needs the stock
// list and the entry panel, and connectUsersAndHelp() needs m_summary from connectSales() and the
// m_location stored here.
bool Shop::start() {
    QApplication::setApplicationName(applicationTitle());
    const EditionTexts edition = currentEditionTexts();

    AppStyle::useBuiltInSkin(); // the stored skin follows at first show
    m_mainForm = std::make_unique<MainForm>(edition.caption, m_install);
    ShopLocation shop{m_dataFile, m_install.databasePassword(), std::nullopt, {}};
    try {
        if (m_location)
            shop = *m_location;
        else
            shop.server = m_install.server();
    } catch (const AppError& e) {
        // No main window is shown yet, so the message has no parent.
        dialogs().error(nullptr, e.text());
        m_mainForm.reset();
        return false;
    }
    try {
        // The location is stored in m_location after the data module has been constructed, so a
        // failed opening does not replace what was there.
        m_data = std::make_unique<DataModule>(shop);
        m_location = shop;
    } catch (const DbError& e) {
        // The location words the failure itself, since it knows whether a file or a server was
        // meant to be opened.
        dialogs().error(nullptr, shop.openFailure(e.text()));
        m_mainForm.reset();
        return false;
    }

    m_autoBackup = new AutoBackup(this);
    // A failed automatic backup is said once in the status bar; the next login tries again.
    connect(m_autoBackup, &AutoBackup::finished, m_mainForm.get(), [this](const QString&, const QString& failure) {
        const QString failed = QStringLiteral("自动备份没有成功：");
        // A failure puts up a notice with a fixed beginning. A later success clears the notice if
        // it still has that beginning, which is why the prefix is one shared constant.
        if (!failure.isEmpty())
            m_mainForm->showNotice(failed + failure + QStringLiteral(" 下次登录时再试。"));
        else if (m_mainForm->noticePanel()->text().startsWith(failed))
            m_mainForm->showNotice({}); // another notice (an upgrade) stays
    });
    if (!shop.notice.isEmpty())
        m_mainForm->showNotice(shop.notice);
    if (!m_data->upgradeBackup().isEmpty()) {
        QString notice = QStringLiteral("店铺数据库已升级到版本 %1；升级前的备份：%2")
                             .arg(Schema::version)
                             .arg(QDir::toNativeSeparators(m_data->upgradeBackup()));
        // Said once, with the upgrade that brought suppliers' accounts.
        static const QRegularExpression before(QStringLiteral("data-v(\\d+)-before-upgrade"));
        // The version the shop had before is read from the name of the backup file:
        // "data-v5-before-upgrade" gives 5, which is below 6 and adds the sentence about
        // suppliers. Version 6 or a name of another form leaves the notice as it is.
        const QRegularExpressionMatch stored = before.match(QFileInfo(m_data->upgradeBackup()).fileName());
        if (stored.hasMatch() && stored.captured(1).toInt() < 6)
            notice += QStringLiteral("。升级前的入库记录都算作已付清供货商的货款。");
        m_mainForm->showNotice(notice);
    }
    m_stockList = new StockList(*m_mainForm, *m_data, *m_settings, edition.goodsTitle);
    m_stockInPanel = new StockInPanel(*m_data, m_mainForm->centralWidget());
    m_stockList->setEntryPanel(m_stockInPanel);
    connectSales();
    connectUsersAndHelp();
    connectSkins();
    connectUpdateCheck(edition.buildDate);

    // Connected before show(), or the first showing would pass unheard. m_shown is set first,
    // because the activation handler ignores the form until then and would otherwise ask for a
    // login over an unprepared window.
    connect(m_mainForm.get(), &MainForm::firstShown, this, [this] {
        m_shown = true;
        firstShow();
    });
    m_mainForm->show();
    return true;
}

void Shop::showAllStock() { m_stockList->showAllRecords(); }

void Shop::connectUpdateCheck(const QString& buildDate) {
    UpdateCheck::Config config{m_install.updateInfoAddress(), m_install.updateProgramAddress(),
                               m_install.updatePublicKey(), UpdateCheck::buildDateOf(buildDate),
                               QCoreApplication::applicationFilePath()};
    // The checker is a child of this object and the context of the menu connection, so the
    // connection ends together with it.
    m_update = new UpdateCheck(std::move(config), m_mainForm.get(), this);
    QAction* item = m_mainForm->items().update;
    connect(item, &QAction::triggered, m_update, [this] { m_update->check(true); });
    m_update->checkLater(10000); // once, ten seconds after start-up
}

void Shop::connectSkins() {
    const MainForm::Items& items = m_mainForm->items();
    for (int i = 0; i < AppStyle::skinCount; ++i) {
        // The index is captured by value, so each menu item keeps its own. Choosing the third item
        // loads skin 2 and stores the text "2" for the next start.
        connect(items.skins[i], &QAction::triggered, this, [this, i] {
            AppStyle::loadSkin(i);
            m_settings->write(QStringLiteral("skin"), QString::number(i));
        });
    }
}

namespace {

// What a menu item or a tool bar button of a window does: shows it in front.
auto showWindow(QWidget* w) {
    // The lambda holds a bare pointer. The connections below name the same window as their
    // context, so Qt drops them when the window is destroyed and the pointer is not used after
    // that.
    return [w] {
        w->show();
        w->raise();
        w->activateWindow();
    };
}

} // namespace

// The order of construction matters: the sales detail window is given the sale panel by reference,
// so the panel has to exist first.
void Shop::connectSales() {
    MainForm& form = *m_mainForm;
    m_salePanel = new SalePanel(*m_data, *this, form.centralWidget());
    // Keeps the panel 30 pixels from the right edge of the form and never left of it: a form 1000
    // wide with a panel 600 wide gives 370, while a form 500 wide would give -130 and so gives 0.
    m_salePanel->move(std::max(0, form.width() - m_salePanel->width() - 30), 10);
    m_summary = new SummaryWindow(*m_data, &form);
    m_salesDetail = new SalesDetailWindow(*m_data, *m_settings, *this, *m_salePanel, &form);
    // The stock list is given a way to pass column settings on to the sales window without knowing
    // that window; the lambda looks m_salesDetail up when it is called.
    m_stockList->setSalesColumnMemory([this](const Settings& s) { m_salesDetail->applyColumnMemory(s); });
    connect(m_stockInPanel, &StockInPanel::keyboardSaleRequested, m_salePanel, &SalePanel::focusKeyboardConfirm);
    // A double click on a stock row opens the sale panel for the selected record.
    connect(form.grid(), &ListGrid::rowDoubleClicked, m_salePanel,
            guarded(&form, [this] { m_salePanel->openForSelected(); }));
    const MainForm::Items& items = form.items();
    connect(items.summary, &QAction::triggered, m_summary, showWindow(m_summary));
    connect(form.buttons().summary, &QToolButton::clicked, m_summary, showWindow(m_summary));
    connect(items.salesDetail, &QAction::triggered, m_salesDetail, showWindow(m_salesDetail));
    connect(form.buttons().salesDetail, &QToolButton::clicked, m_salesDetail, showWindow(m_salesDetail));
    connectCounter();
    connectStyles();
}

// Sets up the windows around the sales counter, the scan box of the main form and the printing of
// labels. The counter window is opened through its own open() instead of showWindow().
void Shop::connectCounter() {
    MainForm& form = *m_mainForm;
    m_customers = new CustomerWindow(*m_data, *this, &form);
    connect(form.items().customers, &QAction::triggered, m_customers, showWindow(m_customers));
    connect(form.buttons().customers, &QToolButton::clicked, m_customers, showWindow(m_customers));
    m_dayReport = new DayReportWindow(*m_data, *m_settings, *this, &form);
    connect(form.items().dayReport, &QAction::triggered, m_dayReport, showWindow(m_dayReport));
    connect(form.buttons().dayReport, &QToolButton::clicked, m_dayReport, showWindow(m_dayReport));
    m_counter = new CounterWindow(*m_data, *m_settings, *this, &form);
    QLineEdit* scan = form.scanEdit();
    // A scanner types the code and Enter at once: the code is looked up and the box is emptied for the
    // next one, or its text selected when it was not taken, so that the next scan replaces it.
    connect(scan, &QLineEdit::returnPressed, m_counter, guarded(&form, [this, scan] {
                if (m_counter->scan(scan->text(), m_mainForm.get()))
                    scan->clear();
                else
                    scan->selectAll();
                // Clicking or a dialog may have moved the focus during the scan; it goes back to
                // the box whether or not the code was taken, so that the next scan lands there.
                scan->setFocus();
            }));
    // F12 in the scan box checks the basket out, as in the counter window.
    auto* checkout = new QShortcut(QKeySequence(Qt::Key_F12), scan, nullptr, nullptr, Qt::WidgetShortcut);
    // With an empty basket the key does nothing, so no checkout is started without lines.
    connect(checkout, &QShortcut::activated, m_counter, guarded(&form, [this] {
                if (m_counter->lineCount() > 0)
                    m_counter->checkout();
            }));
    // After a sale the cashier is back at the scan box of the main form, even when the sale was
    // made in the counter window.
    connect(m_counter, &CounterWindow::sold, this, [this] { focusScanBox(); });
    auto open = guarded(&form, [this] { m_counter->open(); });
    connect(form.items().counter, &QAction::triggered, m_counter, open);
    connect(form.buttons().counter, &QToolButton::clicked, m_counter, open);
    connect(form.items().printLabels, &QAction::triggered, this, guarded(&form, [this] { printStockLabels(); }));
    // The entry panel sends the key of a stock record and the number of copies; both go unchanged
    // to printLabelsOf().
    connect(m_stockInPanel, &StockInPanel::labelsRequested, this,
            guarded(&form, [this](qint64 key, int copies) { printLabelsOf(key, copies); }));
    connect(form.items().counterSettings, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<CounterSettingsWindow>(m_mainForm.get(),
                                                    [this] { return new CounterSettingsWindow(*m_settings, nullptr); });
    });
}

// Prints one label for the current row of the stock list. Does nothing while the list is closed or
// has no current row, which is reported as a negative index.
void Shop::printStockLabels() {
    const Dataset& stock = m_data->stockList();
    if (stock.isOpen() && stock.currentRow() >= 0)
        printLabelsOf(stock.keyAt(stock.currentRow()), 1);
}

void Shop::printLabelsOf(qint64 key, int copies) { printLabels({{key, copies}}); }

// Works in two passes: first every record is read and checked, then all labels are printed in one
// job. A missing record, a declined code or a refused code returns from the first pass, so no part
// of the batch is printed. A code that was assigned to an earlier record by then stays in that
// record.
void Shop::printLabels(const std::vector<std::pair<qint64, int>>& records) {
    namespace S = Schema::Stock;
    // The request can come from another window, such as the style stock-in, so messages belong to
    // the window in front; the main form serves when the program has no active window.
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : m_mainForm.get();
    const CounterSettings settings = CounterSettings::load(*m_settings);
    std::vector<GoodsLabel> labels;
    for (const auto& [key, copies] : records) {
        // The order of the columns fixes the indexes used below: a is 0, b is 1, c is 2 and [4] is
        // 3. A column added to the select belongs at the end.
        Statement read =
            m_data->database().prepare(QStringLiteral("select a,b,c,[4] from data where %1=?").arg(sqlName(S::key)));
        read.bind({key});
        // No row means that the record was deleted after the list or the window had read it.
        if (!read.step()) {
            dialogs().information(parent, QStringLiteral("这条入库记录已不存在（可能已被删除）。"));
            return;
        }
        // The texts are stripped of control characters before they reach a label. A null in [4]
        // becomes an empty text, so an unset number is told apart from a stored 0.
        GoodsLabel label{Texts::trimControl(read.text(2)), Texts::trimControl(read.text(0)),
                         Texts::trimControl(read.text(1)),
                         read.kind(3) == Statement::Kind::Null ? QString() : Texts::general(read.number(3)), copies};
        // Lets go of the finished select before a code may be written to the same record. The
        // label has its own copies of the texts by now.
        read = Statement();
        // With the prefix "P" and the key 57 the question offers the code "P57". Answering no ends
        // the whole batch, not just this label.
        if (label.code.isEmpty()) {
            // A record without a code can get one, written to it like any change.
            if (!dialogs().confirm(parent, QStringLiteral("生成编码"),
                                   QStringLiteral("“%1”还没有商品编码。生成编码“%2%3”并写入这条记录吗？")
                                       .arg(label.name, settings.codePrefix)
                                       .arg(key),
                                   Dialogs::Buttons::YesNo))
                return;
            label.code = StockActions::assignCode(*m_data, key, settings.codePrefix);
        }
        // An empty answer means that the code can be printed; otherwise the text is the reason to
        // show. A code assigned just above goes through the same check.
        const QString refused = LabelPrint::refusal(label.code);
        if (!refused.isEmpty()) {
            dialogs().information(parent, refused);
            return;
        }
        labels.push_back(label);
    }
    // Both ways of printing report through this text, and an empty one means success.
    QString failure;
    if (settings.labelPrinter.isEmpty()) {
        // Without a label printer the labels go into a PDF file, to print elsewhere.
        const QString path =
            dialogs().saveFile(parent, QStringLiteral("打印标签"), QString(), QStringLiteral("PDF 文件 (*.pdf)"));
        // A cancelled file dialog gives an empty path and ends the job without a message.
        if (path.isEmpty())
            return;
        failure = LabelPrint::printToPdf(labels, settings, path);
    } else {
        failure = LabelPrint::print(labels, settings);
    }
    if (!failure.isEmpty())
        dialogs().warning(parent, QStringLiteral("标签没有打印：%1。").arg(failure));
}

// Creates the larger windows once, as children of the main form, so they keep their state between
// showings. The small settings windows at the end are made on demand by the function handed to
// OpenOrActivateWindow.
void Shop::connectStyles() {
    MainForm& form = *m_mainForm;
    m_styleStockIn = new StyleStockInWindow(*m_data, *this, &form);
    connect(form.items().styleStockIn, &QAction::triggered, m_styleStockIn, showWindow(m_styleStockIn));
    // A style stock-in can ask for many records at once. They come as pairs of record key and
    // copies and are printed as one batch.
    connect(m_styleStockIn, &StyleStockInWindow::labelsRequested, this,
            guarded(&form, [this](const std::vector<std::pair<qint64, int>>& records) { printLabels(records); }));
    m_styleStock = new StyleStockWindow(*m_data, *m_settings, &form);
    connect(form.items().styleStock, &QAction::triggered, m_styleStock, showWindow(m_styleStock));
    connect(form.buttons().styleStock, &QToolButton::clicked, m_styleStock, showWindow(m_styleStock));
    m_stocktake = new StocktakeWindow(*m_data, *this, &form);
    connect(form.items().stocktake, &QAction::triggered, m_stocktake, showWindow(m_stocktake));
    connect(form.buttons().stocktake, &QToolButton::clicked, m_stocktake, showWindow(m_stocktake));
    m_members = new MemberWindow(*m_data, *this, &form);
    connect(form.items().members, &QAction::triggered, m_members, showWindow(m_members));
    connect(form.buttons().members, &QToolButton::clicked, m_members, showWindow(m_members));
    m_analysis = new AnalysisWindow(*m_data, *this, &form);
    connect(form.items().analysis, &QAction::triggered, m_analysis, showWindow(m_analysis));
    connect(form.buttons().analysis, &QToolButton::clicked, m_analysis, showWindow(m_analysis));
    m_suppliers = new SupplierWindow(*m_data, *this, &form);
    connect(form.items().suppliers, &QAction::triggered, m_suppliers, showWindow(m_suppliers));
    connect(form.buttons().suppliers, &QToolButton::clicked, m_suppliers, showWindow(m_suppliers));
    connect(form.items().paymentMethods, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<PaymentMethodsWindow>(m_mainForm.get(),
                                                   [this] { return new PaymentMethodsWindow(*m_data, nullptr); });
    });
    connect(form.items().memberTiers, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<MemberTierWindow>(m_mainForm.get(),
                                               [this] { return new MemberTierWindow(*m_data, nullptr); });
    });
    connect(form.items().topUpRules, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<TopUpRulesWindow>(m_mainForm.get(),
                                               [this] { return new TopUpRulesWindow(*m_data, nullptr); });
    });
    connect(form.items().sizeGroups, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<SizeGroupWindow>(m_mainForm.get(),
                                              [this] { return new SizeGroupWindow(*m_data, nullptr); });
    });
}

// Returns nullopt without opening anything when the picker cannot show a style for this number, so
// the caller can try the text as something else. Otherwise the picker runs modally, and what was
// chosen is read from it after it has closed.
std::optional<QString> Shop::pickStyleVariant(const QString& number, QWidget* parent) {
    StylePicker picker(*m_data, parent ? parent : m_mainForm.get());
    if (!picker.showStyle(number))
        return std::nullopt;
    picker.exec();
    return picker.chosenCode();
}

// The window is activated before the box gets the focus, because key presses reach a widget only
// in the active window, and another window may be in front.
void Shop::focusScanBox() {
    m_mainForm->activateWindow();
    m_mainForm->scanEdit()->setFocus(Qt::OtherFocusReason);
}

void Shop::showAllSales() { m_salesDetail->showAllRecords(SalesDetailWindow::Load::WhileShownOrOpen); }

// Chooses the title and the layout for the kind of list and hands the grid to the preview.
// `customer` is more than its name says: for the day report, stocktake, suppliers, members and
// analysis it is the complete line under the title.
void Shop::printList(ListGrid* grid, PrintedList kind, const QString& customer) {
    // Seventy spaces follow the operator's line on the stock and summary reports; the other kinds
    // add a single space.
    const QString wide = QString(70, QLatin1Char(' '));
    PrintLayout layout;
    QString placeholder = QStringLiteral("%[Today1]");
    // There is no default branch, so a new kind needs its own case here; without one it would be
    // printed with an empty layout.
    switch (kind) {
    case PrintedList::Stock:
        layout = {QStringLiteral("商 品 进 货 统 计 报 表"), 2, QString(), placeholder + wide};
        break;
    case PrintedList::Summary:
        layout = {QStringLiteral("商 品 进 销 存 统 计 报 表"), 2, QString(), placeholder + wide};
        break;
    case PrintedList::Sales:
        // The layout and the replacement list at the end have to name the same placeholder, so it
        // is changed in the variable before the layout is built from it.
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("销 售 统 计 报 表"), 1, QString(), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::SalesTicket:
        placeholder = QStringLiteral("%[Today]");
        // The third field is the line under the title. Kinds that leave it empty, like the plain
        // sales report, have no place for the subtitle, and their replacement for %[ddd] finds
        // nothing in it.
        layout = {QStringLiteral("销 售 单"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::Statement:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("客 户 对 账 单"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::DayReport:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("日 结 报 表"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::Stocktake:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("盘 点 差 异 表"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::Suppliers:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("供 应 商 往 来"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::Members:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("会 员 名 单"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::Analysis:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("销 售 分 析"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    case PrintedList::SupplierStatement:
        placeholder = QStringLiteral("%[Today]");
        layout = {QStringLiteral("供 应 商 对 账 单"), 1, QStringLiteral(" %[ddd]"), placeholder + QLatin1Char(' ')};
        break;
    }
    // The line under the title: the customer of a ticket or a statement, the period of a report.
    const QString subtitle = kind == PrintedList::SupplierStatement ? QStringLiteral("供应商：") + customer
                             : kind == PrintedList::DayReport || kind == PrintedList::Stocktake ||
                                     kind == PrintedList::Suppliers || kind == PrintedList::Members ||
                                     kind == PrintedList::Analysis
                                 ? customer
                                 : QStringLiteral("客户名称：") + customer;
    // For a sales ticket with the customer "A", %[ddd] becomes "客户名称：A"; a supplier's statement
    // has "供应商：" in front, and a report shows the passed text alone. The other placeholder becomes
    // the line of the logged-in user.
    PreviewListPrint(layout, grid, {{QStringLiteral("%[ddd]"), subtitle}, {placeholder, operatorLine(m_currentUser)}},
                     grid->window());
}

// Asks for a file and writes the grid to it, with the current user passed along. The dialogs
// belong to the window that holds the grid, so a list can be exported from any window.
void Shop::exportList(ListGrid* grid, const QString& sheetTitle) {
    QWidget* parent = grid->window();
    // The same text is offered in the dialog and compared with the chosen filter afterwards, so it
    // is kept in one place. "stock" becomes "stock.xlsx" under this filter and "stock.xls" under
    // the other. "stock.v2" already counts as having an extension and stays unchanged.
    const QString workbookFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
    QString chosenFilter;
    QString path =
        dialogs().saveFile(parent, QStringLiteral("导出Excel"), QString(),
                           QStringLiteral("Microsoft Excel xls文件 (*.xls);;") + workbookFilter, &chosenFilter);
    if (path.isEmpty())
        return;
    // The first filter is the default; a name typed without an extension takes the chosen filter's.
    if (QFileInfo(path).suffix().isEmpty())
        path += chosenFilter == workbookFilter ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    ExportListToExcel(grid, sheetTitle, m_currentUser, path, parent);
}

void Shop::setStockChangeEnabled(bool enabled) { m_stockInPanel->changeButton()->setEnabled(enabled); }

// Runs once the form is on the screen: puts the stored looks and dates in place, connects the
// signals of the data module, starts loading the lists and last asks for the login.
void Shop::firstShow() {
    MainForm* form = m_mainForm.get();
    m_stockList->applyColumnMemory();
    runGuarded(form, [this] { m_data->openAppendTables(); });
    installHints(form->hintPanel());
    // Without a stored skin the built-in one chosen in start() stays.
    if (const std::optional<int> skin = m_settings->skin())
        AppStyle::loadSkin(*skin);
    // Dates are written "yyyy-mm-dd" everywhere (store/Texts), so no global format needs setting here.
    const QDate today = currentClock().today();
    // One date is read and used for the list, the sale panel and the form, so they agree even when
    // the program is started around midnight.
    m_stockList->firstShow(today);
    m_salePanel->dateBox()->setDate(today);
    form->showToday(today);
    // The window and the login show first; the lists of a large shop load in steps meanwhile, and the
    // sales window takes its list once it is there.
    connect(m_data.get(), &DataModule::listsLoaded, this,
            [this] { runGuarded(m_mainForm.get(), [this] { m_salesDetail->showAllRecords(); }); });
    // While the server is away the status bar says so; once back it says what became of a write the
    // break left uncertain, for a while.
    connect(m_data.get(), &DataModule::serverAway, form, &MainForm::showServerState);
    // The notice is captured by value, because the timer needs it a minute after the signal has
    // passed.
    connect(m_data.get(), &DataModule::serverBack, form, [form](const QString& notice) {
        form->showServerState(notice);
        if (!notice.isEmpty())
            QTimer::singleShot(60000, form, [form, notice] {
                // The message is cleared only if it is still the one shown; a newer state, such as
                // the server being away again, is left standing.
                if (form->serverPanel()->text() == notice)
                    form->showServerState({});
            });
    });
    // Comes after the connections above, so that no signal of the loading is missed.
    m_data->preloadLists();
    // Queued, so that the showing of the main form is finished before the login window comes up
    // over it.
    QMetaObject::invokeMethod(
        this, [this] { askForLogin(); }, Qt::QueuedConnection);
}

void Shop::askForLogin() {
    // Until a login succeeds, every activation of the main window asks for one; never again after.
    if (m_mainForm->loginLogId() != 0 || m_login->isVisible() || m_login->succeeded())
        return;
    m_login->showLogin();
}

// The folder is looked for in this order: the one chosen in the settings, the one under the shop
// folder, the one beside the data file, and for a shop on a server the one under the default
// folder. A setting made of blanks counts as not chosen.
QString Shop::backupFolder() const {
    const std::optional<QString> chosen = m_settings->raw(QStringLiteral("BackupFolder"));
    if (chosen && !chosen->trimmed().isEmpty())
        return chosen->trimmed();
    if (!m_shopFolder.isEmpty())
        return ShopFiles::backupFolder(m_shopFolder);
    return ShopFiles::backupFolder(m_location && !m_location->server ? QFileInfo(m_location->file).absolutePath()
                                                                     : ShopFiles::defaultFolder());
}

// The stored text "7" gives 7. A missing entry, "abc", "0" or "-3" gives 30, so a wrong setting
// can never ask for no copies at all.
int Shop::backupsKept() const {
    bool number = false;
    const int kept = m_settings->raw(QStringLiteral("BackupsKept")).value_or(QString()).toInt(&number);
    return number && kept > 0 ? kept : 30;
}

// Backups are on unless the setting is exactly "no"; a missing entry leaves them on. Called after
// each login, while startIfDue() is given today's date to decide whether a copy is needed.
void Shop::startAutoBackup() {
    if (!m_autoBackupsAllowed || m_settings->raw(QStringLiteral("AutoBackup")) == QStringLiteral("no"))
        return;
    if (m_data->isPreloading()) {
        // The lists a login waits for load first; the backup follows them.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(m_data.get(), &DataModule::listsLoaded, this, [this, once] {
            // The connection serves once. Its handle lives in a shared pointer because the lambda
            // has to hold it before connect() has returned it. Without the disconnect, every later
            // loading of the lists would start this again.
            disconnect(*once);
            startAutoBackup();
        });
        return;
    }
    if (m_data->database().isOpen())
        m_autoBackup->startIfDue(m_data->database(), backupFolder(), backupsKept(), currentClock().today());
}

// Asks first and then takes one of two ways: a shop on a server gets a new password for its user,
// a shop in a file a new key for the file. Needs m_location, which start() has set.
void Shop::changeDatabaseKey() {
    const bool server = m_location->server.has_value();
    if (!dialogs().confirm(m_mainForm.get(), QStringLiteral("更换数据库密钥"),
                           server ? QStringLiteral("为这台电脑登录数据库服务器的用户 %1 换一个新的随机密码吗？"
                                                   "用同一个用户的其他电脑要重新导入新的加入文件。")
                                        .arg(m_location->server->user)
                                  : QStringLiteral("给店铺数据库文件换一个新的随机密钥吗？先做一个完整的备份；"
                                                   "其他开着这个店铺的程序必须先关闭。"),
                           Dialogs::Buttons::YesNo))
        return;
    if (server)
        changeServerPassword();
    else
        changeFileKey();
}

// Does nothing when the shop is on a server already. The options are copied into the function that
// makes the window, so they do not depend on the caller's object.
void Shop::moveToServer(const MoveToServerOptions& options) {
    if (m_location->server)
        return;
    auto* window = OpenOrActivateWindow<MoveToServerWindow>(
        m_mainForm.get(), std::function<MoveToServerWindow*()>([this, options] {
            auto* w = new MoveToServerWindow(m_location->file, options);
            // The window works on the file itself, so the program lets go of it first: the running
            // backup ends, then the connection is closed.
            connect(w, &MoveToServerWindow::aboutToMove, this, [this] {
                m_autoBackup->wait(); // its copy reads the file
                m_data->closeConnection();
            });
            connect(w, &MoveToServerWindow::finished, this, [this, w](bool moved) {
                // Nothing was moved, so the shop goes on in its file and the connection closed in
                // aboutToMove is opened again.
                if (!moved) {
                    reopenShop();
                    return;
                }
                dialogs().information(
                    w, m_restartAllowed ? QStringLiteral("店铺已迁入服务器。程序现在重新启动，请登录服务器上的店铺。")
                                        : QStringLiteral("店铺已迁入服务器。请重新启动程序，登录服务器上的店铺。"));
                // The logout cannot be written to the file any more; the program ends and, when allowed, starts
                // again on the server's shop its folder now names.
                m_mainForm->setLoginLogId(0);
                // The first argument is the program itself and is left out, so the new process
                // gets just the options this one was started with.
                if (m_restartAllowed)
                    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                            QCoreApplication::arguments().mid(1));
                w->close();
                // The login id is 0 by now, so the closing handler writes no logout.
                m_mainForm->close();
            });
            return w;
        }));
    Q_UNUSED(window)
}

void Shop::checkMemberLedgers() {
    // Once a run, after the first login (not on the way to the login window): a member whose balance or points
    // differ from her ledger is not used until the cause is found, and the status bar names her.
    if (m_ledgersChecked)
        return;
    // Set before the check runs, so a failing check is not repeated at another login in this run.
    m_ledgersChecked = true;
    try {
        // Each entry pairs a member with the name to show. With three members out of balance the
        // notice gives the number 3 and the name of the first.
        const auto outOfBalance = MemberAccounts::outOfBalance(m_data->database());
        if (!outOfBalance.empty())
            m_mainForm->showNotice(QStringLiteral("有 %1 个会员的储值余额或积分与流水不符，暂停使用：%2")
                                       .arg(outOfBalance.size())
                                       .arg(outOfBalance.front().second));
    } catch (const DbError&) {
        // The check is said again at the next start; each member is checked whenever she is used.
    }
}

// The way back after closeConnection(): connect, open the tables that take new records, then read
// the stock and sales lists again, since the datasets were closed with the connection. A new
// secret has to be set before this is called.
void Shop::reopenShop() {
    m_data->reopenConnection();
    m_data->openAppendTables();
    showAllStock();
    m_salesDetail->showAllRecords();
}

// Gives the data file a new random key and keeps a copy under the old one. The shop is opened
// again whether or not this worked, and the outcome is told after that.
void Shop::changeFileKey() {
    const QString folder = backupFolder();
    // The folder receives the backup together with its old key, so it is made private before
    // anything is written to it.
    ShopFiles::makePrivateFolder(folder);
    // The time down to the second is part of the name, and freeName() settles the case that a file
    // of that name exists.
    const QString backup = FileBackup::freeName(
        QDir(folder).filePath(QStringLiteral("data-before-rekey-%1.mdb")
                                  .arg(currentClock().now().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
    const QString newKey = ShopKey::make();
    m_autoBackup->wait(); // its copy reads the file with the old key
    // The file is rewritten under the new key, which cannot be done while this program holds it
    // open.
    m_data->closeConnection();
    QString failure;
    try {
        // This comes first because it can fail: the three places that remember the key (the
        // location, the connection and the import window) are changed after it has succeeded. If
        // it throws, they still hold the old key, and reopenShop() connects with that.
        ShopCopy::rekeyFile(m_location->file, m_location->key, newKey, backup);
        m_location->key = newKey;
        m_data->database().changeSecret(newKey);
        m_import->setKey(newKey);
    } catch (const AppError& e) {
        // Kept for later instead of being shown here, so the shop is open again before a message
        // waits for the user.
        failure = e.text();
    }
    reopenShop();
    if (!failure.isEmpty()) {
        dialogs().warning(m_mainForm.get(), QStringLiteral("数据库密钥没有更换：%1").arg(failure));
        return;
    }
    dialogs().information(
        m_mainForm.get(),
        QStringLiteral("数据库密钥已更换，新的密钥在 %1。更换前的备份：%2（旧密钥在它旁边的 .key 文件里）。")
            .arg(QDir::toNativeSeparators(ShopFiles::keyFile(m_location->file)), QDir::toNativeSeparators(backup)));
}

// Gives this PC's database user a new random password in three steps: keep it in the shop folder,
// change it on the server, then connect again with it. An error on the server puts the old
// password back and is passed on to the caller.
void Shop::changeServerPassword() {
    // The connection is kept in the shop folder when this PC joined at its first start; one written in
    // the installation settings is the installer's to change.
    const QString folder = m_shopFolder.isEmpty() ? ShopFiles::defaultFolder() : m_shopFolder;
    // No kept connection file means that the connection comes from the installation settings, and
    // there is nothing here to rewrite.
    if (!QFile::exists(ShopFiles::serverFile(folder))) {
        dialogs().information(
            m_mainForm.get(),
            QStringLiteral("这台电脑连接服务器的设置写在安装设置（pellora.ini）里，不能在这里更换密码。"
                           "请在服务器上更换用户 %1 的密码，再修改安装设置 DatabasePassword。")
                .arg(m_location->server->user));
        return;
    }
    JoinFile join{*m_location->server, {}};
    // The certificate is read into the join data as content, next to the path the connection uses.
    // If the file cannot be opened, the content stays empty.
    if (!join.server.certificateFile.isEmpty()) {
        QFile authority(join.server.certificateFile);
        if (authority.open(QIODevice::ReadOnly))
            join.authority = authority.readAll();
    }
    const QString password = MakeRandomPassword();
    // Saved before the field is overwritten; it is needed both for the interim file and for going
    // back.
    const QString previous = join.server.password;
    // The new password is kept first, with the old one beside it until the server has changed over: a stop
    // at any moment leaves this PC a password the server takes (settled at the next start).
    join.server.password = password;
    join.keepIn(folder, previous);
    try {
        m_data->database().changeOwnPassword(password);
    } catch (...) {
        // The server has kept the old password, so the file is written again with that one alone,
        // and the error goes on to the guarded menu action.
        join.server.password = previous;
        join.keepIn(folder);
        throw;
    }
    // Written without the previous password, which ends the interim state. The connection it
    // returns, with the new password, becomes the current one.
    m_location->server = join.keepIn(folder);
    // The open connection was made with the old password. It is closed, the new secret is set and
    // then reopenShop() connects, in this order.
    m_data->closeConnection();
    m_data->database().changeSecret(password);
    reopenShop();
    // The password is already changed at this point. Cancelling the dialog skips the join file,
    // and the closing message then says that the other computers have to be connected again.
    const QString path = dialogs().saveFile(m_mainForm.get(), QStringLiteral("保存新的加入文件"),
                                            QDir::home().filePath(QStringLiteral("pellora-join.ini")),
                                            QStringLiteral("加入文件 (*.ini)"));
    if (!path.isEmpty())
        join.write(path);
    dialogs().information(m_mainForm.get(),
                          path.isEmpty() ? QStringLiteral("密码已更换。用同一个用户的其他电脑要重新连接店铺服务器。")
                                         : QStringLiteral("密码已更换。请在其他电脑上导入新的加入文件 %1，然后删除它。")
                                               .arg(QDir::toNativeSeparators(path)));
}

// Without a stored answer the mode of the stock list is left as it is; yes shows records with no
// stock and no hides them.
void Shop::applyStoredZeroStockMode() {
    if (const std::optional<bool> shown = m_settings->yesNo(QStringLiteral("n0")))
        m_stockList->setZeroStockMode(*shown ? ZeroStock::Shown : ZeroStock::Hidden);
}

// Passes the limits on to each part that has something to hide. It works in one direction, as
// nothing in this code takes the limits off again.
void Shop::applyLimitedRights() {
    m_mainForm->restrictForLimitedUser();
    m_stockList->restrictForLimitedUser();
    m_salesDetail->restrictForLimitedUser();
    m_summary->restrictToQuantities();
}

// Writes the desktop entry anew with the current path of the program, so it stays right after the
// program has been moved. A null m_desktopFolder stands for the user's real desktop; one that is
// set replaces it.
void Shop::refreshDesktopShortcut() {
    const QString folder =
        m_desktopFolder.isNull() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : m_desktopFolder;
    // The program's picture: the theme icon the package installs, or else one kept with the user's data (made
    // again when it is missing or unreadable); an entry never names a picture that is not there.
    QString icon = QStringLiteral("pellora");
    // An empty result means that the icon theme has no such picture, as when the program runs
    // without being installed, and a picture file is needed instead.
    if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("icons/hicolor/scalable/apps/pellora.svg"))
            .isEmpty()) {
        const QString iconFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        icon = QDir(iconFolder).filePath(QStringLiteral("pellora.png"));
        // An image that loads as null is missing or damaged. The folder is created first, because
        // saving a picture does not create it.
        if (QImage(icon).isNull() && QDir().mkpath(iconFolder))
            toolIcon(QStringLiteral("进"), Palette::toolNewStock).pixmap(64, 64).save(icon, "PNG");
        // Loads the file again instead of relying on the save, so a full disk or a read-only
        // folder ends in an entry without a picture.
        if (QImage(icon).isNull())
            icon.clear();
    }
    DesktopShortcut::refresh(folder, QCoreApplication::applicationFilePath(), icon);
}

// Connects login, logout, users, key, export, print, backup, import and help. Runs after
// connectSales(), since it takes the menu items of m_summary, and after m_location is set.
void Shop::connectUsersAndHelp() {
    MainForm& form = *m_mainForm;
    m_login = new LoginWindow(*m_data, *this, form);
    // The form is activated for the first time while it is still being shown; m_shown holds the
    // login back until firstShow() has been started.
    connect(&form, &MainForm::activated, this, [this] {
        if (m_shown)
            askForLogin();
    });
    // The name is stored first, because the right to take stock is looked up with it, and printed
    // and exported lists carry it. The backup, the ledger check and the focus follow.
    connect(m_login, &LoginWindow::loggedIn, this, [this](const QString& name) {
        m_currentUser = name;
        m_stockInPanel->setUser(name);
        runGuarded(m_mainForm.get(), [this] {
            m_mainForm->setStocktakeAllowed(StocktakeActions::mayTakeStock(m_data->database(), m_currentUser));
        });
        startAutoBackup();
        checkMemberLedgers();
        // The first thing a cashier does after a login is scan.
        QMetaObject::invokeMethod(
            this, [this] { focusScanBox(); }, Qt::QueuedConnection);
    });
    // Queued, so that the login window finishes its own handling before the main form closes and
    // takes it along.
    connect(m_login, &LoginWindow::abandoned, &form, &QWidget::close, Qt::QueuedConnection);
    connect(&form, &MainForm::closing, this, [this] {
        // An id of 0 means that nobody logged in, or that the shop has moved to a server, and
        // there is no logout to write.
        if (m_mainForm->loginLogId() != 0)
            runGuarded(nullptr, [this] {
                // The backup window keeps the file closed while it is open: the logout is written all the same.
                if (!m_data->database().isOpen())
                    m_data->reopenConnection();
                // The id names the record of this login, which gets the time of leaving.
                UserActions::logLogout(*m_data, m_mainForm->loginLogId(), currentClock().now());
            });
    });

    const MainForm::Items& items = form.items();
    connect(items.changePassword, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<ChangePasswordWindow>(m_mainForm.get(), std::function<ChangePasswordWindow*()>([this] {
                                                       return new ChangePasswordWindow(*m_data);
                                                   }));
    });
    connect(items.users, &QAction::triggered, this, [this] {
        OpenOrActivateWindow<UserManagementWindow>(m_mainForm.get(), std::function<UserManagementWindow*()>([this] {
                                                       return new UserManagementWindow(*m_data,
                                                                                       m_install.defaultPassword());
                                                   }));
    });
    connect(items.changeKey, &QAction::triggered, this, guarded(&form, [this] { changeDatabaseKey(); }));
    // A shop on the server is there already.
    items.moveToServer->setVisible(!m_location->server);
    // Disabled as well as hidden, so a shortcut of the item cannot start the move either.
    items.moveToServer->setEnabled(!m_location->server);
    connect(items.moveToServer, &QAction::triggered, this,
            guarded(&form, [this] { moveToServer(MoveToServerOptions::installed()); }));
    connect(items.exportExcel, &QAction::triggered, this,
            guarded(&form, [this] { exportList(m_mainForm->grid(), QStringLiteral("商品进货统计报表")); }));
    connect(items.print, &QAction::triggered, this,
            guarded(&form, [this] { printList(m_mainForm->grid(), PrintedList::Stock); }));
    // The summary window owns its print and export items, but the work is done here, where the
    // current user is known. Messages belong to that window.
    QAction* summaryPrint = m_summary->printItem();
    connect(summaryPrint, &QAction::triggered, this,
            guarded(m_summary, [this] { printList(m_summary->grid(), PrintedList::Summary); }));
    QAction* summaryExport = m_summary->exportItem();
    connect(summaryExport, &QAction::triggered, this,
            guarded(m_summary, [this] { exportList(m_summary->grid(), QStringLiteral("商品进销存统计报表")); }));
    connect(form.buttons().backup, &QToolButton::clicked, this, [this] {
        OpenOrActivateWindow<BackupWindow>(m_mainForm.get(), std::function<BackupWindow*()>([this] {
                                               return new BackupWindow(*m_data, *m_settings, *this);
                                           }));
    });
    // The import window is given the key at this point, which is why changeFileKey() has to hand
    // it the new one with setKey().
    m_import = new ImportWindow(m_data->database(), m_location->key, m_install.supportContactText(), &form);
    connect(items.importExcel, &QAction::triggered, m_import, [this] {
        m_import->show();
        m_import->raise();
        m_import->activateWindow();
    });
    m_help = new HelpWindow(&form);
    m_about = new AboutBox(m_install, &form);
    // Modal together with show() blocks input to the other windows while the box is open, yet
    // returns at once, so timers and loading go on.
    m_about->setModal(true);
    connect(items.help, &QAction::triggered, m_help, [this] {
        m_help->show();
        m_help->raise();
        m_help->activateWindow();
    });
    connect(items.about, &QAction::triggered, m_about, [this] { m_about->show(); });
}
