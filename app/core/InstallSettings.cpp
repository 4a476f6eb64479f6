/*
 * Answers for installation settings by name: a value that was set comes first, then the shipped
 * one from a single table. An object holds only what differs from the table, as loading stores
 * known names with a value and leaves the rest to the lookup. Several files are merged by laying
 * one over another, the first in the list on top. The same table decides which names a file may
 * set and provides the text of the template file. Values stay plain text until server() turns some
 * into a connection address, and only there are engine and port checked.
 */
#include "app/core/InstallSettings.h"

#include "store/engine/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// One row makes a setting complete: load() accepts its name, names() lists it and writeShipped()
// writes it. The comment must stay on one line, since only its start gets the "; " that makes
// load() skip it.
struct Entry {
    const char* name;
    const char* shipped; // UTF-8
    const char* comment; // UTF-8
};

// The one place where the shipped values live.
const Entry kEntries[] = {
    {"DatabasePassword", "Vl7RkQ93mz",
     "没有自己密钥文件的数据库文件 data.mdb 的密码（10 个字符），Excel 导入也用它；新建的店铺用自己的随机密钥"},
    {"DefaultPassword", "794", "新用户和重置后的缺省口令"},
    {"SupportContactText", "请联系技术支持，客服QQ：800012345", "Excel 导入失败时附在提示后的联系方式"},
    {"WebAddress", "https://www.velorin.cn", "产品网站地址（“官方网站”和状态栏）"},
    {"SupportContactNumber", "800012345", "客服QQ号码（“技术支持”菜单）"},
    {"UpdateInfoAddress", "https://update.velorin.cn/pellora/update.json", "升级信息文件地址（仅 HTTPS）"},
    {"UpdateProgramAddress", "https://update.velorin.cn/pellora/pellora", "升级程序下载地址（仅 HTTPS）"},
    {"UpdatePublicKey", "", "校验升级程序签名的 Ed25519 公钥（64 位十六进制）；为空时不检查升级"},
    {"AboutNotice", "本软件供商店进销存管理使用，欢迎提出宝贵意见。", "关于窗口中的说明文字"},
    {"AboutEmail", "support@velorin.cn", "关于窗口中的电子邮件地址"},
    {"Engine", "file",
     "数据库引擎：file（用户数据文件夹里的加密数据库文件 data.mdb）或 postgresql（数据库服务器，多台收银机共用）"},
    {"ServerAddress", "127.0.0.1", "数据库服务器的地址（Engine=postgresql 时）；不是本机时只用 TLS 连接并检查证书"},
    {"ServerPort", "5432", "数据库服务器的端口"},
    {"ServerDatabase", "pellora", "数据库服务器上店铺数据库的名称"},
    {"ServerUser", "pellora", "登录数据库服务器的用户名；密码是 DatabasePassword"},
    {"ServerCertificate", "", "检查服务器证书所用的证书机构文件（PEM）；为空时用系统的证书机构"},
};

// Names match exactly, upper and lower case included. The pointer leads into the static table, so
// it stays valid and the caller must not free it.
const Entry* find(const QString& name) {
    for (const Entry& e : kEntries)
        if (name == QLatin1String(e.name))
            return &e;
    return nullptr;
}

} // namespace

QStringList InstallSettings::names() {
    QStringList list;
    for (const Entry& e : kEntries)
        list << QLatin1String(e.name);
    return list;
}

// The folder is asked from Qt's application object, which therefore has to exist before this is
// called, and before loadInstalled() too.
QString InstallSettings::defaultFile() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pellora.ini"));
}

QString InstallSettings::systemFile() { return QStringLiteral("/etc/pellora/pellora.ini"); }

InstallSettings InstallSettings::loadInstalled() { return load(QStringList{defaultFile(), systemFile()}); }

InstallSettings InstallSettings::load(const QStringList& iniFiles) {
    InstallSettings s;
    // The later files only fill in what the earlier ones left out.
    for (auto file = iniFiles.crbegin(); file != iniFiles.crend(); ++file) {
        // Going from the last file to the first lets set() overwrite, so the first file wins. If
        // the first has port 6000 and the second port 5433 and user "shop", the result is 6000 and
        // "shop". The inner object lists only what its own file gave, so a shipped value never
        // covers one from another file.
        const InstallSettings one = load(*file);
        for (qsizetype i = 0; i < one.m_names.size(); ++i)
            s.set(one.m_names[i], one.m_values[i]);
    }
    return s;
}

