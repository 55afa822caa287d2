#include "protocol/http/https_server.h"

#include "protocol/http/https_server_connection.h"

#include "core/descriptor_limit.h"
#include "core/memory_tuning.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

namespace zarvelo::protocol {

namespace {

// Room in the system's queue of connections not yet accepted, so a burst of callers is not
// met with dropped connection requests (a dropped one is retried only a second later).
constexpr int kListenBacklog = 1024;
// When accepting fails for want of descriptors, the next try waits this long.
constexpr std::chrono::milliseconds kAcceptRetry{100};
// After this many connections ended and a quiet moment, the memory they held goes back to the
// system: a storm of short connections would leave the heap at its peak for good.
constexpr int kTrimAfterClosed = 64;
// Connections accepted above the descriptor ceiling wait this long, at most this many, for
// descriptors to free up; they are looked at again at this pace.
constexpr std::chrono::milliseconds kParkedWait{2000};
constexpr int kMostParked = 16;
constexpr std::chrono::milliseconds kUnparkPace{10};
constexpr std::chrono::milliseconds kTrimPause{1000};

// Whether any byte ever came in on the connection, whoever read it since.
bool heardFrom(qintptr descriptor)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received))
        return true;
    return info.tcpi_bytes_received > 0;
}

} // namespace

// Hands every accepted descriptor straight to the server; nothing ever waits in Qt's own
// queue of pending connections, so its cap cannot stop accepting.
class HttpsServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpsServer *owner)
        : m_owner(owner)
    {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner->admit(descriptor); }

private:
    HttpsServer *m_owner;
};

HttpsServer::HttpsServer(const TlsIdentity &identity, Router router, HttpsServerOptions options,
                         QObject *parent)
    : QObject(parent)
    , m_listener(std::make_unique<Listener>(this))
    , m_router(std::make_shared<const Router>(std::move(router)))
    , m_options(options)
{
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificate(identity.certificate);
    m_tls.setPrivateKey(identity.privateKey);
    // Ask for the caller's certificate without demanding one or checking it against an
    // authority: peers are self-signed, and the routes that care compare fingerprints.
    m_tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    // Trust no certificate authority at all; this also spares loading the system's store.
    m_tls.setCaCertificates({});
    m_tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_listener->setListenBacklogSize(kListenBacklog);
    connect(m_listener.get(), &QTcpServer::acceptError, this,
            &HttpsServer::pauseAfterAcceptError);

    const long limit = core::descriptorLimit();
    const long reserve = m_options.descriptorReserve > 0
                             ? m_options.descriptorReserve
                             : std::clamp(limit / 8, 32L, 256L);
    m_descriptorCeiling = int(std::clamp(limit - reserve, 16L, long(INT_MAX)));
    m_maxHandshakes =
        std::clamp(m_descriptorCeiling / 4, 4, std::max(4, m_options.maxHandshakes));
    m_maxConnections =
        m_options.maxConnections > 0
            ? m_options.maxConnections
            : std::clamp((m_descriptorCeiling - m_maxHandshakes) * 3 / 4, 16, 4096);
    m_open = !m_options.servedBeforeOpen;
    m_unpark = std::make_unique<QTimer>();
    m_unpark->setSingleShot(true);
    m_unpark->setInterval(kUnparkPace);
    connect(m_unpark.get(), &QTimer::timeout, this, &HttpsServer::unpark);
    m_trim = std::make_unique<QTimer>();
    m_trim->setSingleShot(true);
    m_trim->setInterval(kTrimPause);
    connect(m_trim.get(), &QTimer::timeout, this, [this] {
        m_closedSinceTrim = 0;
        core::returnFreeMemory();
    });
}

HttpsServer::~HttpsServer()
{
    close();
}

void HttpsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_listener->listen(address, port))
        throw std::runtime_error("Failed to create server socket: " +
                                 m_listener->errorString().toStdString());
}

quint16 HttpsServer::port() const
{
    return m_listener->serverPort();
}

bool HttpsServer::isListening() const
{
    return m_listener->isListening();
}

