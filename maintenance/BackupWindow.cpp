/*
 * Offers a manual backup, a restore and the settings of the automatic backups in one window.
 * Showing the window closes the data connection and closing the window opens it again, so the
 * copies run in between. Both copies follow one path: backUp or restore checks and asks first,
 * then hands the copying to report, which shows progress and tells the result. The settings
 * widgets write their values when edited, without a save button. Picking an automatic backup just
 * fills in the restore source.
 */
#include "maintenance/BackupWindow.h"

#include "app/core/Clock.h"
#include "app/core/Settings.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/ShopOperations.h"
#include "app/ui/ProgressWindow.h"
#include "store/copies/AutoBackup.h"
#include "store/engine/Errors.h"
#include "store/engine/ServerConnection.h"
#include "store/live/DataModule.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <memory>

namespace {
const QColor kMoneyGreen(192, 220, 192);

QWidget* area(QWidget* parent, int height) {
    auto* w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}
} // namespace

// Offered until a target is stored; showEvent puts the stored one in its place.
QString BackupWindow::defaultBackupPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("D:\\beifen.mdb");
#else
    // A drive letter means nothing here: the backup goes to the user's home folder.
    return QDir::home().filePath(QStringLiteral("beifen.mdb"));
#endif
}

BackupWindow::BackupWindow(DataModule& data, Settings& settings, ShopOperations& shop, QWidget* parent)
    : QScrollArea(parent), m_data(data), m_settings(settings), m_shop(shop) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("repair"));
    setWindowTitle(QStringLiteral("数据库备份"));
    auto* content = new QWidget;
    // The height is the sum of the four stacked parts, 33 + 104 + 144 + 178 = 459. Their tops at
    // 0, 33, 137 and 281 are running sums of the same numbers, so changing one height means moving
    // the parts below it.
    content->setFixedSize(345, 33 + 104 + 144 + 178);
    QPalette green = content->palette();
    green.setColor(QPalette::Window, kMoneyGreen);
    green.setColor(QPalette::WindowText, Qt::black);
    // Under a skin's style sheet a palette does not reach the labels: their black is set the same way,
    // so they read on the green whatever the skin.
    const QString blackLabels = QStringLiteral("QLabel { color: %1; }").arg(QColor(Qt::black).name());
    auto* heading = new QLabel(QStringLiteral("数据库维护备份"), content);
    heading->setObjectName(QStringLiteral("Panel1"));
    heading->setGeometry(0, 0, 345, 33);
    heading->setAlignment(Qt::AlignCenter);
    heading->setAutoFillBackground(true);
    heading->setPalette(green);
    heading->setStyleSheet(blackLabels);
    QWidget* top = area(content, 104);
    top->setGeometry(0, 33, 345, 104);
    top->setAutoFillBackground(true);
    top->setPalette(green);
    top->setStyleSheet(blackLabels);
    (new QLabel(QStringLiteral("备份数据的目录:"), top))->move(24, 24);
    m_target = new QLineEdit(defaultBackupPath(), top);
    m_target->setObjectName(QStringLiteral("Edit1"));
    m_target->setGeometry(24, 48, 137, 22);
    auto* backupButton = new QPushButton(QStringLiteral("备份数据库"), top);
    backupButton->setObjectName(QStringLiteral("BitBtn1"));
    backupButton->setGeometry(184, 23, 137, 41);
    auto* hint = new QLabel(QStringLiteral("温馨提示：定期备份数据，维护数据安全！"), top);
    hint->setObjectName(QStringLiteral("Label3"));
    hint->move(40, 81);
    QWidget* bottom = area(content, 144);
    bottom->setGeometry(0, 137, 345, 144);
    bottom->setAutoFillBackground(true);
    bottom->setPalette(green);
    bottom->setStyleSheet(blackLabels);
    m_source = new QLineEdit(QStringLiteral("beifen.mdb"), bottom);
    m_source->setObjectName(QStringLiteral("Edit2"));
    m_source->setGeometry(32, 24, 121, 22);
    auto* chooseButton = new QPushButton(QStringLiteral("打开备份文件"), bottom);
    chooseButton->setObjectName(QStringLiteral("Button1"));
    chooseButton->setGeometry(32, 48, 121, 25);
    auto* restoreButton = new QPushButton(QStringLiteral("恢复数据库"), bottom);
    restoreButton->setObjectName(QStringLiteral("BitBtn5"));
    restoreButton->setGeometry(184, 31, 137, 41);
    auto* warning = new QLabel(QStringLiteral("警告：恢复数据库功能，只有当目前使用的数据库损坏或丢失时才使用，"
                                              "否则旧数据库会覆盖当前的最新数据库，造成信息丢失。"),
                               bottom);
    warning->setObjectName(QStringLiteral("Label1"));
    warning->setWordWrap(true);
    warning->setGeometry(24, 80, 299, 60);
    QWidget* automatic = area(content, 178);
    automatic->setGeometry(0, 281, 345, 178);
    automatic->setAutoFillBackground(true);
    automatic->setPalette(green);
    automatic->setStyleSheet(blackLabels);
    m_autoBackup = new QCheckBox(QStringLiteral("每天第一次登录时自动备份，保留最近"), automatic);
    m_autoBackup->setObjectName(QStringLiteral("AutoBackupBox"));
    m_autoBackup->setGeometry(24, 4, 240, 22);
    // Automatic backup is on unless the setting is exactly "no", so a missing setting counts as
    // on.
    m_autoBackup->setChecked(settings.raw(QStringLiteral("AutoBackup")) != QStringLiteral("no"));
    m_kept = new QSpinBox(automatic);
    m_kept->setObjectName(QStringLiteral("BackupsKeptBox"));
    m_kept->setRange(1, 999);
    m_kept->setSuffix(QStringLiteral(" 份"));
    m_kept->setGeometry(264, 4, 60, 22);
    bool number = false;
    const int kept = settings.raw(QStringLiteral("BackupsKept")).value_or(QString()).toInt(&number);
    // A missing, non-numeric or non-positive setting gives 30. Other numbers are held to the box's
    // range: 45 stays 45, 5000 becomes 999.
    m_kept->setValue(number && kept > 0 ? kept : 30);
    m_autoFolder = new QLineEdit(shop.backupFolder(), automatic);
    m_autoFolder->setObjectName(QStringLiteral("AutoBackupFolder"));
    m_autoFolder->setGeometry(24, 30, 299, 22);
    m_autoFolder->setToolTip(QStringLiteral("自动备份的文件夹"));
    m_autoList = new QListWidget(automatic);
    m_autoList->setObjectName(QStringLiteral("AutoBackupList"));
    m_autoList->setGeometry(24, 56, 299, 116);
    m_autoList->setToolTip(QStringLiteral("自动备份，最新的在前；点一下选作恢复的备份文件"));
    fillAutoBackups();
    if (const QString place = data.database().remotePlace(); !place.isEmpty()) {
        // What is saved and replaced here: the shop's database where it is kept.
        setWindowTitle(QStringLiteral("数据库备份 - %1").arg(place));
        heading->setText(QStringLiteral("数据库维护备份\n%1").arg(place));
        heading->setToolTip(heading->text());
    }
    setWidget(content);
    setWidgetResizable(false);
    // Every part shows at once (the backup, the restore and the automatic backups), without a scroll bar on a
    // screen that has the room; the box shows the end of the target, the file's name.
    resize(content->width() + 2 * frameWidth(), content->height() + 2 * frameWidth());
    m_target->setCursorPosition(int(m_target->text().size()));
    m_target->setToolTip(m_target->text());

    // The settings connections are made after the initial values are set, so building the window
    // does not write its defaults as if the user had chosen them.
    connect(m_target, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_settings.write(QStringLiteral("save"), text); });
    connect(backupButton, &QPushButton::clicked, this, guarded(this, [this] { backUp(); }));
    connect(m_autoBackup, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.write(QStringLiteral("AutoBackup"), on ? QStringLiteral("yes") : QStringLiteral("no"));
    });
    connect(m_kept, &QSpinBox::valueChanged, this,
            [this](int kept) { m_settings.write(QStringLiteral("BackupsKept"), QString::number(kept)); });
    // Saved when editing ends rather than on each keystroke, because each save also lists the
    // folder again. The folder is read back through backupFolder(), so the field and the list show
    // the one the shop reports, which may differ from what was typed.
    connect(m_autoFolder, &QLineEdit::editingFinished, this, [this] {
        m_settings.write(QStringLiteral("BackupFolder"), m_autoFolder->text().trimmed());
        m_autoFolder->setText(m_shop.backupFolder());
        fillAutoBackups();
    });
    // Clearing the list for a refill can report an empty name, which must not replace the chosen
    // source with the bare folder.
    connect(m_autoList, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            m_source->setText(QDir(m_shop.backupFolder()).filePath(name));
    });
    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseSource(); });
    connect(restoreButton, &QPushButton::clicked, this, guarded(this, [this] { restore(); }));
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void BackupWindow::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // The file must not be in use while it is copied or replaced.
    m_data.closeConnection();
    // Setting the text also fires textChanged, so a changed path is written back to its own
    // setting.
    if (const std::optional<QString> stored = m_settings.value(QStringLiteral("save")))
        m_target->setText(*stored);
}

