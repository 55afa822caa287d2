#pragma once

// Many TLS connections from chosen local addresses, as a hostile caller on the network holds
// them: each finishes its handshake, sends the first bytes of a request (a head announcing a
// long body, say) and then one byte now and then, so that it never looks idle. The work runs
// on a thread of its own with blocking sockets, so the event loop of the test (and a server
// on it) goes on while the connections are made; every step is bounded in time.

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

namespace zarvelo::test {

class TlsFlood
{
public:
    struct Plan
    {
        std::vector<QByteArray> sources; // 127.x.y.z, each used `perSource` times
        int perSource = 1;
        quint16 port = 0;
        QByteArray firstBytes;
        // A byte this often on every connection still open; zero: none.
        std::chrono::milliseconds trickleEvery{1000};
        // Opening stops after this long, whatever is left.
        std::chrono::seconds openWithin{120};
    };

    explicit TlsFlood(Plan plan)
        : m_plan(std::move(plan))
    {
        // A server that closed a connection makes the next write fail, not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        m_context = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        m_thread = std::thread([this] { run(); });
    }
    ~TlsFlood()
    {
        close();
        SSL_CTX_free(m_context);
    }
    TlsFlood(const TlsFlood &) = delete;
    TlsFlood &operator=(const TlsFlood &) = delete;

    // Every connection of the plan was tried.
    bool opened() const { return m_opened; }
    // Connections whose handshake finished and whose first bytes went out.
    int made() const { return m_made; }
    // Of those, the ones the server has not closed.
    int open() const
    {
        std::lock_guard lock(m_mutex);
        int count = 0;
        for (const Link &link : m_links)
            count += closedByServer(link.fd) ? 0 : 1;
        return count;
    }

    // Closes every connection (FIN) and stops the thread.
    void close()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        closeAll();
    }

private:
    struct Link
    {
        int fd;
        SSL *ssl;
    };

    static bool closedByServer(int fd)
    {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLERR | POLLHUP));
    }

    void closeAll()
    {
        std::lock_guard lock(m_mutex);
        for (const Link &link : m_links) {
            SSL_free(link.ssl);
            ::close(link.fd);
        }
        m_links.clear();
    }

    // One connection to the end of its first bytes, or none.
    bool connectOne(const QByteArray &source)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.constData(), &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(m_plan.port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        SSL *ssl = nullptr;
        const bool made =
            ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0 &&
            (ssl = SSL_new(m_context)) != nullptr && SSL_set_fd(ssl, fd) == 1 &&
            SSL_connect(ssl) == 1 &&
            (m_plan.firstBytes.isEmpty() ||
             SSL_write(ssl, m_plan.firstBytes.constData(), int(m_plan.firstBytes.size())) > 0);
        if (!made) {
            SSL_free(ssl);
            ::close(fd);
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_links.push_back({fd, ssl});
        return true;
    }

    void trickle()
    {
        std::lock_guard lock(m_mutex);
        for (const Link &link : m_links) {
            if (!closedByServer(link.fd))
                (void)SSL_write(link.ssl, "x", 1);
        }
    }

    void run()
    {
        const auto start = std::chrono::steady_clock::now();
        auto lastTrickle = start;
        const auto trickleDue = [&] {
            return m_plan.trickleEvery.count() > 0 &&
                   std::chrono::steady_clock::now() - lastTrickle >= m_plan.trickleEvery;
        };
        for (int round = 0; round < m_plan.perSource && !m_stop; ++round) {
            for (const QByteArray &source : m_plan.sources) {
                if (m_stop || std::chrono::steady_clock::now() - start > m_plan.openWithin)
                    break;
                if (connectOne(source))
                    ++m_made;
                if (trickleDue()) {
                    trickle();
                    lastTrickle = std::chrono::steady_clock::now();
                }
            }
        }
        m_opened = true;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (trickleDue()) {
                trickle();
                lastTrickle = std::chrono::steady_clock::now();
            }
        }
    }

    Plan m_plan;
    SSL_CTX *m_context = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Link> m_links;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_made{0};
    std::thread m_thread;
};

// `count` loopback addresses from 127.0.1.1 on (127.0.1.1 .. 127.0.1.254, 127.0.2.1, ...).
inline std::vector<QByteArray> loopbackSources(int count)
{
    std::vector<QByteArray> sources;
    for (int i = 0; int(sources.size()) < count; ++i) {
        const int host = i % 254 + 1;
        const int net = i / 254 + 1;
        sources.push_back("127.0." + QByteArray::number(net) + '.' + QByteArray::number(host));
    }
    return sources;
}

} // namespace zarvelo::test
