/*
 * Offers three ways to a shop on a PC that has none: create one, connect to a server, or restore a
 * backup. Each way has its page, but the folder field above them serves all three, and restoring a
 * server archive also reads the fields of the server page. The steps check the input, then the
 * folder, then write, and each successful way ends in done, which remembers the folder, closes the
 * window and emits shopReady with the location. Exceptions thrown on the way are left to the
 * guarded wrapper around the button handlers.
 */
#include "app/frame/FirstStartWindow.h"

#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "app/core/Settings.h"
#include "app/core/ShopPlace.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Guarded.h"
#include "app/ui/InputChecks.h"
#include "store/copies/FileBackup.h"
#include "store/copies/ServerBackup.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/schema/Schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* field(const char* name, QWidget* parent, bool secret = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The wait cursor while it lives.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // supplies it even when an exception leaves the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time when it is destroyed.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

FirstStartWindow::FirstStartWindow(const InstallSettings& install, Settings& settings, const QString& folder,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), m_install(install), m_settings(settings), m_folder(folder) {
    setObjectName(QStringLiteral("FirstStartWindow"));
    setWindowTitle(QStringLiteral("欢迎使用"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note(QStringLiteral("这台电脑上还没有店铺。请选择："), this));
    auto* ways = new QHBoxLayout;
    QPushButton* newShop = button("NewShopButton", QStringLiteral("新建店铺"), this);
    QPushButton* join = button("JoinServerButton", QStringLiteral("连接店铺服务器"), this);
    QPushButton* restore = button("RestoreBackupButton", QStringLiteral("从备份恢复"), this);
    for (QPushButton* b : {newShop, join, restore}) {
        b->setCheckable(true);
        // Exclusive among buttons with the same parent, so pressing one of the three releases the
        // others without a button group.
        b->setAutoExclusive(true);
        ways->addWidget(b);
    }
    layout->addLayout(ways);
    auto* where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("店铺文件夹"), this));
    m_folderEdit = field("ShopFolderEdit", this);
    // The field shows native separators, and the readers of this field turn them back with
    // fromNativeSeparators before using the path.
    m_folderEdit->setText(QDir::toNativeSeparators(m_folder));
    where->addWidget(m_folderEdit);
    QPushButton* chooseFolder = button("ChooseFolderButton", QStringLiteral("选择…"), this);
    where->addWidget(chooseFolder);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString chosen = dialogs().openFolder(this, QStringLiteral("选择店铺文件夹"),
                                                    QDir::fromNativeSeparators(m_folderEdit->text().trimmed()));
        // A cancelled dialog answers an empty path, and the field keeps what it had.
        if (!chosen.isEmpty())
            m_folderEdit->setText(QDir::toNativeSeparators(chosen));
    });
    layout->addLayout(where);
    m_pages = new QStackedWidget(this);
    // The order of these three calls fixes the page numbers 0, 1 and 2 used by the button handlers
    // below. All pages are built at once because restoreBackup reads the server page even if it
    // was never shown.
    m_pages->addWidget(makeNewShopPage());
    m_pages->addWidget(makeServerPage());
    m_pages->addWidget(makeRestorePage());
    layout->addWidget(m_pages);
    // Only marks the button: setChecked does not emit clicked. The right page shows anyway,
    // because the first one added to the stack is the current one.
    newShop->setChecked(true);
    connect(newShop, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
    connect(join, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(1); });
    // The list is read anew at each press, since the folder field may have been changed in the
    // meantime.
    connect(restore, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(2);
        fillBackups();
    });
    resize(560, 420);
}

