#include "windows/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopShortcut {

namespace {
// Exec quoting of the desktop entry format: the path in double quotes, with \, ", ` and $ escaped.
QString quotedForExec(const QString& path) {
    QString escaped;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    // A backslash in a string value is itself escaped once more.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
// Other string values: backslashes, line ends and tabs escaped.
QString plainValue(const QString& text) {
    QString v = text;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    v.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return v;
}
} // namespace

QString entryText(const QString& program, const QString& icon) {
    const QFileInfo file(program);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Velorin进销存\n"
                          "Comment=Velorin进销存\n"
                          "Exec=%1\n"
                          "Path=%2\n"
                          "%3"
                          "Terminal=false\n"
                          "Categories=Office;\n")
        .arg(quotedForExec(file.absoluteFilePath()), plainValue(file.absolutePath()),
             icon.isEmpty() ? QString() : QStringLiteral("Icon=%1\n").arg(plainValue(icon)));
}

bool refresh(const QString& desktopFolder, const QString& program, const QString& icon) {
    if (desktopFolder.isEmpty() || !QDir(desktopFolder).exists())
        return false;
    QSaveFile file(QDir(desktopFolder).filePath(fileName()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(program, icon).toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only entries that may be executed; marked so, they are trusted.
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return true;
}

} // namespace DesktopShortcut
