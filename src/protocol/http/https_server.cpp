#include "protocol/http/https_server.h"

#include "protocol/http/https_server_connection.h"

#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace zarvelo::protocol {

namespace {

// Room in the system's queue of connections not yet accepted, so a burst of callers is not
// met with dropped connection requests (a dropped one is retried only a second later).
constexpr int kListenBacklog = 1024;
// When accepting fails for want of descriptors, the next try waits this long.
constexpr std::chrono::milliseconds kAcceptRetry{100};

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
    while (!m_handshakes.empty())
        dropHandshake(m_handshakes.begin());
    // abort() makes each connection leave the set as its coroutine ends; copy first.
    const auto open = m_connections;
    for (Connection *connection : open)
        connection->abort();
    m_connections.clear();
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

void HttpsServer::admit(qintptr descriptor)
{
    const auto peer = peerAddressOf(descriptor);
    // Decided on the bare descriptor, so a refused caller costs no TLS socket at all.
    const QString address = peer ? callerAddressText(*peer) : QString();
    if (!peer || m_handshakesByAddress.value(address) >= m_options.maxHandshakesPerAddress ||
        !makeRoomFor(address)) {
        ::close(int(descriptor));
        return;
    }

    m_handshakes.push_back(Handshake{TlsChannel::accept(descriptor, m_tls), address,
                                     std::make_unique<QTimer>()});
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
    if (int(m_handshakes.size()) < m_options.maxHandshakes)
        return true;
    QString busiest;
    int most = 0;
    for (auto it = m_handshakesByAddress.cbegin(); it != m_handshakesByAddress.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            busiest = it.key();
        }
    }
    // A caller from the address that already holds the most waits its turn rather than
    // displacing its own handshakes.
    if (most == 0 || busiest == address || most <= m_handshakesByAddress.value(address) + 1)
        return false;
    for (auto it = m_handshakes.begin(); it != m_handshakes.end(); ++it) {
        if (it->address == busiest) {
            dropHandshake(it);
            return true;
        }
    }
    return false;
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
    at->deadline.release()->deleteLater();
    m_handshakes.erase(at);
    auto connection = std::make_unique<Connection>(this, std::move(open), m_router);
    m_connections.insert(connection.get());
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
}

} // namespace zarvelo::protocol