QWidget* FirstStartWindow::makeNewShopPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->addRow(note(QStringLiteral("只在这台电脑上使用。店铺的数据库文件用自己的随机密钥加密；"
                                     "登录用的“%1”的密码请在下面设定。")
                          .arg(Schema::superAdministrator),
                      page));
    m_password = field("NewPassword", page, true);
    // Compared with the first entry in createShop; both are masked, so a typing slip would
    // otherwise go unnoticed.
    m_repeat = field("RepeatPassword", page, true);
    // As long as the login window takes.
    m_password->setMaxLength(10);
    m_repeat->setMaxLength(10);
    form->addRow(QStringLiteral("%1的密码").arg(Schema::superAdministrator), m_password);
    form->addRow(QStringLiteral("再输入一次"), m_repeat);
    QPushButton* create = button("CreateShopButton", QStringLiteral("建立店铺"), page);
    form->addRow(create);
    connect(create, &QPushButton::clicked, this, guarded(this, [this] { createShop(); }));
    return page;
}

QWidget* FirstStartWindow::makeServerPage() {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    form->addRow(
        note(QStringLiteral("店里的几台电脑共用主电脑上的数据库服务器。在主电脑上运行"
                            "“pellora-admin server-setup”后，把它写出的 pellora-join.ini 拿到这台电脑导入即可；"
                            "也可以逐项填写。"),
             page));
    QPushButton* importJoin = button("JoinFileButton", QStringLiteral("导入加入文件…"), page);
    form->addRow(importJoin);
    m_host = field("ServerAddressEdit", page);
    m_port = new QSpinBox(page);
    m_port->setObjectName(QStringLiteral("ServerPortEdit"));
    // The valid TCP ports, the same range that JoinFile::read demands, so an imported port is not
    // clipped by the box. 5432 is PostgreSQL's usual port.
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_database = field("ServerDatabaseEdit", page);
    m_database->setText(QStringLiteral("pellora"));
    m_user = field("ServerUserEdit", page);
    m_serverPassword = field("ServerPasswordEdit", page, true);
    m_certificate = field("ServerCertificateEdit", page);
    m_certificate->setPlaceholderText(QStringLiteral("证书颁发机构文件（PEM）；为空时用系统的"));
    form->addRow(QStringLiteral("地址"), m_host);
    form->addRow(QStringLiteral("端口"), m_port);
    form->addRow(QStringLiteral("数据库"), m_database);
    form->addRow(QStringLiteral("用户"), m_user);
    form->addRow(QStringLiteral("密码"), m_serverPassword);
    form->addRow(QStringLiteral("证书"), m_certificate);
    auto* row = new QHBoxLayout;
    QPushButton* test = button("TestConnectionButton", QStringLiteral("测试连接"), page);
    QPushButton* connectButton = button("ConnectButton", QStringLiteral("连接"), page);
    row->addWidget(test);
    row->addWidget(connectButton);
    form->addRow(row);
    // All three actions may throw, from a bad join file to a refused login; guarded stands between
    // them and the event loop.
    connect(importJoin, &QPushButton::clicked, this, guarded(this, [this] { importJoinFile(); }));
    connect(test, &QPushButton::clicked, this, guarded(this, [this] { testConnection(); }));
    connect(connectButton, &QPushButton::clicked, this, guarded(this, [this] { connectServer(); }));
    return page;
}

QWidget* FirstStartWindow::makeRestorePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(note(QStringLiteral("从店铺数据库文件的备份（.mdb，带着它旁边的 .key 密钥文件）恢复到这台电脑；"
                                          "数据库服务器的备份（pg_dump 存档）恢复到“连接店铺服务器”里填写的服务器。"),
                           page));
    m_backups = new QListWidget(page);
    m_backups->setObjectName(QStringLiteral("BackupList"));
    layout->addWidget(m_backups);
    auto* row = new QHBoxLayout;
    m_backupFile = field("BackupFileEdit", page);
    QPushButton* choose = button("ChooseBackupButton", QStringLiteral("选择备份文件…"), page);
    row->addWidget(m_backupFile);
    row->addWidget(choose);
    layout->addLayout(row);
    QPushButton* restore = button("RestoreShopButton", QStringLiteral("恢复"), page);
    layout->addWidget(restore);
    // The list holds bare file names, so the backup folder is put in front again: "a.mdb" becomes
    // the full path of a.mdb in that folder. An empty text means that no entry is current, and a
    // path already typed or chosen stays.
    connect(m_backups, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            m_backupFile->setText(QDir::toNativeSeparators(
                QDir(ShopFiles::backupFolder(QDir::fromNativeSeparators(m_folderEdit->text().trimmed())))
                    .filePath(text)));
    });
    connect(choose, &QPushButton::clicked, this, guarded(this, [this] { chooseBackup(); }));
    connect(restore, &QPushButton::clicked, this, guarded(this, [this] { restoreBackup(); }));
    return page;
}

