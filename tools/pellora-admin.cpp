// pellora-admin: the small administration tool for installers.
//   pellora-admin create PATH     creates an empty, encrypted shop database (never overwrites a file)
//   pellora-admin create          with Engine=postgresql: makes the shop's tables and super administrator
//                                 in the configured server database (refused when it holds tables)
//   pellora-admin copy FROM TO    copies a shop between engines: FROM and TO are each a shop file or the
//                                 word "server" (the configured server database); the target is made
//                                 new (a file that does not exist, a server database without tables)
//                                 in one transaction, and the records copied are counted
//   pellora-admin upgrade [PATH]  completes a shop an older version made: with Engine=postgresql the
//                                 server database's change feed, triggers, functions and indexes (a
//                                 till checks them and never makes them), then its statistics; with
//                                 PATH, the file's feed and indexes; and its version. A shop of an older
//                                 version is backed up first (a file into the backups folder beside it,
//                                 a server's archive into the current folder); a newer one is refused
//   pellora-admin convert PATH    gives a shop file of an older version the page size new shops have
//                                 (faster reads, a smaller file), after a complete backup beside it;
//                                 refused while a till has the file open
//   pellora-admin server-setup [options]
//                                 shares the shop of this PC's PostgreSQL server with the shop's other
//                                 PCs (see ServerSetup): run as root on the main PC; asks for the super
//                                 administrator's password when it makes the shop; a second run changes
//                                 nothing. Options: --host H --port P --superuser U (the password from
//                                 PGPASSWORD), --database D, --owner R, --till R, --state DIR, --join FILE, --address A
//                                 (more than once; the first goes into the join file), --network CIDR (more than once;
//                                 "local": this PC's networks), --no-restart
//   pellora-admin write-ini PATH  writes the installation settings file with its shipped values
//   pellora-admin pinyin          reads UTF-8 lines on standard input and writes the pinyin-initials key
//                                 of each, as the program stores it (for preparing import sheets)
#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "store/copies/FileBackup.h"
#include "store/copies/ShopCopy.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"
#include "store/text/Pinyin.h"
#include "store/text/Texts.h"
#include "tools/ServerSetup.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