void HttpsServer::close()
{
    m_listener->close();
    for (const Parked &parked : m_parked)
        ::close(int(parked.descriptor));
    m_parked.clear();
    while (!m_handshakes.empty())
        dropHandshake(m_handshakes.begin());
    // abort() makes each connection leave the set as its coroutine ends; copy first.
    const auto open = m_connections;
    for (Connection *connection : open)
        connection->abort();
    m_connections.clear();
    m_unpairedByAddress.clear();
}

void HttpsServer::open()
{
    if (m_open)
        return;
    m_open = true;
    for (Connection *connection : m_connections)
        connection->wake();
}

void HttpsServer::forget(Connection *connection)
{
    if (m_connections.erase(connection) == 0)
        return;
    if (!connection->paired() && --m_unpairedByAddress[connection->address()] <= 0)
        m_unpairedByAddress.remove(connection->address());
    noteClosed(1);
}

void HttpsServer::noteClosed(int count)
{
    m_closedSinceTrim += count;
    if (m_closedSinceTrim >= kTrimAfterClosed)
        m_trim->start();
}

int HttpsServer::connectionCount() const
{
    return int(m_connections.size());
}

int HttpsServer::handshakeCount() const
{
    return int(m_handshakes.size());
}

void HttpsServer::pauseAfterAcceptError()
{
    // Qt stops accepting after any error but a passing one (out of descriptors, for one) and
    // never starts again by itself; a server that stopped for good would lock every peer out.
    m_listener->pauseAccepting();
    QTimer::singleShot(kAcceptRetry, this, [this] {
        if (m_listener->isListening())
            m_listener->resumeAccepting();
    });
}

void HttpsServer::park(qintptr descriptor)
{
    m_parked.push_back({descriptor, QDeadlineTimer(kParkedWait)});
    while (int(m_parked.size()) > kMostParked) {
        ::close(int(m_parked.front().descriptor));
        m_parked.pop_front();
        noteClosed(1);
    }
    if (!m_unpark->isActive())
        m_unpark->start();
}

void HttpsServer::unpark()
{
    std::deque<Parked> waiting;
    waiting.swap(m_parked);
    for (const Parked &parked : waiting) {
        // The lowest free number: below the ceiling once enough has closed.
        const int lower = ::fcntl(int(parked.descriptor), F_DUPFD_CLOEXEC, 0);
        if (lower >= 0 && lower < m_descriptorCeiling) {
            ::close(int(parked.descriptor));
            admit(lower);
            continue;
        }
        if (lower >= 0)
            ::close(lower);
        if (parked.until.hasExpired() || !m_listener->isListening()) {
            ::close(int(parked.descriptor));
            noteClosed(1);
        } else {
            m_parked.push_back(parked);
        }
    }
    if (!m_parked.empty())
        m_unpark->start();
}

void HttpsServer::admit(qintptr descriptor)
{
    const auto peer = peerAddressOf(descriptor);
    // Decided on the bare descriptor, so a refused caller costs no TLS socket at all.
    const QString address = peer ? callerAddressText(*peer) : QString();
    // Descriptors are handed out lowest first, so a number this high means the process is
    // close to its limit: what is left belongs to the loop, the disk and the window. Often
    // only for a moment (the connections dropped to make room close on their own threads),
    // so the caller waits a little for a lower number before it is turned away.
    if (peer && descriptor >= m_descriptorCeiling) {
        park(descriptor);
        return;
    }
    if (!peer || m_handshakesByAddress.value(address) >= m_options.maxHandshakesPerAddress ||
        !makeRoomFor(address)) {
        ::close(int(descriptor));
        noteClosed(1);
        return;
    }

    m_handshakes.push_back(Handshake{TlsChannel::accept(descriptor, m_tls), address,
                                     std::make_unique<QTimer>(), descriptor});
    ++m_handshakesByAddress[address];
    TlsChannel *channel = m_handshakes.back().channel.get();
    QTimer *deadline = m_handshakes.back().deadline.get();
    deadline->setSingleShot(true);
    connect(channel, &TlsChannel::activity, this, [this, channel] {
        if (channel->state() != TlsChannel::State::Handshaking)
            endHandshake(channel, false);
    });
    connect(deadline, &QTimer::timeout, this, [this, channel] { endHandshake(channel, true); });
    deadline->start(m_options.handshakeTimeout);
}

