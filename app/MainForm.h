#pragma once

#include <QMainWindow>

class ListGrid;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class InstallSettings;

// The main window frame: the stock list grid on top, the panel below it with the tool bar, the four
// menus and the status bar. The lists and panels that live on it are attached by their own classes.
class MainForm : public QMainWindow {
    Q_OBJECT
public:
    MainForm(const QString& caption, const InstallSettings& install, QWidget* parent = nullptr);

    ListGrid* grid() const { return m_grid; }
    QFrame* lowerPanel() const { return m_panel2; }
    // Where the stock list puts its search controls, above the tool bar.
    QVBoxLayout* lowerPanelLayout() const { return m_panel2Layout; }
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* menu(const QString& objectName) const;
    QAction* item(const QString& objectName) const;
    QToolButton* toolButton(const QString& objectName) const;
    QLabel* statusPanel(int index) const { return m_status[index]; }

    // The operator panel: "操作员：" until somebody logs in.
    void setOperator(const QString& name);
    // Fixes the date shown in the status bar.
    void showToday(const QDate& today);

signals:
    // Emitted once, the first time the window is shown, before it is painted.
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus(const InstallSettings& install);
    void buildToolBar();
    void buildStatusBar(const InstallSettings& install);
    void applyResizeRule();

    ListGrid* m_grid;
    QFrame* m_panel2;
    QVBoxLayout* m_panel2Layout;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_status[4] = {};
    bool m_shown = false;
};
