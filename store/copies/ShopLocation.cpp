#include "store/copies/ShopLocation.h"

#include "store/copies/ShopFiles.h"

#include <QFileInfo>

QString ShopLocation::openFailure(const QString& reason) const {
    if (server)
        return QStringLiteral("无法打开数据库服务器上的店铺数据库 %1：\n%2").arg(server->describe(), reason);
    // A file that did not open with its key: which key file was looked for, and what to do.
    const QString hint = reason.contains(QStringLiteral("不是本程序的数据库，或者数据库密码不对"))
                             ? QLatin1Char('\n') + ShopKey::notOpenedHint(file)
                             : QString();
    return QStringLiteral("无法打开数据库文件 %1：\n%2").arg(QFileInfo(file).absoluteFilePath(), reason) + hint;
}
