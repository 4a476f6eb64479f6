/*
 * Keeps the installation's settings as a table of shipped values plus the overrides read from an
 * ini file. load() stores only the keys the file holds, and value() looks among these overrides
 * before it falls back to the table. writeShipped() writes the same table out as a commented ini
 * file, so an entry added to the table is at once known to reading, writing and names().
 */
#include "app/InstallSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

struct Entry {
    const char* name;
    const char* shipped; // UTF-8
    const char* comment; // UTF-8
};

// The one place where the shipped values live.
const Entry kEntries[] = {
    {"DatabasePassword", "Vl7RkQ93mz", "数据库文件 data.mdb 的密码（10 个字符），Excel 导入也用它"},
    {"DefaultPassword", "794", "新用户和重置后的缺省口令"},
    {"SupportContactText", "请联系技术支持，客服QQ：800012345", "Excel 导入失败时附在提示后的联系方式"},
    {"WebAddress", "https://www.velorin.cn", "产品网站地址（“官方网站”和状态栏）"},
    {"SupportContactNumber", "800012345", "客服QQ号码（“技术支持”菜单）"},
    {"UpdateInfoAddress", "https://update.velorin.cn/pellora/update.json", "升级信息文件地址（仅 HTTPS）"},
    {"UpdateProgramAddress", "https://update.velorin.cn/pellora/pellora", "升级程序下载地址（仅 HTTPS）"},
    {"UpdatePublicKey", "", "校验升级程序签名的 Ed25519 公钥（十六进制）；为空时不安装任何下载"},
    {"AboutNotice", "本软件供商店进销存管理使用，欢迎提出宝贵意见。", "关于窗口中的说明文字"},
    {"AboutEmail", "support@velorin.cn", "关于窗口中的电子邮件地址"},
};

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

QString InstallSettings::defaultFile() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pellora.ini"));
}

// A missing file gives an object without overrides, so value() then answers from the table.
InstallSettings InstallSettings::load(const QString& iniFile) {
    InstallSettings s;
    if (!QFile::exists(iniFile))
        return s;
    QSettings ini(iniFile, QSettings::IniFormat);
    for (const Entry& e : kEntries) {
        // Keys in the file that the table does not list are ignored; a key that is present but
        // empty still counts and hides the shipped value.
        const QVariant v = ini.value(QLatin1String(e.name));
        if (v.isValid())
            s.set(QLatin1String(e.name), v.toString());
    }
    return s;
}

// Truncates an existing file, so values edited in it are lost. A failed open and a short write
// both return false.
bool InstallSettings::writeShipped(const QString& iniFile) {
    QFile file(iniFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QByteArray text = "; Pellora installation settings. A missing file or value means the shipped value below.\n"
                      "[General]\n";
    for (const Entry& e : kEntries) {
        text += QByteArray("; ") + e.comment + '\n';
        text += QByteArray(e.name) + '=' + e.shipped + "\n";
    }
    return file.write(text) == text.size();
}

QString InstallSettings::value(const QString& name) const {
    const int i = m_names.indexOf(name);
    if (i >= 0)
        return m_values[i];
    const Entry* e = find(name);
    return e ? QString::fromUtf8(e->shipped) : QString();
}

// m_names and m_values are parallel lists: equal indexes belong together, so both must grow in the
// same step.
void InstallSettings::set(const QString& name, const QString& value) {
    const int i = m_names.indexOf(name);
    if (i >= 0) {
        m_values[i] = value;
    } else {
        m_names << name;
        m_values << value;
    }
}
