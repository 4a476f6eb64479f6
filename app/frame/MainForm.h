#pragma once

#include <QMainWindow>

class InstallSettings;
class ListGrid;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class GridArea;

// The main window frame: the stock list grid on top, the panel below it with the tool bar, the four
// menus and the status bar. The lists and panels that live on it are attached by their own classes.
class MainForm : public QMainWindow {
    Q_OBJECT
public:
    // The menu items, by what they do (their object names are the design's N… names).
    struct Items {
        // "设 置" (PopupMenu1)
        QAction* changePassword;  // N15
        QAction* users;           // N13
        QAction* counterSettings; // CounterSettingsAction: receipt and label printing
        QAction* sizeGroups;      // SizeGroupAction: the size groups of the styles
        QAction* paymentMethods;  // PaymentMethodsAction: the shop's payment methods
        QAction* memberTiers;     // MemberTierAction: the members' tiers
        QAction* topUpRules;      // TopUpRulesAction: the bonuses of top-ups
        QAction* changeKey;       // ChangeKeyAction: the shop file's key, or the server user's password
        QAction* moveToServer;    // MoveToServerAction: this PC's shop file into a shop on the server
        QAction* skins[5];        // N19 N26 N32 N42 N52
        // context menu of the window and its grid (PopupMenu3)
        QAction* newStock;          // N20
        QAction* summary;           // N11
        QAction* salesDetail;       // N27
        QAction* counter;           // CounterAction: the counter window
        QAction* customers;         // CustomerAccountsAction: customer accounts
        QAction* suppliers;         // SupplierAccountsAction: suppliers' accounts
        QAction* members;           // MemberAction: members, their stored value and points
        QAction* dayReport;         // DayReportAction: the day's books
        QAction* styleStock;        // StyleStockAction: stock by style, colour and size
        QAction* stocktake;         // StocktakeAction: count sheets (also in the stock-in menu)
        QAction* analysis;          // AnalysisAction: what sells and what sleeps
        QAction* changeStock;       // N2
        QAction* deleteStock;       // N3
        QAction* stockHistory;      // StockHistoryAction: the current record's purchase, sales and adjustments
        QAction* allStock;          // N8
        QAction* exportExcel;       // EXCEL1
        QAction* print;             // N16
        QAction* printLabels;       // PrintLabelsAction: barcode labels of the current record
        QAction* hidePurchasePrice; // N5
        QAction* hideSalePrice;     // N31
        QAction* hideAmounts;       // N6
        QAction* hideDate;          // N9
        QAction* hideSupplier;      // N10
        QAction* hideRemark;        // N7
        // "技术支持" (PopupMenu4)
        QAction* help;    // N34
        QAction* update;  // N28
        QAction* website; // N21
        QAction* contact; // N29
        QAction* about;   // N30
        // drop-down of "新建入库" (PopupMenu5)
        QAction* newStockEntry; // N35
        QAction* importExcel;   // Excel2
        QAction* styleStockIn;  // StyleStockInAction: a style received in its colours and sizes
    };
    struct Buttons {
        QToolButton* newStock;    // ToolButton7
        QToolButton* salesDetail; // ToolButton19
        QToolButton* counter;     // CounterButton
        QToolButton* customers;   // CustomerButton
        QToolButton* suppliers;   // SupplierButton
        QToolButton* members;     // MemberButton
        QToolButton* dayReport;   // DayReportButton
        QToolButton* styleStock;  // StyleStockButton
        QToolButton* stocktake;   // StocktakeButton
        QToolButton* analysis;    // AnalysisButton
        QToolButton* summary;     // ToolButton22
        QToolButton* backup;      // ToolButton17
        QToolButton* settings;    // ToolButton18
        QToolButton* support;     // ToolButton1
    };

    MainForm(const QString& caption, const InstallSettings& install, QWidget* parent = nullptr);

    ListGrid* grid() const { return m_grid; }
    // The scan box (ScanEdit): a code typed or scanned, then Enter, goes to the counter.
    QLineEdit* scanEdit() const { return m_scanEdit; }
    QFrame* lowerPanel() const { return m_lowerPanel; }
    // Where the stock list puts its search controls, above the tool bar.
    QVBoxLayout* lowerPanelLayout() const { return m_lowerPanelLayout; }
    QToolBar* toolBar() const { return m_toolBar; }
    const Items& items() const { return m_items; }
    const Buttons& buttons() const { return m_buttons; }
    QMenu* settingsMenu() const { return m_settingsMenu; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QMenu* supportMenu() const { return m_supportMenu; }
    QMenu* newStockMenu() const { return m_newStockMenu; }
    // Status bar panels: the hint of the control under the mouse, the operator, today, the web address.
    QLabel* hintPanel() const { return m_status[0]; }
    QLabel* operatorPanel() const { return m_status[1]; }
    QLabel* todayPanel() const { return m_status[2]; }
    QLabel* webPanel() const { return m_status[3]; }
    // The state of the connection to the shop's server, shown only while there is something to say.
    QLabel* serverPanel() const { return m_serverPanel; }
    // Shows `text` in it; an empty text hides it.
    void showServerState(const QString& text);
    // Something the user should know that needs no answer (a backup that failed, an upgrade): shown in
    // the status bar until replaced; an empty text hides it.
    QLabel* noticePanel() const { return m_noticePanel; }
    void showNotice(const QString& text);

    // The operator panel: "操作员：" until somebody logs in.
    void setOperator(const QString& name);
    // Fixes the date shown in the status bar.
    void showToday(const QDate& today);
    // The login-log record of this run's login; 0 until a login succeeds.
    qint64 loginLogId() const { return m_loginLogId; }
    void setLoginLogId(qint64 id) { m_loginLogId = id; }
    // Hides items for a user other than the super administrator, for the rest of the run: the stock
    // entry, change, delete and import commands and the toggles of purchase prices and amounts.
    void restrictForLimitedUser();
    // Stocktaking offered or not to the user logged in (the super administrator, or a user it allowed).
    void setStocktakeAllowed(bool allowed);

signals:
    // Emitted once, the first time the window is shown, before it is painted.
    void firstShown();
    // The window became the active window.
    void activated();
    // The window is closing: the program ends.
    void closing();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows `text` in one of the two message panels (empty: hides it); the web address shows while both are hidden.
    void showMessage(QLabel* panel, const QString& text);
    void buildMenus(const InstallSettings& install);
    void buildToolBar();
    void buildStatusBar(const InstallSettings& install);
    void applyResizeRule();

    GridArea* m_area;
    ListGrid* m_grid;
    QLineEdit* m_scanEdit;
    QFrame* m_lowerPanel;
    QVBoxLayout* m_lowerPanelLayout;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_contextMenu = nullptr;
    QMenu* m_supportMenu = nullptr;
    QMenu* m_newStockMenu = nullptr;
    Items m_items{};
    Buttons m_buttons{};
    QLabel* m_status[4] = {};
    QLabel* m_serverPanel = nullptr;
    QLabel* m_noticePanel = nullptr;
    bool m_shown = false;
    qint64 m_loginLogId = 0;
};