bool HttpsServer::makeRoomFor(const QString &address)
{
    Q_UNUSED(address);
    if (int(m_handshakes.size()) < m_maxHandshakes)
        return true;
    // Whichever address it came from: any rule that spares some addresses lets enough
    // addresses with one connection each keep everyone else out. First the oldest caller that
    // has sent nothing at all: an honest client sends its hello the moment it connects, so it
    // is never the one dropped, however fast others connect behind it. Else the oldest.
    if (m_handshakes.empty())
        return false;
    auto victim = std::find_if(m_handshakes.begin(), m_handshakes.end(),
                               [](const Handshake &entry) { return !heardFrom(entry.descriptor); });
    dropHandshake(victim != m_handshakes.end() ? victim : m_handshakes.begin());
    return true;
}

bool HttpsServer::roomForConnection(const QString &address, bool paired)
{
    if (!paired && m_unpairedByAddress.value(address) >= m_options.maxConnectionsPerAddress) {
        // The address's own idle connection makes room (a pool being renewed); one whose
        // every connection is busy with a request waits for one of them to end.
        Connection *idle = oldestUnpaired(address, true);
        if (!idle)
            return false;
        idle->abort();
        forget(idle);
    }
    if (int(m_connections.size()) < m_maxConnections)
        return true;
    Connection *victim = oldestUnpaired({}, true);
    // A paired peer is never kept out by callers that are not: the oldest of them goes even
    // in the middle of its request.
    if (!victim && paired)
        victim = oldestUnpaired({}, false);
    if (!victim)
        return paired;
    victim->abort();
    forget(victim);
    return true;
}

bool HttpsServer::isPairedCaller(const QSslCertificate &certificate) const
{
    return !certificate.isNull() && m_options.isPairedPeer && m_options.isPairedPeer(certificate);
}

void HttpsServer::nowPaired(const QString &address)
{
    if (--m_unpairedByAddress[address] <= 0)
        m_unpairedByAddress.remove(address);
}

HttpsServer::Connection *HttpsServer::oldestUnpaired(const QString &address, bool idleOnly) const
{
    Connection *oldest = nullptr;
    for (Connection *connection : m_connections) {
        if (connection->paired() || (idleOnly && !connection->idle()) ||
            (!address.isEmpty() && connection->address() != address))
            continue;
        if (!oldest || connection->admittedAs() < oldest->admittedAs())
            oldest = connection;
    }
    return oldest;
}

void HttpsServer::endHandshake(TlsChannel *channel, bool timedOut)
{
    auto at = std::find_if(m_handshakes.begin(), m_handshakes.end(),
                           [channel](const Handshake &entry) { return entry.channel.get() == channel; });
    if (at == m_handshakes.end())
        return;
    if (timedOut || !channel->isEncrypted() || !m_listener->isListening()) {
        dropHandshake(at);
        return;
    }
    std::unique_ptr<TlsChannel> open = std::move(at->channel);
    open->disconnect(this);
    if (--m_handshakesByAddress[at->address] <= 0)
        m_handshakesByAddress.remove(at->address);
    // Called from the deadline's or the channel's signal: the timer goes once it has returned.
    const QString address = at->address;
    at->deadline.release()->deleteLater();
    m_handshakes.erase(at);
    const bool paired = isPairedCaller(open->peerCertificate());
    if (!roomForConnection(address, paired)) {
        open->abort();
        open.release()->deleteLater();
        noteClosed(1);
        return;
    }
    auto connection =
        std::make_unique<Connection>(this, std::move(open), m_router, address, paired, ++m_admitted);
    m_connections.insert(connection.get());
    if (!paired)
        ++m_unpairedByAddress[address];
    Connection::run(std::move(connection));
}

void HttpsServer::dropHandshake(std::list<Handshake>::iterator at)
{
    at->deadline->stop();
    at->channel->disconnect(this);
    at->channel->abort();
    if (--m_handshakesByAddress[at->address] <= 0)
        m_handshakesByAddress.remove(at->address);
    // Called from the channel's or the timer's own signals too: both go once they returned.
    at->channel.release()->deleteLater();
    at->deadline.release()->deleteLater();
    m_handshakes.erase(at);
    noteClosed(1);
}

} // namespace zarvelo::protocol
