#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class Settings;

// "收银设置": how this PC prints receipts and labels (CounterSettings), for the super administrator.
class CounterSettingsWindow : public QWidget {
    Q_OBJECT
public:
    CounterSettingsWindow(Settings& settings, QWidget* parent);
    // "保存": stores the settings and closes.
    void save();

private:
    Settings& m_settings;
    QComboBox* m_receiptPrinter;
    QComboBox* m_paperWidth;
    QLineEdit* m_shopName;
    QLineEdit* m_address;
    QLineEdit* m_phone;
    QLineEdit* m_closingLine;
    QCheckBox* m_cashDrawer;
    QComboBox* m_labelPrinter;
    QSpinBox* m_labelWidth;
    QSpinBox* m_labelHeight;
    QLineEdit* m_codePrefix;
};
