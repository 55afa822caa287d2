#pragma once

// Many raw TCP connections from one local address, as a hostile caller on the network opens
// them: idle, or after some bytes of a TLS handshake, closed with FIN or reset. Plain
// non-blocking sockets, so a thousand cost no event-loop work in the process that holds them.

#include "support/async.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarvelo::test {

class ConnectionFlood
{
public:
    // Starts `count` connections from `from` (any 127.0.0.x on loopback) to 127.0.0.1:`port`.
    ConnectionFlood(const char *from, quint16 port, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            sockaddr_in remote{};
            remote.sin_family = AF_INET;
            remote.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0 ||
                (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof(remote)) != 0 &&
                 errno != EINPROGRESS)) {
                ::close(fd);
                continue;
            }
            m_fds.push_back(fd);
        }
    }
    ~ConnectionFlood() { close(false); }
    ConnectionFlood(const ConnectionFlood &) = delete;
    ConnectionFlood &operator=(const ConnectionFlood &) = delete;

    int size() const { return int(m_fds.size()); }

    // Connections the system reports as established (accepted or still in the server's queue)
    // and not closed by the server.
    int established() const
    {
        int count = 0;
        for (int fd : m_fds) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !closedByServer(fd))
                ++count;
        }
        return count;
    }

    // Writes `bytes` on every connection (as far as the socket takes them at once).
    void send(const QByteArray &bytes)
    {
        for (int fd : m_fds)
            (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    // Closes every connection: FIN, or a reset when `reset`.
    void close(bool reset)
    {
        for (int fd : m_fds) {
            if (reset) {
                const linger abortive{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
            }
            ::close(fd);
        }
        m_fds.clear();
    }

    // Replaces the connections the server has closed by new ones, as a caller that keeps the
    // pressure up does; answers how many were replaced.
    int renew(const char *from, quint16 port)
    {
        std::vector<int> kept;
        int closed = 0;
        for (int fd : m_fds) {
            if (closedByServer(fd)) {
                ::close(fd);
                ++closed;
            } else {
                kept.push_back(fd);
            }
        }
        m_fds = std::move(kept);
        ConnectionFlood fresh(from, port, closed);
        m_fds.insert(m_fds.end(), fresh.m_fds.begin(), fresh.m_fds.end());
        fresh.m_fds.clear();
        return closed;
    }

private:
    static bool closedByServer(int fd)
    {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLERR | POLLHUP));
    }

    std::vector<int> m_fds;
};

// The first flight of a real TLS client (its ClientHello record), as Qt sends it.
inline QByteArray captureClientHello()
{
    QTcpServer server;
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QSslSocket client;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.setSslConfiguration(config);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    QTcpSocket *accepted = nullptr;
    QByteArray hello;
    runUntil(
        [&] {
            if (!accepted)
                accepted = server.nextPendingConnection();
            if (accepted)
                hello += accepted->readAll();
            // A record: type, version (2), length (2), then that many bytes.
            return hello.size() >= 5 &&
                   hello.size() >= 5 + ((quint8(hello[3]) << 8) | quint8(hello[4]));
        },
        std::chrono::seconds(5));
    client.abort();
    return hello;
}

} // namespace zarvelo::test
