#include "styles/SizeGroupWindow.h"

#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "store/live/DataModule.h"
#include "store/schema/Schema.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

SizeGroupWindow::SizeGroupWindow(DataModule& data, QWidget* parent) : QWidget(parent, Qt::Window), m_data(data) {
    setObjectName(QStringLiteral("SizeGroupWindow"));
    setWindowTitle(QStringLiteral("尺码组"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_groupList = new QListWidget(this);
    m_groupList->setObjectName(QStringLiteral("SizeGroupList"));
    m_sizeList = new QListWidget(this);
    m_sizeList->setObjectName(QStringLiteral("SizeList"));
    m_groupName = new QLineEdit(this);
    m_groupName->setObjectName(QStringLiteral("SizeGroupNameEdit"));
    m_groupName->setPlaceholderText(QStringLiteral("尺码组名称"));
    m_size = new QLineEdit(this);
    m_size->setObjectName(QStringLiteral("SizeEdit"));
    m_size->setPlaceholderText(QStringLiteral("尺码，如 XL"));
    QPushButton* addGroup = button("AddSizeGroupButton", "新建尺码组");
    QPushButton* rename = button("RenameSizeGroupButton", "改名");
    QPushButton* addSize = button("AddSizeButton", "添加尺码");
    QPushButton* removeSize = button("RemoveSizeButton", "删除尺码");
    QPushButton* up = button("SizeUpButton", "上移");
    QPushButton* down = button("SizeDownButton", "下移");
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("尺码组："), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("尺码（按顺序）："), this), 0, 2);
    layout->addWidget(m_groupList, 1, 0, 1, 2);
    layout->addWidget(m_sizeList, 1, 2, 1, 2);
    layout->addWidget(m_groupName, 2, 0, 1, 2);
    layout->addWidget(m_size, 2, 2, 1, 2);
    layout->addWidget(addGroup, 3, 0);
    layout->addWidget(rename, 3, 1);
    layout->addWidget(addSize, 3, 2);
    layout->addWidget(removeSize, 3, 3);
    layout->addWidget(up, 4, 2);
    layout->addWidget(down, 4, 3);
    resize(460, 380);
    connect(m_groupList, &QListWidget::currentRowChanged, this, [this] { showSizes(); });
    connect(addGroup, &QPushButton::clicked, this, guarded(this, [this] { this->addGroup(); }));
    connect(rename, &QPushButton::clicked, this, guarded(this, [this] { renameGroup(); }));
    connect(addSize, &QPushButton::clicked, this, guarded(this, [this] { this->addSize(); }));
    connect(m_size, &QLineEdit::returnPressed, this, guarded(this, [this] { this->addSize(); }));
    connect(removeSize, &QPushButton::clicked, this, guarded(this, [this] { this->removeSize(); }));
    connect(up, &QPushButton::clicked, this, guarded(this, [this] { moveSize(-1); }));
    connect(down, &QPushButton::clicked, this, guarded(this, [this] { moveSize(1); }));
    // Another till's change of the groups shows at once.
    m_data.follow(this, {Schema::SizeGroup::table, Schema::Size::table},
                  [this](const DataModule::FeedNews&) { fill(); });
    fill();
}

void SizeGroupWindow::fill() {
    const qint64 current = currentGroup() ? currentGroup()->id : 0;
    m_groups = StyleActions::sizeGroups(m_data.database());
    const QSignalBlocker quiet(m_groupList);
    m_groupList->clear();
    int row = 0;
    for (int i = 0; i < int(m_groups.size()); ++i) {
        m_groupList->addItem(m_groups[size_t(i)].name);
        if (m_groups[size_t(i)].id == current)
            row = i;
    }
    m_groupList->setCurrentRow(m_groups.empty() ? -1 : row);
    showSizes();
}

const SizeGroupRecord* SizeGroupWindow::currentGroup() const {
    const int row = m_groupList ? m_groupList->currentRow() : -1;
    return row >= 0 && row < int(m_groups.size()) ? &m_groups[size_t(row)] : nullptr;
}

void SizeGroupWindow::showSizes() {
    const int row = m_sizeList->currentRow();
    m_sizeList->clear();
    if (const SizeGroupRecord* g = currentGroup()) {
        m_sizeList->addItems(g->sizes);
        m_groupName->setText(g->name);
    }
    m_sizeList->setCurrentRow(std::min(row, m_sizeList->count() - 1));
}

void SizeGroupWindow::addGroup() {
    const QString name = m_groupName->text();
    const QString size = m_size->text().trimmed();
    if (size.isEmpty()) {
        dialogs().warning(this, QStringLiteral("新的尺码组至少要有一个尺码：请先在尺码框里输入第一个尺码。"));
        m_size->setFocus();
        return;
    }
    const qint64 id = StyleActions::addSizeGroup(m_data, name, {size});
    m_size->clear();
    fill();
    for (int i = 0; i < int(m_groups.size()); ++i)
        if (m_groups[size_t(i)].id == id)
            m_groupList->setCurrentRow(i);
}

void SizeGroupWindow::renameGroup() {
    const SizeGroupRecord* g = currentGroup();
    if (!g) {
        dialogs().warning(this, QStringLiteral("请先选中一个尺码组。"));
        return;
    }
    StyleActions::renameSizeGroup(m_data, g->id, m_groupName->text());
    fill();
}

void SizeGroupWindow::saveSizes(const QStringList& sizes, int current) {
    const SizeGroupRecord* g = currentGroup();
    if (!g) {
        dialogs().warning(this, QStringLiteral("请先选中一个尺码组。"));
        return;
    }
    StyleActions::setSizes(m_data, g->id, sizes);
    fill();
    m_sizeList->setCurrentRow(current);
}

void SizeGroupWindow::addSize() {
    const SizeGroupRecord* g = currentGroup();
    if (!g)
        return saveSizes({}, -1);
    const QStringList sizes = g->sizes + QStringList{m_size->text()};
    saveSizes(sizes, int(sizes.size()) - 1);
    m_size->clear();
}

void SizeGroupWindow::removeSize() {
    const SizeGroupRecord* g = currentGroup();
    const int row = m_sizeList->currentRow();
    if (!g || row < 0) {
        dialogs().warning(this, QStringLiteral("请先选中要删除的尺码。"));
        return;
    }
    QStringList sizes = g->sizes;
    sizes.removeAt(row);
    saveSizes(sizes, std::min(row, int(sizes.size()) - 1));
}

void SizeGroupWindow::moveSize(int by) {
    const SizeGroupRecord* g = currentGroup();
    const int row = m_sizeList->currentRow();
    if (!g || row < 0 || row + by < 0 || row + by >= g->sizes.size())
        return;
    QStringList sizes = g->sizes;
    sizes.swapItemsAt(row, row + by);
    saveSizes(sizes, row + by);
}
