/*
 * Runs the admin tool as a child process and shows its output in a dialog. start() asks the user,
 * locks the controls, emits aboutToMove() and launches what command() builds; append() cuts the
 * output into log lines and keeps the last error. A normal exit, a crash and a failed launch all
 * end in done(), which unlocks the window and emits finished().
 */
#include "maintenance/MoveToServerWindow.h"

#include "app/ui/Dialogs.h"
#include "app/ui/ScreenRoom.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <unistd.h>

namespace {
// pkexec's answers when the administrator's password was not given or not accepted.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;
} // namespace

MoveToServerOptions MoveToServerOptions::installed() {
    MoveToServerOptions o;
    o.tool = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pellora-admin"));
    if (::geteuid() != 0)
        o.elevate = {QStringLiteral("pkexec")};
    return o;
}

MoveToServerWindow::MoveToServerWindow(QString shopFile, MoveToServerOptions options, QWidget* parent)
    : QDialog(parent), m_shopFile(std::move(shopFile)), m_options(std::move(options)) {
    setObjectName(QStringLiteral("MoveToServerWindow"));
    setWindowTitle(QStringLiteral("迁移到服务器"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("把这台电脑上的店铺 %1 迁入这台电脑上的 PostgreSQL 数据库服务器：先做一个完整的备份，再逐表复制"
                       "并核对记录数，全部成功才算迁移，否则两边都不改动。迁移后店铺文件改名为 %2，这台电脑成为服务器"
                       "的第一台收银机，其他电脑用迁移时写出的加入文件连接。\n\n其他开着这个店铺的程序必须先关闭；"
                       "迁移需要这台电脑的系统管理员密码。")
            .arg(QDir::toNativeSeparators(m_shopFile),
                 QFileInfo(m_shopFile).fileName() + QStringLiteral(".moved-to-server")));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_network = new QCheckBox(QStringLiteral("其他电脑上的收银机也要连接（服务器在本店网络上接受连接）"));
    m_network->setObjectName(QStringLiteral("MoveNetworkBox"));
    layout->addWidget(m_network);
    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("开始迁移"));
    m_start->setObjectName(QStringLiteral("MoveToServerStart"));
    m_close = new QPushButton(QStringLiteral("关闭"));
    m_close->setObjectName(QStringLiteral("MoveToServerClose"));
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("MoveToServerStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("MoveToServerLog"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_log, 1);
    connect(m_start, &QPushButton::clicked, this, &MoveToServerWindow::start);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    fitOnScreen(this, {620, 460});
}

MoveToServerWindow::~MoveToServerWindow() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Stopped halfway, the set-up leaves the file as it was: the copy is one transaction on the server.
        m_process->terminate();
        m_process->waitForFinished(30000);
    }
}

bool MoveToServerWindow::running() const { return m_process && m_process->state() != QProcess::NotRunning; }

// The first entry is the program to launch, the rest its arguments. With elevate {"pkexec"} and
// the file /shop/a.db this gives pkexec, the tool, server-setup, --from, /shop/a.db, --join,
// /shop/pellora-join.ini: the join file goes beside the shop file. With an empty elevate the tool
// itself comes first.
QStringList MoveToServerWindow::command() const {
    QStringList c = m_options.elevate;
    c << m_options.tool << QStringLiteral("server-setup") << QStringLiteral("--from") << m_shopFile
      << QStringLiteral("--join")
      << QDir(QFileInfo(m_shopFile).absolutePath()).filePath(QStringLiteral("pellora-join.ini"));
    if (m_network->isChecked())
        c << QStringLiteral("--network") << QStringLiteral("local");
    c << m_options.extraArguments;
    return c;
}

