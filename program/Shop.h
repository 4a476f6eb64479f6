#pragma once

#include "app/core/InstallSettings.h"
#include "app/ui/ShopOperations.h"
#include "store/copies/ShopLocation.h"
#include "store/live/DataModule.h"

#include <optional>

#include <QObject>

#include <memory>

class MainForm;
class Settings;
class AboutBox;
class AutoBackup;
class HelpWindow;
class ImportWindow;
class UpdateCheck;
class LoginWindow;
class CounterWindow;
class CustomerWindow;
class DayReportWindow;
class SalePanel;
class SalesDetailWindow;
class StockInPanel;
class StockList;
class SummaryWindow;

// The running program: creates the windows and the data module in their order, owns them for the
// whole run, and lets one window run another's operations.
class StyleStockInWindow;
class StyleStockWindow;
class StocktakeWindow;

struct MoveToServerOptions;

class SupplierWindow;
class AnalysisWindow;
class MemberWindow;

class Shop : public QObject, public ShopOperations {
    Q_OBJECT
public:
    // A shop file opened with the installation's database password, or the installation's server.
    Shop(InstallSettings install, std::unique_ptr<Settings> settings, QString dataFile = QStringLiteral("data.mdb"));
    // The shop as found at start-up (ShopPlace::find) or made by the first start.
    Shop(InstallSettings install, std::unique_ptr<Settings> settings, ShopLocation location);
    ~Shop() override;

    // Creates everything and shows the main window. When the database cannot be opened, the reason is
    // shown, no window appears and the answer is false: the program ends.
    bool start();

    MainForm& mainForm() const { return *m_mainForm; }
    StockList& stockList() const { return *m_stockList; }
    StockInPanel& stockInPanel() const { return *m_stockInPanel; }
    SalePanel& salePanel() const { return *m_salePanel; }
    SalesDetailWindow& salesDetail() const { return *m_salesDetail; }
    CounterWindow& counter() const { return *m_counter; }
    CustomerWindow& customers() const { return *m_customers; }
    DayReportWindow& dayReport() const { return *m_dayReport; }
    SummaryWindow& summary() const { return *m_summary; }
    StyleStockInWindow& styleStockIn() const { return *m_styleStockIn; }
    StyleStockWindow& styleStock() const { return *m_styleStock; }
    StocktakeWindow& stocktake() const { return *m_stocktake; }
    SupplierWindow& suppliers() const { return *m_suppliers; }
    MemberWindow& members() const { return *m_members; }
    AnalysisWindow& analysis() const { return *m_analysis; }
    LoginWindow& login() const { return *m_login; }
    HelpWindow& help() const { return *m_help; }
    AboutBox& about() const { return *m_about; }
    ImportWindow& importWindow() const { return *m_import; }
    UpdateCheck& updateCheck() const { return *m_update; }
    // Where the desktop shortcut goes (the user's desktop folder unless set).
    void setDesktopFolder(const QString& folder) { m_desktopFolder = folder; }
    // The shop folder found at start-up (for a file shop, the file's folder unless set).
    void setShopFolder(const QString& folder) { m_shopFolder = folder; }
    // The automatic backups, as the settings say: "AutoBackup" ("no" turns them off), "BackupFolder"
    // (the shop folder's backups unless set), "BackupsKept" (30 unless set). Tests turn them off for
    // the shops that do not test them.
    AutoBackup& autoBackup() const { return *m_autoBackup; }
    QString backupFolder() const override;
    int backupsKept() const;
    void allowAutoBackups(bool allowed) { m_autoBackupsAllowed = allowed; }
    DataModule& data() const { return *m_data; }
    Settings& settings() const { return *m_settings; }
    const InstallSettings& install() const { return m_install; }

    // ShopOperations
    void showAllStock() override;
    void applyStoredZeroStockMode() override;
    void applyLimitedRights() override;
    void refreshDesktopShortcut() override;
    void showAllSales() override;
    void exportList(ListGrid* grid, const QString& sheetTitle) override;
    void printList(ListGrid* grid, PrintedList kind, const QString& customer = {}) override;
    void setStockChangeEnabled(bool enabled) override;
    void focusScanBox() override;
    std::optional<QString> pickStyleVariant(const QString& number, QWidget* parent) override;
    QString currentUser() const override { return m_currentUser; }

private:
    void firstShow();
    void connectSales();
    void connectCounter();
    // "打印标签": the current stock record's barcode label, on the label printer or into a PDF file.
    void printStockLabels();
    // Labels of one stock record; one without a code is offered "生成编码" first.
    void printLabelsOf(qint64 key, int copies);
    // Labels of several stock records at once, each as many times as given.
    void printLabels(const std::vector<std::pair<qint64, int>>& records);
    void connectStyles();
    void connectUpdateCheck(const QString& buildDate);
    void connectSkins();
    void connectUsersAndHelp();
    void askForLogin();
    // After a login: today's automatic backup when it is due, in the background.
    void startAutoBackup();

public:
    // "更换数据库密钥" (super administrator): a new random key for the shop file, after a complete backup,
    // all or nothing; or, on a server, a new random password for this till's user, kept in the shop
    // folder's connection, and a new join file for the other PCs.
    void changeDatabaseKey();
    // "迁移到服务器" (super administrator, a shop file): the move's window; the program lets go of the file while
    // it runs and, once the shop is on the server, starts again on it (when allowed: tests keep it from that).
    void moveToServer(const MoveToServerOptions& options);
    void allowRestart(bool allowed) { m_restartAllowed = allowed; }
    // After the first login: the members whose balance or points differ from their ledgers, named.
    void checkMemberLedgers();

private:
    void changeFileKey();
    void changeServerPassword();
    // Opens the shop again after its file or connection changed under it.
    void reopenShop();

    InstallSettings m_install;
    std::unique_ptr<Settings> m_settings;
    QString m_dataFile;
    std::optional<ShopLocation> m_location;
    std::unique_ptr<MainForm> m_mainForm;
    std::unique_ptr<DataModule> m_data;
    StockList* m_stockList = nullptr;             // owned by the main window
    StockInPanel* m_stockInPanel = nullptr;       // owned by the main window
    SalePanel* m_salePanel = nullptr;             // owned by the main window
    CounterWindow* m_counter = nullptr;           // the same, a window of its own
    CustomerWindow* m_customers = nullptr;        // the same
    DayReportWindow* m_dayReport = nullptr;       // the same
    SalesDetailWindow* m_salesDetail = nullptr;   // owned by the main window, a window of its own
    SummaryWindow* m_summary = nullptr;           // the same
    StyleStockInWindow* m_styleStockIn = nullptr; // the same
    StyleStockWindow* m_styleStock = nullptr;     // the same
    StocktakeWindow* m_stocktake = nullptr;       // the same
    SupplierWindow* m_suppliers = nullptr;        // the same
    AnalysisWindow* m_analysis = nullptr;         // the same
    MemberWindow* m_members = nullptr;            // the same
    LoginWindow* m_login = nullptr;               // the same
    HelpWindow* m_help = nullptr;                 // the same
    AboutBox* m_about = nullptr;                  // the same
    ImportWindow* m_import = nullptr;             // the same
    UpdateCheck* m_update = nullptr;
    QString m_desktopFolder;
    QString m_shopFolder;
    AutoBackup* m_autoBackup = nullptr;
    bool m_autoBackupsAllowed = true;
    bool m_restartAllowed = true;
    bool m_ledgersChecked = false;
    bool m_shown = false;
    QString m_currentUser;
};
