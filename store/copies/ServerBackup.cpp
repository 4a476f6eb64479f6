#include "store/copies/ServerBackup.h"

#include "store/copies/FileBackup.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/ServerConnection.h"
#include "store/schema/Schema.h"
#include "store/schema/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>

#include <map>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The password for the tools, in a file that has no name: made private, unlinked at once and handed to
// the tools as an open descriptor (/dev/fd/N). Nothing is left behind however the program ends.
class PasswordFile {
public:
    PasswordFile() = default;
    ~PasswordFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    // Writes `line`; answers the path the tools read it by.
    QString write(const QByteArray& line) {
        QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/pellora-pass-XXXXXX"));
        m_fd = ::mkstemp(name.data()); // mode 0600, open across exec
        if (m_fd < 0)
            throw AppError(QStringLiteral("无法写入临时文件 %1。").arg(QDir::tempPath()));
        ::unlink(name.constData());
        if (::write(m_fd, line.constData(), size_t(line.size())) != line.size())
            throw AppError(QStringLiteral("无法写入临时文件 %1。").arg(QDir::tempPath()));
        return QStringLiteral("/dev/fd/%1").arg(m_fd);
    }

private:
    int m_fd = -1;
};

// The tools' environment: the shop's connection parameters as libpq's environment variables, and the
// password in a file only this user can read. PG* settings of the user's own environment are dropped,
// so none of them sends the tools elsewhere.
QProcessEnvironment toolEnvironment(const ServerAddress& shop, PasswordFile& passwordFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("PG")))
            env.remove(name);
    static const std::map<QByteArray, QString> names{
        {"host", QStringLiteral("PGHOST")},
        {"port", QStringLiteral("PGPORT")},
        {"dbname", QStringLiteral("PGDATABASE")},
        {"user", QStringLiteral("PGUSER")},
        {"client_encoding", QStringLiteral("PGCLIENTENCODING")},
        {"application_name", QStringLiteral("PGAPPNAME")},
        {"connect_timeout", QStringLiteral("PGCONNECT_TIMEOUT")},
        {"sslmode", QStringLiteral("PGSSLMODE")},
        {"sslrootcert", QStringLiteral("PGSSLROOTCERT")},
    };
    for (const auto& [keyword, value] : ServerConnection::parameters(shop)) {
        const auto name = names.find(keyword);
        if (name == names.end())
            throw AppError(QStringLiteral("连接参数 %1 无法交给数据库服务器的备份工具。").arg(QLatin1String(keyword)));
        env.insert(name->second, QString::fromUtf8(value));
    }
    if (!shop.password.isEmpty()) {
        if (shop.password.contains(QLatin1Char('\n')) || shop.password.contains(QLatin1Char('\r')))
            throw AppError(QStringLiteral("数据库密码中有换行符，无法交给数据库服务器的备份工具。"));
        // A password file line: host:port:database:user:password, with ":" and "\" escaped.
        QString password = shop.password;
        password.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char(':'), QLatin1String("\\:"));
        env.insert(QStringLiteral("PGPASSFILE"),
                   passwordFile.write(QStringLiteral("*:*:*:*:%1\n").arg(password).toUtf8()));
    }
    return env;
}