// Counterpart of showEvent. If a step throws, the later steps are skipped and the window refuses
// to close, so the user can restore a usable file and close again.
void BackupWindow::closeEvent(QCloseEvent* event) {
    const bool reopened = runGuarded(this, [this] {
        m_data.reopenConnection();
        m_data.openAppendTables();
        m_shop.showAllStock();
    });
    if (!reopened) {
        event->ignore(); // the window stays, the connection closed, until a good file is back
        return;
    }
    QScrollArea::closeEvent(event);
}

void BackupWindow::backUp() {
    const Database& shop = m_data.database();
    // A folder takes a file named after the day.
    const QString target = shop.backupFile(m_target->text(), currentClock().today());
    // The shop file itself is refused before anything is asked.
    if (shop.isShopItself(target)) {
        dialogs().information(this, QStringLiteral("数据库备份失败！\n备份文件不能是正在使用的数据库文件本身。"));
        return;
    }
    // Asked after the target is resolved, so the question names the very file that would be
    // replaced, even when the user typed a folder.
    if (QFileInfo::exists(target) &&
        !dialogs().confirm(this, QStringLiteral("数据库备份"),
                           QStringLiteral("备份文件（%1）已存在，是否覆盖？").arg(target), Dialogs::Buttons::YesNo))
        return;
    report([&](const Database::Progress& progress) { shop.backupTo(target, progress); },
           QStringLiteral("正在备份数据库，请稍候......"), QStringLiteral("数据库备份成功！"),
           QStringLiteral("数据库备份失败！"));
}

