#include "ChineseTexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace {
bool g_timeLocaleSet = false;

// Texts Qt's Chinese translation lacks: what a file dialog lists as a file's kind and a small file's size; and
// its column of sizes, which that translation calls 体积 (a volume).
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        static const QHash<QByteArray, QString> kinds = {
            {"Folder", QStringLiteral("文件夹")}, {"File Folder", QStringLiteral("文件夹")},
            {"File", QStringLiteral("文件")},     {"%1 File", QStringLiteral("%1 文件")},
            {"Drive", QStringLiteral("驱动器")},  {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("替身")},    {"Unknown", QStringLiteral("未知")},
            {"Size", QStringLiteral("大小")},
        };
        const QByteArray where(context);
        // A file's size below a kilobyte ("%n" is filled in afterwards).
        if (where == "QLocale" && qstrcmp(source, "%n byte(s)") == 0)
            return QStringLiteral("%n 字节");
        if (where != "QAbstractFileIconProvider" && where != "QFileIconProvider" && where != "QFileSystemModel")
            return {};
        return kinds.value(QByteArray(source));
    }
};

bool chinese(const QByteArray& locale) { return locale.startsWith("zh_CN") || locale.startsWith("zh_SG"); }
} // namespace

void preferChineseDates() {
    if (!qEnvironmentVariableIsEmpty("LC_ALL"))
        return;
    const QByteArray time = qEnvironmentVariableIsEmpty("LC_TIME") ? qgetenv("LANG") : qgetenv("LC_TIME");
    if (chinese(time))
        return;
    g_timeLocaleSet = qEnvironmentVariableIsEmpty("LC_TIME");
    if (g_timeLocaleSet)
        qputenv("LC_TIME", "zh_CN.UTF-8");
}

void installChineseTexts(QCoreApplication& app) {
    if (g_timeLocaleSet) {
        // Qt has read it; programs started from here and the C library see the user's own settings.
        qunsetenv("LC_TIME");
        std::setlocale(LC_ALL, "");
        g_timeLocaleSet = false;
    }
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Standard buttons read 确定 / 取消 / 是 / 否; the file dialog and print preview speak Chinese.
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qtTexts);
    // Installed last, asked first.
    app.installTranslator(new MissingQtTexts(&app));
}