// A tool ends with the program: killed when the program is, however that ends.
void endWithTheProgram(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

struct ToolRun {
    bool ok = false;
    QString output, errors;
};

// Starts a tool that ends with the program, its input closed; throws AppError when it cannot start.
void startTool(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env) {
    endWithTheProgram(process);
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    if (!process.waitForStarted())
        throw AppError(QStringLiteral("无法启动 %1：%2").arg(program, process.errorString()));
    process.closeWriteChannel();
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    startTool(process, program, arguments, env);
    process.waitForFinished(-1);
    ToolRun run;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

} // namespace

namespace ServerBackup {

QString tool(const QString& name) {
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        throw AppError(QStringLiteral("找不到 %1（PostgreSQL 的备份和恢复工具）。请安装 PostgreSQL 的客户端程序"
                                      "（Debian 的 postgresql-client 软件包），并让 pg_dump 和 pg_restore 在 PATH 中。")
                           .arg(name));
    return found;
}

void backup(const ServerAddress& shop, const QString& target) {
    if (target.trimmed().isEmpty())
        throw AppError(QStringLiteral("没有指定备份文件。"));
    const QFileInfo to(target.trimmed());
    if (!QFileInfo(to.absolutePath()).isDir())
        throw AppError(QStringLiteral("备份文件夹 %1 不存在。").arg(to.absolutePath()));
    const QString dump = tool(QStringLiteral("pg_dump"));
    PasswordFile passwordFile;
    const QProcessEnvironment env = toolEnvironment(shop, passwordFile);
    FileBackup::removeLeftovers(to.absoluteFilePath());
    const QString temp = FileBackup::workFile(to.absoluteFilePath());
    // The archive holds the shop's records unencrypted: readable by its owner only, from the first byte.
    {
        QFile made(temp);
        if (!made.open(QIODevice::WriteOnly) || !made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw AppError(QStringLiteral("无法写入备份文件 %1。").arg(temp));
    }
    const ToolRun run = runTool(dump,
                                {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"),
                                 QStringLiteral("--no-privileges"), QStringLiteral("--file"), temp},
                                env);
    if (!run.ok) {
        QFile::remove(temp);
        throw AppError(
            QStringLiteral("pg_dump 没有完成数据库服务器 %1 的备份。（%2）").arg(shop.describe(), run.errors));
    }
    // Whole on the disk before it takes its name, in one step that replaces an older one.
    FileBackup::syncToDisk(temp);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        throw AppError(QStringLiteral("无法写入备份文件 %1。").arg(to.absoluteFilePath()));
    }
}

} // namespace ServerBackup

namespace {

// The archive's table of contents, checked: a dump of a shop that holds nothing besides the shop's own
// tables and parts. Anything else changes nothing.
QString checkedArchiveList(const QString& restoreTool, const QString& source, const QProcessEnvironment& env) {
    const ToolRun list = runTool(restoreTool, {QStringLiteral("--list"), source}, env);
    if (!list.ok)
        throw AppError(QStringLiteral("%1 不是数据库服务器的备份文件（pg_dump 的自定义格式），数据库没有改动。（%2）")
                           .arg(source, list.errors));
    QStringList missing;
    for (const QString& table : Schema::tables()) {
        const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA \\S+ %1 ").arg(table),
                                       QRegularExpression::MultilineOption);
        if (!entry.match(list.output).hasMatch())
            missing << table;
    }
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("备份文件 %1 中没有本程序的数据表（缺少：%2），数据库没有改动。")
                           .arg(source, missing.join(QStringLiteral("、"))));
    const QStringList foreign = ServerSchema::foreignArchiveEntries(list.output);
    if (!foreign.isEmpty())
        throw AppError(QStringLiteral("备份文件 %1 中有不属于本程序店铺数据库的内容（%2），数据库没有改动。")
                           .arg(source, foreign.mid(0, 5).join(QStringLiteral("、"))));
    return list.output;
}

} // namespace

namespace ServerBackup {

bool isArchive(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

void check(const QString& source, const ServerAddress& shop) {
    PasswordFile passwordFile;
    checkedArchiveList(tool(QStringLiteral("pg_restore")), source, toolEnvironment(shop, passwordFile));
}

void restore(const QString& source, const ServerAddress& shop) {
    const QString restoreTool = tool(QStringLiteral("pg_restore"));
    PasswordFile passwordFile;
    const QProcessEnvironment env = toolEnvironment(shop, passwordFile);
    const QString contents = checkedArchiveList(restoreTool, source, env);
    // Only the records of the shop's tables are read from the archive, as the script of their data; the
    // program puts them in place itself, in one transaction.
    QStringList arguments{QStringLiteral("--data-only"), QStringLiteral("--file=-")};
    for (const QString& table : Schema::tables() + Schema::laterTables())
        arguments << QStringLiteral("--table=") + table;
    // Its version, which is read to refuse an archive of a newer version (an older archive lacks it).
    if (QRegularExpression(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA \\S+ %1 ").arg(Schema::metaTable),
                           QRegularExpression::MultilineOption)
            .match(contents)
            .hasMatch())
        arguments << QStringLiteral("--table=") + Schema::metaTable;
    arguments << source;
    QProcess reader;
    startTool(reader, restoreTool, arguments, env);
    auto nextLine = [&reader](QByteArray& line) {
        while (!reader.canReadLine()) {
            if (reader.state() == QProcess::NotRunning || !reader.waitForReadyRead(-1)) {
                if (reader.canReadLine())
                    break;
                line = reader.readAll(); // a last line without its end
                return !line.isEmpty();
            }
        }
        line = reader.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        return true;
    };
    Database db;
    try {
        db.open(shop, Schema::tables());
        // Another till's open transaction is waited for 30 s at most.
        db.setBusyTimeout(30000);
        ServerSchema::restoreRecords(db, nextLine, [&reader] {
            // The whole archive was read: the tool ends without a complaint before anything is kept.
            reader.waitForFinished(-1);
            if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
                throw AppError(QString::fromUtf8(reader.readAllStandardError()).trimmed());
        });
    } catch (const AppError& e) {
        reader.kill();
        reader.waitForFinished(-1);
        throw AppError(QStringLiteral("没有从 %1 恢复，数据库服务器 %2 上的数据没有改动。（%3）")
                           .arg(source, shop.describe(), e.text()));
    }
    reader.waitForFinished(-1);
    Schema::gatherStatistics(db);
}

} // namespace ServerBackup
