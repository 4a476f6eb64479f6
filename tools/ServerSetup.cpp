#include "tools/ServerSetup.h"

#include "app/core/Passwords.h"
#include "app/core/ShopPlace.h"
#include "store/copies/ShopCopy.h"
#include "store/copies/ShopFiles.h"
#include "store/engine/Database.h"
#include "store/engine/Errors.h"
#include "store/engine/Transaction.h"
#include "store/schema/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <vector>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names go into statements as they are: only plain lower-case names are taken.
QString checkedName(const QString& name, const char* what) {
    // The first character is a letter or underscore, followed by up to 62 more, which keeps to
    // PostgreSQL's limit of 63 bytes for a name. "shop_1" passes; "Shop" and "1shop" throw.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!plain.match(name).hasMatch())
        throw AppError(QStringLiteral("%1“%2”无效：只能用小写字母、数字和下划线。").arg(QLatin1String(what), name));
    return name;
}

// A file that is missing or cannot be opened reads the same as an empty one. The callers use this:
// no password file means a new password, no names file means a new certificate.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs openssl with its arguments (no shell); throws with what it said.
void openssl(const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        throw AppError(QStringLiteral("找不到 openssl（Debian 软件包 openssl）。"));
    QProcess p;
    p.start(program, arguments);
    // The wait also fails if the program never started or is still running after 60 seconds. A
    // crash is tested apart from the exit code, which means nothing after one.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw AppError(QStringLiteral("openssl 出错：%1").arg(QString::fromUtf8(p.readAllStandardError()).trimmed()));
}

// Root connects to the local socket as the cluster's owner (peer login): its user id for the moment of
// connecting.
class AsClusterOwner {
public:
    explicit AsClusterOwner(const QString& host, const QString& superuser) {
        if (geteuid() != 0 || !host.startsWith(QLatin1Char('/')))
            return;
        const passwd* owner = getpwnam(superuser.toLocal8Bit().constData());
        if (!owner)
            throw AppError(QStringLiteral("这台电脑上没有用户 %1：PostgreSQL（Debian 软件包 postgresql）装好了吗？")
                               .arg(superuser));
        m_changed = setegid(owner->pw_gid) == 0 && seteuid(owner->pw_uid) == 0;
    }
    ~AsClusterOwner() {
        // Root again, or no further step: the rest of the set-up must not run as someone else.
        if (m_changed && (seteuid(0) != 0 || setegid(0) != 0))
            std::abort();
    }

private:
    bool m_changed = false;
};

// Connects as the superuser and sets no password in the address.
void connectAs(Database& db, const ServerSetup& s, const QString& database) {
    ServerAddress a;
    a.host = s.host;
    a.port = s.port;
    a.database = database;
    a.user = s.superuser;
    // This object is used for its lifetime alone: it must be created before the connection is
    // opened and stay alive until that is done. Everything after the return runs under the former
    // user id again.
    const AsClusterOwner owner(s.host, s.superuser);
    db.open(a);
}

// Tells whether the query gives at least one row; the row's content is not looked at.
bool exists(Database& db, const QString& sql, const QVariantList& values) {
    Statement st = db.prepare(sql);
    st.bind(values);
    return st.step();
}

// Gives the first column of the first row as text, or an empty string when there is no row.
// Numbers arrive as text too, hence the comparisons with "0" further down.
QString single(Database& db, const QString& sql, const QVariantList& values = {}) {
    Statement st = db.prepare(sql);
    st.bind(values);
    return st.step() ? st.text(0) : QString();
}

// The PC's own IPv4 addresses and networks, not the loopback.
void localNetworks(QStringList& addresses, QStringList& networks) {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            addresses << e.ip().toString();
            const int length = e.prefixLength();
            const quint32 mask = length == 0 ? 0 : ~quint32(0) << (32 - length);
            networks << QStringLiteral("%1/%2").arg(QHostAddress(e.ip().toIPv4Address() & mask).toString()).arg(length);
        }
    }
}

