#pragma once

#include "store/MemberAccounts.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <map>
#include <vector>

class DataModule;
class DateBox;
class Dataset;
class ListGrid;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class ShopOperations;

// "会员资料": a new member or a change of one. Stays open while what was typed is refused.
class MemberDialog : public QDialog {
    Q_OBJECT
public:
    // `member` 0: a new member.
    MemberDialog(DataModule& data, qint64 member, QWidget* parent);
    // "确定": writes the member; a refusal is said and the dialog stays open. True when written.
    bool confirm();
    qint64 member() const { return m_member; }

private:
    DataModule& m_data;
    qint64 m_member;
    QLineEdit* m_card;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QComboBox* m_tier;
    QLineEdit* m_birthday;
    QLineEdit* m_remark;
};

// "会员充值": stored value for one member, with the bonus of the shop's rules. Stays open on a refusal.
class TopUpDialog : public QDialog {
    Q_OBJECT
public:
    TopUpDialog(DataModule& data, ShopOperations& shop, const MemberAccounts::MemberRecord& member, QWidget* parent);
    bool confirm();

private:
    DataModule& m_data;
    ShopOperations& m_shop;
    qint64 m_member;
    QLineEdit* m_amount;
    QComboBox* m_method;
};

// "会员": every member with card, name, phone, tier, stored value and points; the quick search by card, phone,
// name and its pinyin initials; new members, changes, deactivation (a member is never deleted), top-ups. Follows
// every till's writes.
class MemberWindow : public QWidget {
    Q_OBJECT
public:
    MemberWindow(DataModule& data, ShopOperations& shop, QWidget* parent);

    void refresh();
    void newMember();
    void changeMember();
    void deactivateMember();
    void topUp();
    // "导入Excel" (the super administrator): members from a workbook the user chooses, all or none.
    void importMembers();
    ListGrid* grid() const { return m_grid; }
    int rowCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows the members the search finds, `current` staying current when shown.
    void showMembers(qint64 current);
    qint64 currentMember() const;

    DataModule& m_data;
    ShopOperations& m_shop;
    // What the lists and the search need of each member read, by the list's stored row.
    struct Kept {
        qint64 id = 0;
        QDate birthday, joined;
        bool active = true;
    };
    std::vector<Kept> m_members;
    std::vector<QString> m_searched; // card, phone, name and initials of each, lower case
    Dataset* m_rows;                 // the members, read straight from the shop
    ListGrid* m_grid;
    QLineEdit* m_search;
    QComboBox* m_list;                  // MemberListBox: all members, birthdays this month, not seen for N days
    QSpinBox* m_days;                   // MemberDaysBox
    std::map<qint64, QDate> m_lastSeen; // read when the list of members not seen is chosen
    QTimer* m_refresh;
    QPushButton* m_import;
};
