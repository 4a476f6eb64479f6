#include "store/live/ChangeWatch.h"

#include "store/engine/Database.h"

#include <QSocketNotifier>
#include <QTimer>

ChangeWatch::ChangeWatch(Database& db, std::function<void()> changed, std::function<bool()> loading, QObject* parent)
    : QObject(parent), m_db(db), m_changed(std::move(changed)), m_loading(std::move(loading)) {}

ChangeWatch::~ChangeWatch() { stop(); }

void ChangeWatch::start() {
    stop();
    watchSocket();
    // Once a second: a file tells whether another till wrote, a server connection whether it still stands.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer->start();
}

void ChangeWatch::stop() {
    delete m_notifier;
    m_notifier = nullptr;
    delete m_timer;
    m_timer = nullptr;
}

void ChangeWatch::watchSocket() {
    if (m_notifier)
        m_notifier->deleteLater();
    m_notifier = nullptr;
    const int socket = m_db.changeSocket();
    m_generation = m_db.connectionGeneration();
    if (socket >= 0) {
        m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { look(); });
    }
}

void ChangeWatch::look() {
    // Runs from the event loop (the timer, the socket): nothing may leave it. A connection that cannot be
    // made again yet, or breaks as it is made, is tried again with the next look.
    try {
        lookForChanges();
    } catch (...) {
    }
}

void ChangeWatch::lookForChanges() {
    if (!m_db.isOpen())
        return;
    watchConnection();
    if (m_db.connectionLost())
        return;
    const bool loading = m_loading();
    if (m_notifier)
        m_notifier->setEnabled(!loading);
    if (loading || m_db.inTransaction() || !m_db.takeChangeNotes())
        return;
    m_changed();
}

void ChangeWatch::watchConnection() {
    if (m_db.connectionLost()) {
        // A socket that was closed reads as ready for ever: it is not watched until a new one is made.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        if (!m_away) {
            m_away = true;
            emit away(QStringLiteral("与数据库服务器 %1 的连接已断开，正在重新连接……").arg(m_db.path()));
        }
        if (m_db.inTransaction() || !m_db.reconnect())
            return;
    }
    if (m_db.connectionGeneration() == m_generation)
        return;
    watchSocket();
    m_changed();
    m_away = false;
    emit back(m_db.takeNotice());
}
