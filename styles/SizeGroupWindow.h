#pragma once

#include "styles/StyleActions.h"

#include <QWidget>

class DataModule;
class QLineEdit;
class QListWidget;

// "尺码组": the shop's size groups and their sizes in order. A group is added or renamed; a size is
// added, removed or moved, each change saved at once (a size a style uses is not removed).
class SizeGroupWindow : public QWidget {
    Q_OBJECT
public:
    SizeGroupWindow(DataModule& data, QWidget* parent);

    void addGroup();
    void renameGroup();
    void addSize();
    void removeSize();
    void moveSize(int by);

private:
    void fill();
    void showSizes();
    const SizeGroupRecord* currentGroup() const;
    // Saves the current group's sizes as `sizes`, and shows them again.
    void saveSizes(const QStringList& sizes, int current);

    DataModule& m_data;
    std::vector<SizeGroupRecord> m_groups;
    QListWidget* m_groupList;
    QListWidget* m_sizeList;
    QLineEdit* m_groupName;
    QLineEdit* m_size;
};