namespace {

// The commands, to `stream`.
void writeUsage(QTextStream&& stream) {
    stream
        << "usage: pellora-admin create [PATH] | copy FROM TO | upgrade [PATH] | convert PATH | write-ini PATH | "
           "pinyin < lines\n"
           "       pellora-admin server-setup [--host H] [--port P] [--superuser U] [--database D] [--owner R]\n"
           "                                  [--till R] [--state DIR]\n"
           "                                  [--join FILE] [--address A]... [--network CIDR|local]... [--no-restart]\n"
           "                                  [--from SHOPFILE]  (move this PC's shop file into the new server shop)\n"
           "       (FROM and TO of a copy: a shop file, or \"server\" for the configured server database)\n"
           "       pellora-admin --help | --version\n";
}

// A call the commands do not take: the usage on the error stream.
int usage() {
    writeUsage(QTextStream(stderr));
    return 2;
}

// The installation's DefaultPassword, refused when the login could never take it.
QString usableDefaultPassword(const InstallSettings& install) {
    const QString password = install.defaultPassword();
    if (const QString breach = PasswordRuleBreach(password); !breach.isEmpty())
        throw AppError(QStringLiteral("pellora.ini 里的 DefaultPassword 在登录时无法输入：%1。").arg(breach));
    return password;
}

int create(const QStringList& args) {
    const InstallSettings install = InstallSettings::loadInstalled();
    try {
        const QString adminPassword = usableDefaultPassword(install);
        const std::optional<ServerAddress> server = install.server();
        if (server && args.isEmpty()) {
            Database db;
            db.open(*server);
            Schema::create(db, MakePasswordHash(adminPassword));
            QTextStream(stdout) << "created the shop in " << server->describe() << '\n';
            return 0;
        }
        if (args.size() != 1)
            return usage();
        Schema::createFile(args[0], install.databasePassword(), MakePasswordHash(adminPassword));
    } catch (const AppError& e) {
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
    QTextStream(stdout) << "created " << args[0] << '\n';
    return 0;
}

int copyShop(const QString& fromName, const QString& toName) {
    const InstallSettings install = InstallSettings::loadInstalled();
    const QString serverWord = QStringLiteral("server");
    try {
        const bool fromServer = fromName == serverWord, toServer = toName == serverWord;
        if (fromServer && toServer)
            throw AppError(QStringLiteral("源和目标不能都是数据库服务器。"));
        std::optional<ServerAddress> server;
        if (fromServer || toServer) {
            server = install.server();
            if (!server)
                throw AppError(QStringLiteral("没有配置数据库服务器（安装设置 Engine 不是 postgresql）。"));
        }
        Database from;
        if (fromServer)
            from.open(*server, Schema::tables());
        else
            from.open(fromName, ShopKey::of(fromName, install.databasePassword()), Schema::tables());
        Schema::checkColumns(from);
        QTextStream progress(stderr);
        ShopCopy::Counts counts;
        const auto fill = [&](Database& into) {
            counts = ShopCopy::copy(from, into, [&](const QString& table, qint64 records) {
                if (records % 100000 == 0)
                    progress << table << ": " << records << "...\n" << Qt::flush;
            });
        };
        const QString adminHash = MakePasswordHash(usableDefaultPassword(install));
        if (toServer) {
            Database into;
            into.open(*server);
            Transaction tx(into);
            Schema::create(into, adminHash);
            fill(into);
            tx.commit();
            Schema::gatherStatistics(into);
        } else {
            Schema::createFile(toName, install.databasePassword(), adminHash, fill);
        }
        QTextStream out(stdout);
        for (const ShopCopy::TableCount& c : counts)
            out << c.table << " (" << Schema::shopTable(c.table).described << "): " << c.records << '\n';
        out << "copied " << (fromServer ? server->describe() : fromName) << " to "
            << (toServer ? server->describe() : toName) << '\n';
        return 0;
    } catch (const AppError& e) {
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
}

int upgrade(const QStringList& args) {
    const InstallSettings install = InstallSettings::loadInstalled();
    try {
        Database db;
        const std::optional<ServerAddress> server = install.server();
        if (server && args.isEmpty())
            db.open(*server, Schema::tables());
        else if (args.size() == 1)
            db.open(args[0], ShopKey::of(args[0], install.databasePassword()), Schema::tables());
        else
            return usage();
        Schema::checkColumns(db);
        QTextStream out(stdout);
        const int stored = Schema::storedVersion(db);
        if (stored > Schema::version)
            Schema::checkVersion(db, {}); // refuses a shop a newer version upgraded
        if (stored < Schema::version) {
            // The shop as it was is kept whole before anything changes in it: beside a file in its backups
            // folder, a server's archive in the current folder.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString backup;
            if (args.size() == 1) {
                const QString folder = ShopFiles::backupFolder(QFileInfo(args[0]).absolutePath());
                ShopFiles::makePrivateFolder(folder);
                backup = QDir(folder).filePath(QStringLiteral("data-v%1-before-upgrade-%2.mdb").arg(stored).arg(stamp));
            } else {
                backup = QDir::current().absoluteFilePath(
                    QStringLiteral("pellora-v%1-before-upgrade-%2.backup").arg(stored).arg(stamp));
            }
            db.backupTo(backup);
            out << "backed up " << db.path() << " to " << backup << '\n';
        }
        const QStringList done = Schema::upgrade(db);
        out << (done.isEmpty() ? QStringLiteral("nothing to upgrade in ") : QStringLiteral("upgraded ")) << db.path()
            << (done.isEmpty() ? QString() : QStringLiteral(": ") + done.join(QStringLiteral(", "))) << '\n';
        return 0;
    } catch (const AppError& e) {
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
}

int convert(const QString& path) {
    const InstallSettings install = InstallSettings::loadInstalled();
    const QFileInfo file(path);
    // A backup of the day that is there already stays: this one takes the next free name.
    const QString backup = FileBackup::freeName(file.absoluteDir().filePath(
        QStringLiteral("%1-%2.backup.mdb").arg(file.completeBaseName(), QDate::currentDate().toString(Qt::ISODate))));
    try {
        if (!ShopCopy::convertPages(path, ShopKey::of(path, install.databasePassword()), backup)) {
            QTextStream(stdout) << file.absoluteFilePath() << " has the new page size already: nothing to convert\n";
            return 0;
        }
    } catch (const AppError& e) {
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
    QTextStream(stdout) << "converted " << file.absoluteFilePath() << " (the file as it was: " << backup << ")\n";
    return 0;
}

// A line typed at the terminal without showing it (or read from a pipe).
QString readSecret(const QString& prompt) {
    QTextStream err(stderr);
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << prompt << Qt::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // One reader for every line: a reader buffers more than the line it reads.
    static QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        err << '\n';
    }
    return line;
}

int serverSetup(const QStringList& args) {
    ServerSetup setup;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--no-restart")) {
            setup.restart = false;
            continue;
        }
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        if (option == QLatin1String("--host"))
            setup.host = value;
        else if (option == QLatin1String("--port"))
            setup.port = value.toInt();
        else if (option == QLatin1String("--superuser"))
            setup.superuser = value;
        else if (option == QLatin1String("--database"))
            setup.database = value;
        else if (option == QLatin1String("--owner"))
            setup.owner = value;
        else if (option == QLatin1String("--till"))
            setup.till = value;
        else if (option == QLatin1String("--state"))
            setup.stateFolder = value;
        else if (option == QLatin1String("--join"))
            setup.joinFile = value;
        else if (option == QLatin1String("--address"))
            setup.addresses << value;
        else if (option == QLatin1String("--network"))
            setup.networks << value;
        else if (option == QLatin1String("--from"))
            setup.fromFile = QFileInfo(value).absoluteFilePath();
        else
            return usage();
    }
    if (setup.port < 1 || setup.port > 65535)
        return usage();
    if (!setup.fromFile.isEmpty()) {
        try {
            setup.fromKey = ShopKey::of(setup.fromFile, InstallSettings::loadInstalled().databasePassword());
        } catch (const AppError& e) {
            QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
            return 1;
        }
    }
    setup.askAdminPassword = [] {
        const QString first = readSecret(QStringLiteral("新店铺“超级管理员”的密码："));
        const QString again = readSecret(QStringLiteral("再输入一次："));
        if (first != again)
            throw AppError(QStringLiteral("两次输入的密码不一致，店铺没有建立。"));
        return first;
    };
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    try {
        setup.run(out);
    } catch (const AppError& e) {
        out << Qt::flush;
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
    return 0;
}

int pinyinKeys() {
    QTextStream in(stdin);
    QTextStream out(stdout);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line))
        out << PinyinInitials(Texts::trimControl(line)) << '\n';
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        writeUsage(QTextStream(stdout));
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        QTextStream(stdout) << "pellora-admin " << PELLORA_VERSION << '\n';
        return 0;
    }
    if (!args.isEmpty() && args.size() <= 2 && args[0] == QLatin1String("create"))
        return create(args.mid(1));
    if (args.size() == 3 && args[0] == QLatin1String("copy"))
        return copyShop(args[1], args[2]);
    if (!args.isEmpty() && args.size() <= 2 && args[0] == QLatin1String("upgrade"))
        return upgrade(args.mid(1));
    if (args.size() == 2 && args[0] == QLatin1String("convert"))
        return convert(args[1]);
    if (args.size() == 1 && args[0] == QLatin1String("pinyin"))
        return pinyinKeys();
    if (!args.isEmpty() && args[0] == QLatin1String("server-setup"))
        return serverSetup(args.mid(1));
    if (args.size() == 2 && args[0] == QLatin1String("write-ini"))
        return InstallSettings::writeShipped(args[1]) ? 0 : 1;
    return usage();
}
