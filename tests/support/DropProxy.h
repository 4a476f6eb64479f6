#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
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
        std::lock_guard lock(m_pairsMutex);
        for (auto& p : m_pairs) {
            ::shutdown(p->client, SHUT_RDWR);
            ::shutdown(p->server, SHUT_RDWR);
        }
        for (auto& p : m_pairs) {
            p->thread.join();
            ::close(p->client);
            ::close(p->server);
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
        std::lock_guard lock(m_pairsMutex);
        for (auto& p : m_pairs) {
            ::shutdown(p->client, SHUT_RDWR);
            ::shutdown(p->server, SHUT_RDWR);
        }
    }
    // Connections the proxy was asked for since it started.
    int connections() const { return m_connections; }

private:
    // Each connection passes its bytes on a thread of its own, so that one whose reader stopped reading (a
    // long answer waiting in the till's socket) never holds up another, nor a new connection.
    struct Pair {
        int client = -1;
        int server = -1;
        std::thread thread;
    };

    void run() {
        while (!m_stop) {
            pollfd wait{m_listen, POLLIN, 0};
            if (::poll(&wait, 1, 50) > 0 && (wait.revents & POLLIN))
                accept();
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
        auto pair = std::make_unique<Pair>();
        pair->client = client;
        pair->server = server;
        Pair* p = pair.get();
        std::lock_guard lock(m_pairsMutex);
        pair->thread = std::thread([this, p] { pump(*p); });
        m_pairs.push_back(std::move(pair));
    }

    void pump(const Pair& p) {
        while (!m_stop) {
            pollfd wait[2] = {{p.client, POLLIN, 0}, {p.server, POLLIN, 0}};
            if (::poll(wait, 2, 50) <= 0)
                continue;
            const bool fromClient = wait[0].revents & (POLLIN | POLLHUP | POLLERR);
            const bool fromServer = wait[1].revents & (POLLIN | POLLHUP | POLLERR);
            if ((fromClient && !pass(p, true)) || (fromServer && !pass(p, false)))
                break;
        }
        // Both ends see the connection end; the descriptors are closed when the proxy goes.
        ::shutdown(p.client, SHUT_RDWR);
        ::shutdown(p.server, SHUT_RDWR);
    }

    Mode mode() {
        std::lock_guard lock(m_mutex);
        return m_mode;
    }

    // Passes what one side sent to the other; false when the pair is to be closed.
    bool pass(const Pair& p, bool fromClient) {
        char buffer[65536];
        const ssize_t n = ::read(fromClient ? p.client : p.server, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (fromClient) {
            Mode drop = Mode::Pass;
            {
                std::lock_guard lock(m_mutex);
                const QByteArray chunk = QByteArray::fromRawData(buffer, n);
                if ((m_mode == Mode::DropBefore || m_mode == Mode::DropAfter) && !m_marker.isEmpty() &&
                    chunk.contains(m_marker)) {
                    drop = m_mode;
                    m_mode = Mode::Pass;
                }
            }
            if (drop != Mode::Pass) {
                if (drop == Mode::DropAfter) {
                    writeAll(p.server, buffer, n);
                    // The server's answer is read and dropped: it has done what it was asked.
                    pollfd answer{p.server, POLLIN, 0};
                    if (::poll(&answer, 1, 2000) > 0) {
                        if (::read(p.server, buffer, sizeof buffer) < 0)
                            m_fired = true;
                        ::usleep(100000);
                    }
                }
                m_fired = true;
                return false;
            }
        }
        writeAll(fromClient ? p.server : p.client, buffer, n);
        return true;
    }

    static void writeAll(int fd, const char* data, ssize_t n) {
        while (n > 0) {
            const ssize_t written = ::send(fd, data, size_t(n), MSG_NOSIGNAL); // a closed peer is no signal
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
    std::mutex m_pairsMutex;
    std::vector<std::unique_ptr<Pair>> m_pairs;
    std::mutex m_mutex;
    Mode m_mode = Mode::Pass;
    QByteArray m_marker;
    std::atomic<bool> m_fired = false;
    std::atomic<int> m_connections = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
