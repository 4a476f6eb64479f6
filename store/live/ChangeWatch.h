#pragma once

#include <QObject>

#include <functional>

class Database;
class QSocketNotifier;
class QTimer;

// Watches the shop for other tills' writes. A shop on a server announces every change on the connection's
// socket; announcements also wait in the connection's queue when they came in with other answers, and a
// one-second look at that queue finds those. A file is looked at once a second. Whenever something may
// have changed, `changed` runs (never inside a transaction of this program: its commit brings the lists up
// to date anyway). A broken server connection is tried again with each look (the engine waits longer after
// each failure); once back, the socket is watched again and `changed` runs, since announcements may have
// been missed meanwhile.
class ChangeWatch : public QObject {
    Q_OBJECT
public:
    // `loading`: a list loads in steps, so that its rows may wait on the connection, which then always reads
    // as ready; the socket rests meanwhile and what was announced waits in the connection's queue.
    ChangeWatch(Database& db, std::function<void()> changed, std::function<bool()> loading, QObject* parent);
    ~ChangeWatch() override;

    void start();
    void stop();

signals:
    // The connection broke (`text` is what the user is told meanwhile) or is back (`notice` tells what
    // became of a write the break left uncertain).
    void away(const QString& text);
    void back(const QString& notice);

private:
    void look();
    void lookForChanges();
    void watchConnection();
    // Watches the connection's socket (a new one after a reconnect).
    void watchSocket();

    Database& m_db;
    std::function<void()> m_changed;
    std::function<bool()> m_loading;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_timer = nullptr;
    int m_generation = 0;
    bool m_away = false;
};