// A file that is missing or cannot be opened is no error: the object stays empty, and each lookup
// gives the shipped value.
InstallSettings InstallSettings::load(const QString& iniFile) {
    InstallSettings s;
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return s;
    // Each line is "name=value"; the value is everything after the first "=" up to the end of the
    // line, taken literally (commas and semicolons included) less blanks at its ends. Lines that start
    // with ";" or "#" are comments, "[…]" lines are ignored. An empty value means the shipped one.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // This skips a line without "=" (-1) and one with nothing before it (0). Only the first
        // "=" divides, so "ServerUser = a=b" gives the name "ServerUser" and the value "a=b".
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // Unknown names are dropped without a message. An empty value is not stored, so it cannot
        // hide one from another file or an earlier line; of several lines with a value for the
        // same name, the last counts.
        if (find(name) && !value.isEmpty())
            s.set(name, value);
    }
    return s;
}

// An existing file is emptied on opening, so values edited in it are lost. What is written comes
// from the table, not from any loaded settings.
bool InstallSettings::writeShipped(const QString& iniFile) {
    QFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QByteArray text = "; Pellora installation settings (UTF-8).\n"
                      "; Each line is name=value. The value is everything after the first \"=\" up to the end of\n"
                      "; the line, taken literally: commas, semicolons and quotes are part of it; blanks at its\n"
                      "; ends are not. Lines starting with \";\" are comments. A missing file, line or value, or\n"
                      "; an empty value, means the shipped value written below.\n"
                      "[General]\n";
    for (const Entry& e : kEntries) {
        text += QByteArray("; ") + e.comment + '\n';
        text += QByteArray(e.name) + '=' + e.shipped + "\n";
    }
    // A failed write returns -1 and a partial one fewer bytes, so both count as failure.
    return file.write(text) == text.size();
}

std::optional<ServerAddress> InstallSettings::server() const {
    // Lower case is for the comparison only: "PostgreSQL" is accepted, while the error below
    // quotes the value as it was written. With "file" the method ends here, so a bad port does no
    // harm as long as no server is used.
    const QString engine = value(QStringLiteral("Engine")).toLower();
    if (engine == QLatin1String("file"))
        return std::nullopt;
    if (engine != QLatin1String("postgresql"))
        throw AppError(QStringLiteral("安装设置 Engine 的值“%1”无效：应为 file 或 postgresql。")
                           .arg(value(QStringLiteral("Engine"))));
    ServerAddress a;
    a.host = value(QStringLiteral("ServerAddress"));
    bool number = false;
    a.port = value(QStringLiteral("ServerPort")).toInt(&number);
    // Text such as "54a" fails to parse and clears the flag, while "70000" parses but is out of
    // range; both end in the same error, which quotes the text.
    if (!number || a.port < 1 || a.port > 65535)
        throw AppError(QStringLiteral("安装设置 ServerPort 的值“%1”不是有效的端口号（1～65535）。")
                           .arg(value(QStringLiteral("ServerPort"))));
    a.database = value(QStringLiteral("ServerDatabase"));
    a.user = value(QStringLiteral("ServerUser"));
    a.password = databasePassword();
    a.certificateFile = value(QStringLiteral("ServerCertificate"));
    return a;
}

// A name that is neither set nor in the table gives a null string, not an error, so a misspelt
// name goes unnoticed here.
QString InstallSettings::value(const QString& name) const {
    const int i = m_names.indexOf(name);
    if (i >= 0)
        return m_values[i];
    const Entry* e = find(name);
    return e ? QString::fromUtf8(e->shipped) : QString();
}

// The two lists are pairs by position: both branches keep them equally long and each name in them
// once, which value() and the merging in load() rely on. Names are not checked against the table
// here; load() does that before calling.
void InstallSettings::set(const QString& name, const QString& value) {
    const int i = m_names.indexOf(name);
    if (i >= 0) {
        m_values[i] = value;
    } else {
        m_names << name;
        m_values << value;
    }
}
