#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Catches the addresses the program asks the system to open (install it with
// QDesktopServices::setUrlHandler for a scheme).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};
