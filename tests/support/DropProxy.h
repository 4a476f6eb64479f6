#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A connection between a till and the test cluster that breaks when told to, on the loopback only: it
// passes bytes both ways until the till sends a statement holding a given text, then closes both sides,
// before passing that statement on or after the server has answered it (the answer never reaches the
// till). In the refusing mode it closes every new connection at once, as a server that is away.
class DropProxy {
public:
    enum class Mode { Pass, DropBefore, DropAfter, Refuse };

    DropProxy(const QString& host, int port) : m_target(host.toUtf8()), m_targetPort(port) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 16);
        socklen_t length = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~DropProxy() {
        m_stop = true;
        m_thread.join();
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(m_listen);
    }

    int port() const { return m_port; }
    // The next statement holding `marker` breaks the connection (DropBefore, DropAfter); the mode then
    // goes back to Pass by itself. Refuse holds until changed.
    void setMode(Mode mode, const QByteArray& marker = {}) {
        std::lock_guard lock(m_mutex);
        m_marker = marker;
        m_mode = mode;
        m_fired = false;
    }
    bool fired() const { return m_fired; }
    // Breaks every open connection, as a server that stops does.
    void breakAll() {
        m_breakAll = true;
        while (m_breakAll)
            std::this_thread::yield();
    }
    // Connections the proxy was asked for since it started.
    int connections() const { return m_connections; }

private:
    struct Pair {
        int client;
        int server;
    };

    void run() {
        while (!m_stop) {
            std::vector<pollfd> wait{{m_listen, POLLIN, 0}};
            for (const Pair& p : m_pairs) {
                wait.push_back({p.client, POLLIN, 0});
                wait.push_back({p.server, POLLIN, 0});
            }
            if (m_breakAll) {
                for (const Pair& p : m_pairs) {
                    ::close(p.client);
                    ::close(p.server);
                }
                m_pairs.clear();
                m_breakAll = false;
                continue;
            }
            if (::poll(wait.data(), wait.size(), 50) <= 0)
                continue;
            if (wait[0].revents & POLLIN)
                accept();
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                const bool fromClient = wait[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR);
                const bool fromServer = wait[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR);
                if ((fromClient && !pass(i, true)) || (fromServer && !pass(i, false))) {
                    ::close(m_pairs[i].client);
                    ::close(m_pairs[i].server);
                    m_pairs.erase(m_pairs.begin() + qsizetype(i));
                    break; // the poll list no longer matches
                }
            }
        }
    }

    void accept() {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        ++m_connections;
        if (mode() == Mode::Refuse) {
            ::close(client);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(m_targetPort));
        ::inet_pton(AF_INET, m_target.constData(), &a.sin_addr);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        m_pairs.push_back({client, server});
    }

    Mode mode() {
        std::lock_guard lock(m_mutex);
        return m_mode;
    }

    // Passes what one side sent to the other; false when the pair is to be closed.
    bool pass(size_t i, bool fromClient) {
        char buffer[65536];
        const Pair p = m_pairs[i];
        const ssize_t n = ::read(fromClient ? p.client : p.server, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (fromClient) {
            std::lock_guard lock(m_mutex);
            const QByteArray chunk = QByteArray::fromRawData(buffer, n);
            if ((m_mode == Mode::DropBefore || m_mode == Mode::DropAfter) && !m_marker.isEmpty() &&
                chunk.contains(m_marker)) {
                if (m_mode == Mode::DropAfter) {
                    writeAll(p.server, buffer, n);
                    // The server's answer is read and dropped: it has done what it was asked.
                    pollfd answer{p.server, POLLIN, 0};
                    if (::poll(&answer, 1, 2000) > 0) {
                        ::read(p.server, buffer, sizeof buffer);
                        ::usleep(100000);
                    }
                }
                m_mode = Mode::Pass;
                m_fired = true;
                return false;
            }
        }
        writeAll(fromClient ? p.server : p.client, buffer, n);
        return true;
    }

    static void writeAll(int fd, const char* data, ssize_t n) {
        while (n > 0) {
            const ssize_t written = ::write(fd, data, size_t(n));
            if (written <= 0)
                return;
            data += written;
            n -= written;
        }
    }

    QByteArray m_target;
    int m_targetPort;
    int m_listen = -1;
    int m_port = 0;
    std::vector<Pair> m_pairs;
    std::mutex m_mutex;
    Mode m_mode = Mode::Pass;
    QByteArray m_marker;
    std::atomic<bool> m_fired = false;
    std::atomic<int> m_connections = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_breakAll = false;
    std::thread m_thread;
};