void FirstStartWindow::fillBackups() {
    // The automatic backups of a shop that was here, newest first.
    m_backups->clear();
    const QString folder = QDir::fromNativeSeparators(m_folderEdit->text().trimmed());
    // Takes both kinds, shop files and server archives; restoreBackup tells them apart later. A
    // backup folder that does not exist gives an empty list.
    const QStringList names =
        QDir(ShopFiles::backupFolder(folder))
            .entryList({QStringLiteral("*.mdb"), QStringLiteral("*.backup")}, QDir::Files, QDir::Time);
    m_backups->addItems(names);
}

// Answers the typed folder cleaned up and ready for use, or an empty string once the user has been
// warned. It creates the folder as a side effect, so callers call it only after their own checks
// have passed.
QString FirstStartWindow::usableFolder() {
    // On Windows "D:\shop\..\till\" becomes "D:/till". The clean form matters in done, which
    // compares the folder as text with the default one.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(m_folderEdit->text().trimmed()));
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        dialogs().warning(this, QStringLiteral("请填写店铺文件夹的完整路径。"));
        return {};
    }
    ShopFiles::makePrivateFolder(folder);
    return folder;
}

// Protects an existing shop: creating and file restoring both write data.mdb and must not meet one
// that is already there. The text in doing completes the warning with the action that was not
// carried out.
QString FirstStartWindow::folderWithoutShop(const QString& doing) {
    const QString folder = usableFolder();
    // An empty folder was already reported by usableFolder and is passed on without a second
    // warning.
    if (!folder.isEmpty() && QFile::exists(ShopFiles::dataFile(folder))) {
        dialogs().warning(this, QStringLiteral("文件夹 %1 里已经有店铺（data.mdb），没有%2。")
                                    .arg(QDir::toNativeSeparators(folder), doing));
        return {};
    }
    return folder;
}

// Nothing is written until the password is filled, within the rule and repeated correctly, so a
// refused entry leaves the disk as it was.
void FirstStartWindow::createShop() {
    if (!CheckEditFilled(m_password, QStringLiteral("请输入%1的密码！").arg(Schema::superAdministrator)))
        return;
    // The same rule as in the window for changing passwords: a password outside it could be stored
    // here but not typed at the login.
    if (const QString breach = PasswordRuleBreach(m_password->text()); !breach.isEmpty()) {
        dialogs().information(this, breach + QStringLiteral("，请重新输入。"));
        m_password->setFocus();
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        dialogs().information(this, QStringLiteral("两次输入的密码不一致！请重新输入！"));
        m_repeat->clear();
        m_repeat->setFocus();
        return;
    }
    const QString folder = folderWithoutShop(QStringLiteral("新建"));
    if (folder.isEmpty())
        return;
    const QString data = ShopFiles::dataFile(folder);
    // The key is kept before the file exists: a shop is never there without its key.
    const QString key = ShopKey::make();
    const QString keyFile = ShopFiles::keyFile(data);
    ShopKey::write(keyFile, key);
    try {
        // The shop gets only the hash of the password, while the file itself is encrypted with the
        // random key made above.
        Schema::createFile(data, key, MakePasswordHash(m_password->text()));
    } catch (...) {
        // Without a shop the key file is of no use, so it goes before the error is passed on. The
        // next attempt makes a new key.
        QFile::remove(keyFile);
        throw;
    }
    // Reached only after success; when createFile throws, the entries stay for another try.
    m_password->clear();
    m_repeat->clear();
    done(ShopLocation{data, key, std::nullopt, {}}, folder,
         QStringLiteral("店铺已建立在 %1。请用“%2”和刚才设定的密码登录。")
             .arg(QDir::toNativeSeparators(folder), Schema::superAdministrator));
}

