#pragma once

#include <QWidget>

class DataModule;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "更改密码": a user sets a new password after giving the old one.
class ChangePasswordWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordWindow(DataModule& data, QWidget* parent = nullptr);
    void change(); // "更改密码"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    DataModule& m_data;
    QComboBox* m_user;
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
    QPushButton* m_change;
    QPushButton* m_quit;
    QCheckBox* m_closeAfter;
};