// Runs one copy and tells its result. The progress callback captures the local window by
// reference, so `copy` must not keep it after returning. Only AppError becomes a message here;
// other exceptions pass on to the guarded caller.
void BackupWindow::report(const std::function<void(const Database::Progress&)>& copy, const QString& working,
                          const QString& done, const QString& failed) {
    std::unique_ptr<ProgressWindow> window;
    // With a total of 2000 pages no window appears; with 2001 the first call creates it and later
    // calls reuse it.
    const Database::Progress progress = [&](int pages, int total) {
        // A large shop shows how far the copy is; a small one is done before a window could show.
        if (!window && total > 2000)
            window = std::make_unique<ProgressWindow>(working, total);
        if (window)
            window->setStep(pages);
    };
    try {
        // The object dies at the end of the try block, also on an exception, so it is gone before
        // either message box opens.
        const BusyCursor busy;
        copy(progress);
    } catch (const AppError& e) {
        // Closed before the message, so that the progress window does not linger beside it.
        window.reset();
        dialogs().information(this, failed + QLatin1Char('\n') + e.text()); // the reason follows the message
        return;
    }
    window.reset();
    dialogs().information(this, done);
}

void BackupWindow::fillAutoBackups() {
    m_autoList->clear();
    m_autoList->addItems(AutoBackup::list(m_shop.backupFolder()));
}

void BackupWindow::chooseSource() { m_source->setText(dialogs().openFile(this, QString(), QString(), QString())); }

// The steps go from cheap to final: the file must exist, then pass checkBackup, and only then is
// the user asked and the copy started. Each early return comes before restoreFrom is called.
void BackupWindow::restore() {
    const Database& shop = m_data.database();
    const QString source = m_source->text();
    // isFile() is false for a folder as well as for a missing path, so a folder is also answered
    // as not found.
    if (!QFileInfo(source).isFile()) {
        dialogs().information(this, QStringLiteral("备份数据库没找到!"));
        return;
    }
    // Only a backup it would restore is asked about.
    try {
        const BusyCursor busy;
        shop.checkBackup(source);
    } catch (const AppError& e) {
        dialogs().information(this, QStringLiteral("数据库恢复失败！\n") + e.text());
        return;
    }
    if (!dialogs().confirm(
            this, QStringLiteral("数据库备份"),
            QStringLiteral("恢复将用备份文件中的数据替换%1的全部数据，是否继续？").arg(shop.describeShop()),
            Dialogs::Buttons::YesNo))
        return;
    // restoreFrom gets the same path that was checked; the text was copied at the start, so a
    // later change of the field cannot alter it.
    report([&](const Database::Progress& progress) { shop.restoreFrom(source, progress); },
           QStringLiteral("正在恢复数据库，请稍候......"), QStringLiteral("数据库恢复成功！"),
           QStringLiteral("数据库恢复失败！"));
}
