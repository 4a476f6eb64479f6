#pragma once

#include <QWidget>

class DataModule;
class QSpinBox;
class QTableWidget;

// "会员等级" (super administrator): the tiers in order, each with its discount, points per yuan and the amount
// spent or topped up that moves a member up; tiers are added and changed, never removed.
class MemberTierWindow : public QWidget {
    Q_OBJECT
public:
    MemberTierWindow(DataModule& data, QWidget* parent);
    void showTiers();
    // "保存": writes the table; a refusal is said and the table stays as typed.
    bool save();

private:
    DataModule& m_data;
    QTableWidget* m_grid;
    QSpinBox* m_redeemRate; // RedeemRateBox: points that make one yuan (0: none)
};

// "充值赠送" (super administrator): the top-up rules, such as 500 → +50; the largest one a top-up reaches applies.
class TopUpRulesWindow : public QWidget {
    Q_OBJECT
public:
    TopUpRulesWindow(DataModule& data, QWidget* parent);
    void showRules();
    bool save();

private:
    DataModule& m_data;
    QTableWidget* m_grid;
};