void MoveToServerWindow::start() {
    if (running())
        return;
    // Checked before anything is locked or announced, so returning here leaves the window as it
    // was. mid(1) drops the elevating program from the command shown, which the user is to run as
    // root.
    if (!m_options.elevate.isEmpty() && QStandardPaths::findExecutable(m_options.elevate.first()).isEmpty()) {
        dialogs().information(this,
                              QStringLiteral("这台电脑上没有 %1（Debian 软件包 pkexec），不能取得系统管理员的权限。"
                                             "请装上它，或在终端里以 root 运行：\n%2")
                                  .arg(m_options.elevate.first(), command().mid(1).join(QLatin1Char(' '))));
        return;
    }
    if (!dialogs().confirm(this, QStringLiteral("迁移到服务器"),
                           QStringLiteral("现在把店铺迁入数据库服务器吗？迁移期间这台电脑不能使用店铺。"),
                           Dialogs::Buttons::YesNo))
        return;
    m_log->clear();
    m_partial.clear();
    m_lastError.clear();
    m_status->setText(QStringLiteral("正在迁移……"));
    m_start->setEnabled(false);
    m_close->setEnabled(false);
    m_network->setEnabled(false);
    // Emitted before the process starts, so directly connected receivers can let go of the file
    // first.
    emit aboutToMove();
    const QStringList c = command();
    m_process = new QProcess(this);
    // Error output joins standard output, so append() sees the error lines too.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { append(m_process->readAllStandardOutput()); });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Takes what is still unread before done() drops the process. A crash becomes -1, which
        // matches neither success nor a pkexec answer.
        append(m_process->readAllStandardOutput());
        done(status == QProcess::NormalExit ? code : -1);
    });
    // A process that failed to start never emits finished, so the run is ended from here.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_lastError = QStringLiteral("%1 没有启动：%2").arg(m_process->program(), m_process->errorString());
            done(-1);
        }
    });
    m_process->start(c.first(), c.mid(1));
}

// Bytes after the last newline wait in m_partial, so a UTF-8 character split between two reads is
// decoded whole. Reads of "ab" and "c\nde" log "abc" and keep "de".
void MoveToServerWindow::append(const QByteArray& bytes) {
    m_partial += bytes;
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        static const QString errorMark = QStringLiteral("pellora-admin: ");
        if (line.startsWith(errorMark))
            m_lastError = line.mid(errorMark.size());
        m_log->appendPlainText(line);
    }
}

void MoveToServerWindow::done(int exitCode) {
    if (!m_process)
        return;
    // Deleted later because done() runs inside one of the process's own signals. With the pointer
    // null, running() is false and a second call returns at once.
    m_process->deleteLater();
    m_process = nullptr;
    // Ends a last line that came without a newline, so it can still set m_lastError before the
    // reason is chosen.
    if (!m_partial.isEmpty())
        append("\n");
    m_start->setEnabled(true);
    m_close->setEnabled(true);
    m_network->setEnabled(true);
    // A successful move renames the shop file, so exit code 0 counts only if the old path is gone.
    const bool moved = exitCode == 0 && !QFileInfo::exists(m_shopFile);
    QString reason;
    if (moved) {
        m_start->setEnabled(false);
        m_status->setText(QStringLiteral("迁移完成。"));
    } else {
        // The tool's own error line wins. Without one, 126 and 127 are read as pkexec's answers if
        // the run was elevated; a code of 3 gives the general message with 3 in it.
        reason = m_lastError;
        if (reason.isEmpty() && !m_options.elevate.isEmpty() &&
            (exitCode == kPkexecDismissed || exitCode == kPkexecRefused))
            reason = QStringLiteral("没有得到系统管理员的授权。");
        if (reason.isEmpty())
            reason = QStringLiteral("迁移程序出错（退出码 %1），详情见上面的记录。").arg(exitCode);
        m_status->setText(QStringLiteral("店铺没有迁移：%1").arg(reason));
    }
    // Sent before the failure message, so receivers need not wait for the user to read it.
    emit finished(moved);
    if (!moved)
        dialogs().information(this, QStringLiteral("店铺没有迁移，店铺文件照旧可用：%1").arg(reason));
}

void MoveToServerWindow::closeEvent(QCloseEvent* event) {
    if (running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MoveToServerWindow::reject() {
    if (!running())
        QDialog::reject();
}
