// pellora-admin: the small administration tool for installers.
//   pellora-admin create PATH     creates an empty, encrypted shop database (never overwrites a file)
//   pellora-admin create          with Engine=postgresql: makes the shop's tables and super administrator
//                                 in the configured server database (refused when it holds tables)
//   pellora-admin write-ini PATH  writes the installation settings file with its shipped values
//   pellora-admin pinyin          reads UTF-8 lines on standard input and writes the pinyin-initials key
//                                 of each, as the program stores it (for preparing import sheets)
#include "app/core/InstallSettings.h"
#include "app/core/Passwords.h"
#include "store/Database.h"
#include "store/Errors.h"
#include "store/Pinyin.h"
#include "store/Schema.h"
#include "store/Texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

int usage() {
    QTextStream(stderr) << "usage: pellora-admin create [PATH] | write-ini PATH | pinyin < lines\n";
    return 2;
}

int create(const QStringList& args) {
    const InstallSettings install = InstallSettings::load(InstallSettings::defaultFile());
    try {
        const std::optional<ServerAddress> server = install.server();
        if (server && args.isEmpty()) {
            Database db;
            db.open(*server);
            Schema::create(db, MakePasswordHash(install.defaultPassword()));
            QTextStream(stdout) << "created the shop in " << server->describe() << '\n';
            return 0;
        }
        if (args.size() != 1)
            return usage();
        Schema::createFile(args[0], install.databasePassword(), MakePasswordHash(install.defaultPassword()));
    } catch (const AppError& e) {
        QTextStream(stderr) << "pellora-admin: " << e.text() << '\n';
        return 1;
    }
    QTextStream(stdout) << "created " << args[0] << '\n';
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
    if (!args.isEmpty() && args.size() <= 2 && args[0] == QLatin1String("create"))
        return create(args.mid(1));
    if (args.size() == 1 && args[0] == QLatin1String("pinyin"))
        return pinyinKeys();
    if (args.size() == 2 && args[0] == QLatin1String("write-ini"))
        return InstallSettings::writeShipped(args[1]) ? 0 : 1;
    return usage();
}