// Only fills in the server page; no connection is made until the user tests or connects, and the
// values can still be edited before that.
void FirstStartWindow::importJoinFile() {
    const QString path = dialogs().openFile(this, QStringLiteral("导入加入文件"), QDir::homePath(),
                                            QStringLiteral("加入文件 (pellora-join.ini *.ini);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // Throws on an incomplete file before the first field is set, so a bad file does not leave a
    // mixture of old and new values.
    const JoinFile join = JoinFile::read(path);
    m_host->setText(join.server.host);
    m_port->setValue(join.server.port);
    m_database->setText(join.server.database);
    m_user->setText(join.server.user);
    m_serverPassword->setText(join.server.password);
    // The authority's certificate is kept in the shop folder once connected; until then beside the file.
    const QString authority = QFileInfo(path).absoluteDir().filePath(QStringLiteral("pellora-ca.pem"));
    if (!QFile::exists(authority) || QFile(authority).size() != join.authority.size())
        ShopFiles::writePrivateFile(authority, join.authority);
    // typedServer works with files, not with certificate bytes, which is why the authority needs a
    // path on disk already at this point.
    m_certificate->setText(QDir::toNativeSeparators(authority));
}

// Collects the server page into an address, or answers nothing after telling the user what is
// missing. Test, connect and the restore of a server archive all start here, so they apply the
// same checks.
std::optional<ServerAddress> FirstStartWindow::typedServer() {
    if (!CheckEditFilled(m_host, QStringLiteral("请填写数据库服务器的地址！")) ||
        !CheckEditFilled(m_database, QStringLiteral("请填写数据库的名称！")) ||
        !CheckEditFilled(m_user, QStringLiteral("请填写登录数据库服务器的用户名！")))
        return std::nullopt;
    ServerAddress a;
    a.host = m_host->text().trimmed();
    a.port = m_port->value();
    a.database = m_database->text().trimmed();
    a.user = m_user->text().trimmed();
    // Taken as typed, unlike the other texts: a space at either end may belong to the password. An
    // empty one is not refused here either.
    a.password = m_serverPassword->text();
    a.certificateFile = QDir::fromNativeSeparators(m_certificate->text().trimmed());
    a.settingsPlace = QStringLiteral("“连接店铺服务器”里填写的");
    // An empty field is allowed, as its placeholder says; a path that is given must exist.
    if (!a.certificateFile.isEmpty() && !QFile::exists(a.certificateFile)) {
        dialogs().warning(this, QStringLiteral("找不到证书文件 %1。").arg(m_certificate->text().trimmed()));
        return std::nullopt;
    }
    return a;
}

void FirstStartWindow::testConnection() {
    const std::optional<ServerAddress> server = typedServer();
    if (!server)
        return;
    // The error text is carried out of the try block so that the message box opens after
    // WaitCursor has ended and the normal cursor is back.
    QString failure;
    try {
        const WaitCursor busy;
        Database db;
        // A successful login is not enough: the tables are handed to open and the columns are
        // checked too, so an unrelated database is not reported as a usable shop.
        db.open(*server, Schema::tables());
        Schema::checkColumns(db);
    } catch (const AppError& e) {
        failure = e.text();
    }
    if (failure.isEmpty())
        dialogs().information(this, QStringLiteral("连接成功：%1 上的店铺数据库可以使用。").arg(server->describe()));
    else
        dialogs().warning(this, failure);
}

// Proves the connection first and saves it afterwards. If opening or checking throws, neither the
// folder nor server.ini has been touched.
void FirstStartWindow::connectServer() {
    const std::optional<ServerAddress> server = typedServer();
    if (!server)
        return;
    {
        // The block ends this trial connection before anything is saved; it is not handed on, only
        // the address is.
        Database db;
        db.open(*server, Schema::tables());
        Schema::checkColumns(db);
    }
    const QString folder = usableFolder();
    if (folder.isEmpty())
        return;
    JoinFile join{*server, {}};
    if (!server->certificateFile.isEmpty()) {
        QFile authority(server->certificateFile);
        if (!authority.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("无法读取证书文件 %1。").arg(server->certificateFile));
        join.authority = authority.readAll();
    }
    // keepIn answers an address whose certificate path lies in the shop folder. That one goes into
    // the location, not the address typed here, so this session and later starts use the same
    // file.
    const ShopLocation shop{QString(), QString(), join.keepIn(folder), {}};
    done(shop, folder, QStringLiteral("已连接店铺服务器 %1。").arg(shop.server->describe()));
}

void FirstStartWindow::chooseBackup() {
    const QString path = dialogs().openFile(this, QStringLiteral("选择备份文件"), ShopFiles::backupFolder(m_folder),
                                            QStringLiteral("备份文件 (*.mdb *.backup);;所有文件 (*)"));
    // Only fills the field; the file is examined when the restore button is pressed.
    if (!path.isEmpty())
        m_backupFile->setText(QDir::toNativeSeparators(path));
}

// Two kinds of backup go two ways. An archive of a database server is restored into the server
// typed on the server page and then connected like any other; a shop file becomes a new shop in
// the chosen folder.
void FirstStartWindow::restoreBackup() {
    const QString source = QDir::fromNativeSeparators(m_backupFile->text().trimmed());
    // isFile is false for a folder and for a path that does not exist, so both get the same
    // warning as an empty field.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        dialogs().warning(this, QStringLiteral("请选择一个备份文件！"));
        return;
    }
    if (ServerBackup::isArchive(source)) {
        // These fields sit on another page. If they are still empty, typedServer warns and the
        // restore ends before anything was sent to a server.
        const std::optional<ServerAddress> server = typedServer();
        if (!server)
            return;
        {
            // The inner block ends the wait cursor before connectServer, which can open message
            // boxes.
            const WaitCursor busy;
            ServerBackup::restore(source, *server);
        }
        // Reads the fields again, opens the freshly restored database, checks its columns and
        // saves the connection; done is called from there, hence the plain return.
        connectServer();
        return;
    }
    // Asked only for a shop file: a server archive does not write data.mdb, so an existing one
    // does not stand in its way.
    const QString folder = folderWithoutShop(QStringLiteral("恢复"));
    if (folder.isEmpty())
        return;
    const QString data = ShopFiles::dataFile(folder);
    QString key;
    {
        const WaitCursor busy;
        // The answered key goes straight into the location below, so the shop can be opened now
        // without looking up its key again. The installation's database password is passed along
        // for the restore.
        key = FileBackup::restoreAsNewShop(source, data, m_install.databasePassword());
    }
    done(ShopLocation{data, key, std::nullopt, {}}, folder,
         QStringLiteral("店铺已从备份恢复到 %1。").arg(QDir::toNativeSeparators(folder)));
}

// The common end of all three ways, called only after the shop or the connection is in place.
void FirstStartWindow::done(const ShopLocation& shop, const QString& folder, const QString& message) {
    // A folder other than the usual one is remembered for the next start.
    if (folder != ShopFiles::defaultFolder() || m_settings.raw(QStringLiteral("ShopFolder")))
        m_settings.write(QStringLiteral("ShopFolder"), folder);
    dialogs().information(this, message);
    // Closed before the signal, so this window is already gone from the screen when the receivers
    // of shopReady start to work with the shop.
    close();
    emit shopReady(shop);
}
