#pragma once

#include <QWidget>

class DataModule;
class QLineEdit;
class QListWidget;
class QPushButton;

// "付款方式" (super administrator): the ways the shop is paid, as the counter offers them. 现金 stays.
class PaymentMethodsWindow : public QWidget {
    Q_OBJECT
public:
    PaymentMethodsWindow(DataModule& data, QWidget* parent);

private:
    void showMethods();

    DataModule& m_data;
    QListWidget* m_list;
    QLineEdit* m_name;
    QPushButton* m_add;
    QPushButton* m_remove;
};
