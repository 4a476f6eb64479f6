#include "app/core/InstallSettings.h"
#include "app/core/Settings.h"
#include "program/Shop.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Standard buttons read 确定 / 取消 / 是 / 否.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);

    Shop shop(InstallSettings::load(InstallSettings::defaultFile()), std::make_unique<Settings>());
    if (!shop.start())
        return 1;
    return app.exec();
}
