/*
 * Builds the start-up failure message, naming the server when one is set, else the file's absolute
 * path.
 */
#include "store/ShopLocation.h"

#include <QFileInfo>

QString ShopLocation::openFailure(const QString& reason) const {
    return server ? QStringLiteral("无法打开数据库服务器上的店铺数据库 %1：\n%2").arg(server->describe(), reason)
                  : QStringLiteral("无法打开数据库文件 %1：\n%2").arg(QFileInfo(file).absoluteFilePath(), reason);
}