// Keeps a file as its owner (and the owner of `like`) alone may read it.
void writeOwned(const QString& path, const QByteArray& bytes, const QString& like, bool secret) {
    ShopFiles::writePrivateFile(path, bytes);
    struct stat owner {};
    if (geteuid() == 0 && ::stat(QFile::encodeName(like).constData(), &owner) == 0 &&
        ::chown(QFile::encodeName(path).constData(), owner.st_uid, owner.st_gid) != 0)
        throw AppError(QStringLiteral("%1 的所有者改不了：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!secret)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// These two lines mark the program's own part of the access rules. A later run finds the old block
// by their exact text, so changing either one would leave blocks written before unrecognised.
const char* const hbaBegin = "# pellora server-setup: the shop's tills on the local network, over TLS only";
const char* const hbaEnd = "# pellora server-setup end";

} // namespace

void ServerSetup::run(QTextStream& out) {
    checkedName(database, "数据库名");
    checkedName(owner, "角色名");
    checkedName(till, "角色名");
    bool changed = false;
    auto say = [&](const QString& line) {
        out << "  " << line << '\n' << Qt::flush;
        changed = true;
    };
    out << "设置数据库服务器（" << host << ':' << port << "）……\n" << Qt::flush;

    Database server;
    connectAs(server, *this, QStringLiteral("postgres"));
    // A shop file to move: it opens with its key, and the server's shop holds no records yet; checked
    // before anything is changed on either side.
    Database moving;
    if (!fromFile.isEmpty()) {
        if (!QFileInfo::exists(fromFile))
            throw AppError(QStringLiteral("没有找到店铺文件 %1。").arg(QDir::toNativeSeparators(fromFile)));
        try {
            moving.open(fromFile, fromKey, Schema::tables());
        } catch (const DbError& e) {
            throw AppError(QStringLiteral("店铺文件 %1 打不开（它的密钥文件 %2 缺少或不对？）：%3")
                               .arg(QDir::toNativeSeparators(fromFile),
                                    QDir::toNativeSeparators(ShopFiles::keyFile(fromFile)), e.text()));
        }
        if (exists(server, QStringLiteral("select 1 from pg_database where datname=?"), {database})) {
            Database probe;
            connectAs(probe, *this, database);
            if (!probe.tableColumns(QStringLiteral("data")).isEmpty()) {
                qint64 records = 0;
                for (const auto& [table, count] : Schema::recordCounts(probe))
                    if (table == Schema::Stock::table || table == Schema::Sale::table)
                        records += count;
                if (records > 0)
                    throw AppError(
                        QStringLiteral("服务器上的店铺数据库 %1 已经有 %2 条入库和销售记录，不能把店铺文件迁入其中；"
                                       "两边都没有改动。")
                            .arg(database)
                            .arg(records));
            }
        }
    }
    // The super administrator's password of a shop still to be made is asked, and checked, before anything
    // is made.
    QString adminPassword;
    auto askPassword = [&] {
        adminPassword = askAdminPassword ? askAdminPassword() : QString();
        if (adminPassword.isEmpty())
            throw AppError(QStringLiteral("没有输入超级管理员的密码，店铺没有建立。"));
        if (const QString breach = PasswordRuleBreach(adminPassword); !breach.isEmpty())
            throw AppError(breach + QStringLiteral("（登录时只能输入这些），店铺没有建立。"));
    };
    bool shopMissing = !exists(server, QStringLiteral("select 1 from pg_database where datname=?"), {database});
    if (!shopMissing) {
        Database probe;
        connectAs(probe, *this, database);
        shopMissing = probe.tableColumns(QStringLiteral("data")).isEmpty();
    }
    if (shopMissing && fromFile.isEmpty())
        askPassword();
    // 1. The roles: the owner cannot log in; the till may only log in.
    if (!exists(server, QStringLiteral("select 1 from pg_roles where rolname=?"), {owner})) {
        server.execute(QStringLiteral("create role %1 nologin").arg(owner));
        say(QStringLiteral("建立了角色 %1：店铺数据表的主人，不能登录").arg(owner));
    }
    ShopFiles::makePrivateFolder(stateFolder);
    const QString passwordFile = QDir(stateFolder).filePath(QStringLiteral("till-password"));
    QString password = QString::fromUtf8(readAll(passwordFile)).trimmed();
    const bool tillExists = exists(server, QStringLiteral("select 1 from pg_roles where rolname=?"), {till});
    if (!tillExists || password.isEmpty()) {
        if (password.isEmpty())
            password = MakeRandomPassword();
        // Made here of letters and digits only: nothing in it can end the quoted text.
        const QString attributes =
            QStringLiteral("login nosuperuser nocreatedb nocreaterole noreplication password '%1'").arg(password);
        server.execute((tillExists ? QStringLiteral("alter role %1 %2") : QStringLiteral("create role %1 %2"))
                           .arg(till, attributes));
        ShopFiles::writePrivateFile(passwordFile, password.toUtf8() + '\n');
        say(QStringLiteral("%1了角色 %2：收银机登录用，只能读写店铺的数据，密码存放在 %3")
                .arg(tillExists ? QStringLiteral("重设") : QStringLiteral("建立"), till, passwordFile));
    }
    // 2. The database, the owner's.
    if (!exists(server, QStringLiteral("select 1 from pg_database where datname=?"), {database})) {
        server.execute(
            QStringLiteral("create database %1 owner %2 encoding 'UTF8' template template0").arg(database, owner));
        say(QStringLiteral("建立了数据库 %1").arg(database));
    }
    // 3. The shop's tables, made as the owner.
    Database shop;
    connectAs(shop, *this, database);
    if (shop.tableColumns(QStringLiteral("data")).isEmpty()) {
        // A shop moved in brings its own users: the one made here is replaced by them.
        if (adminPassword.isEmpty() && fromFile.isEmpty())
            askPassword();
        shop.execute(QStringLiteral("set role %1").arg(owner));
        Schema::create(shop, MakePasswordHash(fromFile.isEmpty() ? adminPassword : MakeRandomPassword()));
        shop.execute(QStringLiteral("reset role"));
        say(QStringLiteral("在数据库 %1 里建立了店铺，超级管理员的密码是刚才输入的").arg(database));
    }
    // 4. The till's rights: connect, and read and write the shop's tables and sequences; nobody else
    // connects. What the owner makes later (an upgrade) is the till's the same way.
    const QString missingRights = single(
        shop,
        QStringLiteral(
            "select (select count(*) from pg_class c join pg_namespace n on n.oid=c.relnamespace where "
            "n.nspname='public' and case when c.relkind in ('r','p') then (case when c.relname in ('changefeed', "
            "'changefeed_epoch', 'pellora_meta') then not has_table_privilege(?, c.oid, 'select') or "
            "has_table_privilege(?, c.oid, 'insert') or has_table_privilege(?, c.oid, 'update') or "
            "has_table_privilege(?, c.oid, 'delete') else not has_table_privilege(?, c.oid, "
            "'select,insert,update,delete') end) else false end) + "
            "(select count(*) from pg_class c join pg_namespace n on n.oid=c.relnamespace where n.nspname='public' and "
            "case when c.relkind='S' then not has_sequence_privilege(?, c.oid, 'usage,select,update') else false end) "
            "+ "
            "(select count(*) from pg_database where datname=current_database() and (datacl is null or "
            "exists (select 1 from aclexplode(datacl) a where a.grantee=0))) + "
            "(case when has_database_privilege(?, current_database(), 'connect') and "
            "has_schema_privilege(?, 'public', 'usage') then 0 else 1 end) + "
            "(case when (select count(*) from pg_default_acl d join pg_roles r on r.oid=d.defaclrole where "
            "r.rolname=?) >= 2 then 0 else 1 end)"),
        {till, till, till, till, till, till, till, till, owner});
    if (missingRights != QLatin1String("0")) {
        for (const QString& statement : {
                 QStringLiteral("revoke all on database {database} from public"),
                 QStringLiteral("grant connect on database {database} to {till}"),
                 QStringLiteral("grant usage on schema public to {till}"),
                 QStringLiteral("grant select, insert, update, delete on all tables in schema public to {till}"),
                 // The shop's own machinery the till only reads: its functions write the feed.
                 QStringLiteral("revoke insert, update, delete, truncate on changefeed, changefeed_epoch, pellora_meta "
                                "from {till}"),
                 QStringLiteral("grant usage, select, update on all sequences in schema public to {till}"),
                 QStringLiteral("grant execute on all functions in schema public to {till}"),
                 QStringLiteral(
                     "alter default privileges for role {owner} in schema public grant select, insert, update, "
                     "delete on tables to {till}"),
                 QStringLiteral(
                     "alter default privileges for role {owner} in schema public grant usage, select, update "
                     "on sequences to {till}"),
             })
            shop.execute(QString(statement)
                             .replace(QLatin1String("{database}"), database)
                             .replace(QLatin1String("{till}"), till)
                             .replace(QLatin1String("{owner}"), owner));
        say(QStringLiteral("角色 %1 可以连接数据库 %2，读写其中的数据表（变更记录和版本只能读）；其他角色不能连接")
                .arg(till, database));
    }

    // 5. TLS: an authority of the shop's own signs the server's certificate for the PC's names.
    QStringList ownAddresses, ownNetworks;
    localNetworks(ownAddresses, ownNetworks);
    // "--network local": the networks this PC is on.
    if (networks == QStringList{QStringLiteral("local")})
        networks = ownNetworks;
    QStringList names{QHostInfo::localHostName()};
    // The loopback too: this PC's own till reaches the server there (its shop moved in with --from).
    for (const QString& n : addresses + ownAddresses + QStringList{QStringLiteral("127.0.0.1")})
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    const QString caKey = QDir(stateFolder).filePath(QStringLiteral("ca.key"));
    const QString caCertificate = QDir(stateFolder).filePath(QStringLiteral("ca.pem"));
    bool newAuthority = false;
    if (!QFile::exists(caKey) || !QFile::exists(caCertificate)) {
        openssl({QStringLiteral("req"),      QStringLiteral("-x509"),
                 QStringLiteral("-new"),     QStringLiteral("-nodes"),
                 QStringLiteral("-newkey"),  QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                 QStringLiteral("-keyout"),  caKey,
                 QStringLiteral("-out"),     caCertificate,
                 QStringLiteral("-days"),    QStringLiteral("7300"),
                 QStringLiteral("-subj"),    QStringLiteral("/CN=Pellora shop authority %1").arg(names.first()),
                 QStringLiteral("-addext"),  QStringLiteral("basicConstraints=critical,CA:TRUE"),
                 QStringLiteral("-addext"),  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
        QFile::setPermissions(caKey, QFile::ReadOwner | QFile::WriteOwner);
        newAuthority = true;
        say(QStringLiteral("建立了店铺自己的证书颁发机构 %1").arg(caCertificate));
    }
    const QString dataFolder = single(server, QStringLiteral("select current_setting('data_directory')"));
    const QString serverKey = QDir(dataFolder).filePath(QStringLiteral("pellora-server.key"));
    const QString serverCertificate = QDir(dataFolder).filePath(QStringLiteral("pellora-server.crt"));
    const QString namesFile = QDir(stateFolder).filePath(QStringLiteral("server-names"));
    // A certificate issued anew is read by the server at its next reload.
    bool newCertificate = false;
    const QByteArray namesText = names.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (newAuthority || readAll(namesFile) != namesText || !QFile::exists(serverKey) ||
        !QFile::exists(serverCertificate)) {
        const QString key = QDir(stateFolder).filePath(QStringLiteral("server.key"));
        const QString request = QDir(stateFolder).filePath(QStringLiteral("server.csr"));
        const QString certificate = QDir(stateFolder).filePath(QStringLiteral("server.crt"));
        const QString extensions = QDir(stateFolder).filePath(QStringLiteral("server.ext"));
        QStringList alternatives;
        for (const QString& n : names)
            alternatives << (QHostAddress(n).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + n;
        ShopFiles::writePrivateFile(extensions, ("subjectAltName=" + alternatives.join(QLatin1Char(',')) +
                                                 "\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n")
                                                    .toUtf8());
        openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), request, QStringLiteral("-subj"),
                 QStringLiteral("/CN=%1").arg(names.first())});
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                 caCertificate, QStringLiteral("-CAkey"), caKey, QStringLiteral("-set_serial"),
                 QString::number(QRandomGenerator::system()->generate64() >> 2), QStringLiteral("-days"),
                 QStringLiteral("3650"), QStringLiteral("-extfile"), extensions, QStringLiteral("-out"), certificate});
        writeOwned(serverKey, readAll(key), dataFolder, true);
        writeOwned(serverCertificate, readAll(certificate), dataFolder, false);
        for (const QString& f : {key, request, certificate, extensions})
            QFile::remove(f);
        ShopFiles::writePrivateFile(namesFile, namesText);
        newCertificate = true;
        say(QStringLiteral("签发了服务器证书（%1），放在 %2").arg(names.join(QStringLiteral("、")), dataFolder));
    }

    // 6. The server's settings, as the files have them once read again.
    bool reload = newCertificate;
    // The server listens beyond this PC only when the owner asked for tills on other PCs (--network).
    std::vector<std::pair<QString, QString>> settings{
        {QStringLiteral("ssl"), QStringLiteral("on")},
        {QStringLiteral("ssl_cert_file"), serverCertificate},
        {QStringLiteral("ssl_key_file"), serverKey},
    };
    if (!networks.isEmpty())
        settings.emplace_back(QStringLiteral("listen_addresses"), QStringLiteral("*"));
    // Debian's clusters read a folder of settings files (include_dir 'conf.d' beside postgresql.conf): the
    // settings go into a file of their own there, where an administrator looks for them; a cluster without one
    // takes them through ALTER SYSTEM.
    const QString configFile = single(server, QStringLiteral("select current_setting('config_file')"));
    const QString confFolder = QFileInfo(configFile).dir().filePath(QStringLiteral("conf.d"));
    static const QRegularExpression includesConfD(QStringLiteral("^\\s*include_dir\\s*=\\s*'conf\\.d'"),
                                                  QRegularExpression::MultilineOption);
    if (QDir(confFolder).exists() && includesConfD.match(QString::fromUtf8(readAll(configFile))).hasMatch()) {
        const QString confFile = QDir(confFolder).filePath(QStringLiteral("pellora.conf"));
        QByteArray text = "# Written by pellora-admin server-setup: TLS for the shop's tills";
        text += networks.isEmpty() ? QByteArray(".\n") : QByteArray(", and listening on the network for them.\n");
        for (const auto& [name, value] : settings)
            text += QStringLiteral("%1 = '%2'\n")
                        .arg(name, QString(value).replace(QLatin1Char('\''), QStringLiteral("''")))
                        .toUtf8();
        if (readAll(confFile) != text) {
            writeOwned(confFile, text, configFile, false);
            say(QStringLiteral("服务器设置写在 %1").arg(confFile));
            reload = true;
        }
        // A value an earlier run set through ALTER SYSTEM would stand over the file: it goes.
        for (const auto& [name, value] : settings)
            if (single(server,
                       QStringLiteral("select count(*) from pg_file_settings where name=? and sourcefile like "
                                      "'%postgresql.auto.conf'"),
                       {name}) != QLatin1String("0")) {
                server.execute(QStringLiteral("alter system reset %1").arg(name));
                reload = true;
            }
        settings.clear();
    }
    for (const auto& [name, value] : settings) {
        const QString configured =
            single(server,
                   QStringLiteral("select coalesce((select setting from pg_file_settings where name=? "
                                  "order by seqno desc limit 1), current_setting(?))"),
                   {name, name});
        if (configured == value)
            continue;
        // Values of this program's own making; the quotes of a path are doubled all the same.
        server.execute(QStringLiteral("alter system set %1 = '%2'")
                           .arg(name, QString(value).replace(QLatin1Char('\''), QStringLiteral("''"))));
        say(QStringLiteral("服务器设置 %1 = %2").arg(name, value));
        reload = true;
    }

    // 7. The access rules: the till, to the shop's database only, from the local networks over TLS and from
    // this PC itself; to any other database of the cluster, never. The first rule that matches decides, so
    // they stand before the cluster's own.
    const QString hbaFile = single(server, QStringLiteral("select current_setting('hba_file')"));
    const QStringList allowed = networks.isEmpty() ? ownNetworks : networks;
    QByteArray block = QByteArray(hbaBegin) + '\n';
    for (const QString& network : allowed)
        block += QStringLiteral("hostssl %1 %2 %3 scram-sha-256\n").arg(database, till, network).toUtf8();
    for (const char* loopback : {"127.0.0.1/32", "::1/128"})
        block += QStringLiteral("host %1 %2 %3 scram-sha-256\n").arg(database, till, QLatin1String(loopback)).toUtf8();
    block += QStringLiteral("host all %1 all reject\n").arg(till).toUtf8();
    block += QByteArray(hbaEnd) + '\n';
    QByteArray hba = readAll(hbaFile);
    if (!hba.contains(block)) {
        const qsizetype begin = hba.indexOf(hbaBegin);
        const qsizetype end = hba.indexOf(hbaEnd);
        if (begin >= 0 && end > begin)
            hba.remove(begin, end + qsizetype(strlen(hbaEnd)) + 1 - begin);
        hba.prepend(block);
        QFile file(hbaFile); // written in place: its owner and mode stay
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(hba) != hba.size())
            throw AppError(QStringLiteral("无法写入 %1：%2").arg(hbaFile, file.errorString()));
        say(QStringLiteral("访问规则（%1）：%2 只能连接数据库 %3，从 %4 加密连接或在本机连接")
                .arg(hbaFile, till, database, allowed.join(QStringLiteral("、"))));
        reload = true;
    }
    if (reload) {
        server.execute(QStringLiteral("select pg_reload_conf()"));
        say(QStringLiteral("服务器重新读取了设置"));
        QThread::msleep(300);
        const bool pending = single(server, QStringLiteral("select count(*) from pg_settings where pending_restart")) !=
                             QLatin1String("0");
        static const QRegularExpression debianCluster(QStringLiteral("^/var/lib/postgresql/([0-9]+)/([^/]+)/?$"));
        const QRegularExpressionMatch cluster = debianCluster.match(dataFolder);
        const QString control = QStandardPaths::findExecutable(QStringLiteral("pg_ctlcluster"));
        if (pending && restart && geteuid() == 0 && cluster.hasMatch() && !control.isEmpty()) {
            server.close();
            shop.close();
            QProcess p;
            p.start(control, {cluster.captured(1), cluster.captured(2), QStringLiteral("restart")});
            if (!p.waitForFinished(120000) || p.exitCode() != 0)
                throw AppError(
                    QStringLiteral("数据库服务器没有重启：%1").arg(QString::fromUtf8(p.readAllStandardError())));
            say(QStringLiteral("重启了数据库服务器，它现在在网络上接受连接"));
            // The steps after this one work on the restarted server.
            connectAs(server, *this, QStringLiteral("postgres"));
            connectAs(shop, *this, database);
        } else if (pending) {
            out << "  还需要重启数据库服务器（sudo systemctl restart postgresql），它才会在网络上接受连接。\n";
        }
    }

    // 8. The join file for the other PCs.
    JoinFile join;
    join.server.host = !addresses.isEmpty()      ? addresses.first()
                       : !ownAddresses.isEmpty() ? ownAddresses.first()
                                                 : names.first();
    join.server.port = port;
    join.server.database = database;
    join.server.user = till;
    join.server.password = password;
    join.authority = readAll(caCertificate);
    const QString joined = QFileInfo(joinFile).absoluteFilePath();
    // The kept password is tried first, as a till would use it: a till may have changed it since
    // ("更换数据库密钥"), and a join file that cannot log in is never written.
    {
        ServerAddress tillLogin;
        tillLogin.host = host.startsWith(QLatin1Char('/')) || host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
        tillLogin.port = port;
        tillLogin.database = database;
        tillLogin.user = till;
        tillLogin.password = password;
        try {
            Database probe;
            probe.open(tillLogin);
        } catch (const DbError& e) {
            throw AppError(
                QStringLiteral("加入文件没有写出：%1 里保存的密码已不能登录角色 %2（可能在一台收银机上用“更换数据库"
                               "密钥”换过密码；那台电脑保存了新的加入文件）。要重设密码，请删除 %1 后再运行 "
                               "server-setup（之后每台电脑都要重新导入加入文件）。（%3）")
                    .arg(passwordFile, till, e.text()));
        }
    }
    const QByteArray before = readAll(joined);
    join.write(joined);
    if (readAll(joined) != before)
        say(QStringLiteral("写出了加入文件 %1：其他电脑首次启动时选“连接店铺服务器”并导入它（其中有密码，用完请删除）")
                .arg(joined));
    // 9. The shop file moved in, all or nothing, last: a step above that failed leaves the server's shop empty
    // for the next run. The file then goes out of the way, and its folder joins the server.
    if (!fromFile.isEmpty()) {
        const QString backup =
            fromFile + QStringLiteral(".before-server-%1.mdb")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
        shop.execute(QStringLiteral("set role %1").arg(owner));
        ShopCopy::Counts counts;
        {
            Transaction tx(shop);
            // What is being copied, a line per table and one every second or so on a large one.
            QString current;
            qint64 currentCount = 0;
            QElapsedTimer sinceLine;
            sinceLine.start();
            auto tell = [&] {
                if (!current.isEmpty())
                    out << "  迁入 " << current << "：" << currentCount << " 条\n" << Qt::flush;
                sinceLine.restart();
            };
            counts = ShopCopy::moveFile(moving, fromKey, backup, shop, [&](const QString& table, qint64 records) {
                if (table != current) {
                    tell();
                    current = table;
                } else if (sinceLine.elapsed() > 1000) {
                    currentCount = records;
                    tell();
                }
                currentCount = records;
            });
            tell();
            tx.commit();
        }
        shop.execute(QStringLiteral("reset role"));
        Schema::gatherStatistics(shop);
        moving.close();
        qint64 records = 0;
        for (const ShopCopy::TableCount& c : counts)
            records += c.records;
        say(QStringLiteral("把店铺文件 %1 的 %2 条记录迁入了数据库 %3（逐表核对了记录数；迁移前的备份：%4）")
                .arg(QDir::toNativeSeparators(fromFile))
                .arg(records)
                .arg(database, QDir::toNativeSeparators(backup)));
        const QString moved = fromFile + QStringLiteral(".moved-to-server");
        const QString key = ShopFiles::keyFile(fromFile);
        if (!QFile::rename(fromFile, moved))
            throw AppError(
                QStringLiteral("店铺已迁入服务器，但店铺文件 %1 没能改名为 %2；请手工改名，免得收银机再打开它。")
                    .arg(QDir::toNativeSeparators(fromFile), QDir::toNativeSeparators(moved)));
        if (QFileInfo::exists(key))
            QFile::rename(key, ShopFiles::keyFile(moved));
        const QString folder = QFileInfo(fromFile).absolutePath();
        // This PC reaches its own server on the loopback; what is written into the user's folder stays the
        // user's, also when server-setup runs as root.
        JoinFile local = join;
        local.server.host = host.startsWith(QLatin1Char('/')) || host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
        local.keepIn(folder);
        struct stat owner {};
        if (::stat(QFile::encodeName(folder).constData(), &owner) == 0 && ::geteuid() == 0 && owner.st_uid != 0)
            for (const QString& written :
                 {ShopFiles::serverFile(folder), QDir(folder).filePath(QStringLiteral("server-ca.pem")), backup,
                  ShopFiles::keyFile(backup), joined})
                if (QFileInfo::exists(written) &&
                    ::chown(QFile::encodeName(written).constData(), owner.st_uid, owner.st_gid) != 0)
                    throw AppError(
                        QStringLiteral("%1 没能交给店铺文件夹的主人。").arg(QDir::toNativeSeparators(written)));
        say(QStringLiteral("店铺文件改名为 %1；这台电脑（店铺文件夹 %2）现在是服务器的第一台收银机")
                .arg(QDir::toNativeSeparators(moved), QDir::toNativeSeparators(folder)));
    }
    if (!changed)
        out << "  一切都已设置好，没有改动。\n";
    else if (networks.isEmpty())
        out << "  服务器只在这台电脑上接受连接；要让其他电脑的收银机连接，请加上 --network（本店的网段，例如 "
               "192.168.1.0/24）再运行一次。\n";
    else
        out << "  如果这台电脑开着防火墙，请允许其他电脑连接 TCP 端口 " << port << "。\n";
}
