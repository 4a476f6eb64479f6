#pragma once

#include <QDialog>

class Database;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "新建盘点": the sheet's name and its scope (every item, a category, a supplier, a season or chosen styles);
// "开始盘点" opens the sheet for the user, or says why it cannot be opened and stays.
class NewStocktakeDialog : public QDialog {
    Q_OBJECT
public:
    NewStocktakeDialog(Database& db, const QString& user, QWidget* parent);
    // The sheet opened (0 until one was).
    qint64 sheet() const { return m_sheet; }

private:
    void showScopeChoices();
    void create();

    Database& m_db;
    QString m_user;
    qint64 m_sheet = 0;
    QLineEdit* m_name;
    QComboBox* m_scope;
    QComboBox* m_value;
    QListWidget* m_styles;
    QPushButton* m_create;
};
