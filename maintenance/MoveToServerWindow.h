#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProcess;
class QPushButton;

// How "迁移到服务器" runs: pellora-admin beside this program, with the system administrator's rights
// (pkexec: it writes the server's settings and keeps the shop's certificate authority in /etc), against
// the PostgreSQL of this PC.
struct MoveToServerOptions {
    QString tool;               // pellora-admin
    QStringList elevate;        // e.g. {"pkexec"}; empty when already root
    QStringList extraArguments; // further server-setup options (another cluster, its state folder, names)

    // pellora-admin beside the running program, and pkexec unless it runs as root.
    static MoveToServerOptions installed();
};

// "迁移到服务器" (`MoveToServerWindow`): moves this PC's shop file into a new shop on the database
// server through `pellora-admin server-setup --from`, the same steps a technician runs: a backup of
// the file first, every table copied and counted, all or nothing; the file is then renamed and this PC
// becomes the server's first till. Its output shows line by line as the steps run.
class MoveToServerWindow : public QDialog {
    Q_OBJECT
public:
    MoveToServerWindow(QString shopFile, MoveToServerOptions options, QWidget* parent = nullptr);
    ~MoveToServerWindow() override;

    // "开始迁移": asks first, then runs the move; the program lets go of the file (aboutToMove) while it runs.
    void start();
    bool running() const;
    // The arguments of the run as the window's fields have them (the program first).
    QStringList command() const;

signals:
    // The shop file must be closed now and stay closed until finished().
    void aboutToMove();
    // The run is over: the shop is on the server (moved), or the file is as it was.
    void finished(bool moved);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void append(const QByteArray& bytes);
    void done(int exitCode);

    QString m_shopFile;
    MoveToServerOptions m_options;
    QCheckBox* m_network;
    QPushButton* m_start;
    QPushButton* m_close;
    QLabel* m_status;
    QPlainTextEdit* m_log;
    QProcess* m_process = nullptr;
    QByteArray m_partial;
    QString m_lastError;
};
