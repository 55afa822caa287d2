#pragma once

#include "protocol/http/router.h"
#include "protocol/http/tls_channel.h"
#include "protocol/http/tls_identity.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSslConfiguration>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <set>

class QTimer;

namespace zarvelo::protocol {

// Caps that keep one caller from holding the server's memory or connections.
struct HttpsServerOptions
{
    // From accepting a connection to the end of its TLS handshake. A client starts its
    // handshake at once and finishes it in a few round trips; a caller that sends nothing or
    // stalls half-way only holds a handshake slot.
    std::chrono::milliseconds handshakeTimeout{5'000};
    // From the end of the handshake to the first request head: a client opens a connection
    // because it has a request to send.
    std::chrono::milliseconds firstRequestTimeout{5'000};
    // From the end of the previous reply (or the handshake) to a complete request head. Longer
    // than any client keeps a pooled connection idle (30 s), so the server is never the side
    // that closes a connection a client is about to reuse.
    std::chrono::milliseconds headerTimeout{60'000};
    // Longest silence while a handler waits for body bytes.
    std::chrono::milliseconds bodyTimeout{120'000};
    // Longest wait while the reply is written.
    std::chrono::milliseconds writeTimeout{30'000};
    std::uint32_t maxHeaderBytes = 16 * 1024;
    // Connections still in their handshake, from one address and in all. A client keeps at
    // most a few connections to one server; beyond the per-address cap a new connection from
    // that address is closed at once, and when the total is reached the oldest handshake whose
    // caller has sent nothing makes room (else the oldest of all), so a new caller always gets
    // its turn however many addresses wait. The total is lowered when the descriptor limit is
    // small.
    int maxHandshakesPerAddress = 16;
    int maxHandshakes = 128;
    // Descriptors that connections never take, so the event loop (its wake-up pipes), the
    // disk and the window always find some; 0: an eighth of the process's limit, 32 to 256.
    int descriptorReserve = 0;
    // Open connections (after their handshake) in all; 0: three quarters of what the
    // descriptor limit leaves beside the reserve and the handshakes, at most 4,096.
    int maxConnections = 0;
    // Open connections from one address whose caller is not a paired peer. A peer that is not
    // paired only probes, introduces itself or asks to pair, one request at a time.
    int maxConnectionsPerAddress = 16;
    // From the first byte of a request head to the end of its body, for a caller that is not
    // a paired peer: its requests are all small, so one that trickles in is a caller holding
    // the connection, whatever the silence between its bytes.
    std::chrono::milliseconds unpairedRequestTimeout{20'000};
    // Whether the certificate a caller showed is a paired peer's. Paired peers are never
    // refused for the caps above (a full server drops the oldest other caller for them) and
    // have no request deadline: their uploads are long. None: no caller is paired.
    std::function<bool(const QSslCertificate &)> isPairedPeer;
    // Until `open()`, only requests this accepts are served; the others wait (at most the
    // header time-out) for the owner to have set up what the handlers read. None: every
    // request is served from the start.
    std::function<bool(const QByteArray &method, const QString &path)> servedBeforeOpen;
};

// HTTP/1.1 over TLS on our own sockets. Every connection is accepted at once (so no queue of
// connections in their handshake can ever stop accepting) and starts its own handshake. The
// TLS work of every connection (handshake, encryption, socket I/O) runs on worker threads;
// each connection serves its requests one after the other (keep-alive), and every request runs
// its route's handler as a coroutine on the one event loop. The caller's certificate is asked
// for but not demanded and not checked against any authority, so routes can compare its
// fingerprint themselves.
class HttpsServer : public QObject
{
    Q_OBJECT
public:
    HttpsServer(const TlsIdentity &identity, Router router, HttpsServerOptions options = {},
                QObject *parent = nullptr);
    ~HttpsServer() override;

    // Binds and starts accepting. Throws std::runtime_error "Failed to create server socket: ..."
    // when the address or port cannot be bound.
    void listen(const QHostAddress &address, quint16 port);

    // The bound port (the system's choice when 0 was asked).
    quint16 port() const;
    bool isListening() const;

    // Stops accepting and drops every open connection at once.
    void close();

    // Serves the requests held so far and every later one (see `servedBeforeOpen`).
    void open();
    bool isOpen() const { return m_open; }

    // Connections currently open (after their handshake).
    int connectionCount() const;
    // Connections currently in their handshake.
    int handshakeCount() const;

    const HttpsServerOptions &options() const { return m_options; }
    // The caps in force, the ones left at 0 derived from the descriptor limit at construction.
    int maxHandshakes() const { return m_maxHandshakes; }
    int maxConnections() const { return m_maxConnections; }
    // Accepted descriptors at or above this number are closed at once.
    int descriptorCeiling() const { return m_descriptorCeiling; }

    class Connection;

private:
    class Listener;
    struct Handshake
    {
        std::unique_ptr<TlsChannel> channel;
        QString address;
        std::unique_ptr<QTimer> deadline;
        qintptr descriptor = -1;
    };

    void admit(qintptr descriptor);
    // Holds a connection accepted above the descriptor ceiling until a lower number is free.
    void park(qintptr descriptor);
    void unpark();
    bool makeRoomFor(const QString &address);
    void endHandshake(TlsChannel *channel, bool timedOut);
    void dropHandshake(std::list<Handshake>::iterator at);
    // Whether a connection that finished its handshake may stay, after dropping what must
    // make room for it.
    bool roomForConnection(const QString &address, bool paired);
    Connection *oldestUnpaired(const QString &address, bool idleOnly) const;
    bool isPairedCaller(const QSslCertificate &certificate) const;
    // A connection's caller was paired since its handshake (it asked to pair on it).
    void nowPaired(const QString &address);
    void forget(Connection *connection);
    void noteClosed(int count);
    void pauseAfterAcceptError();

    std::unique_ptr<Listener> m_listener;
    QSslConfiguration m_tls;
    // Oldest first.
    std::list<Handshake> m_handshakes;
    QHash<QString, int> m_handshakesByAddress;
    std::shared_ptr<const Router> m_router;
    HttpsServerOptions m_options;
    std::set<Connection *> m_connections;
    QHash<QString, int> m_unpairedByAddress;
    std::uint64_t m_admitted = 0;
    int m_maxHandshakes = 0;
    int m_maxConnections = 0;
    int m_descriptorCeiling = 0;
    bool m_open = true;
    // Connections and handshakes ended since the heap was last trimmed, and the pause after
    // a burst of them before it is.
    int m_closedSinceTrim = 0;
    struct Parked
    {
        qintptr descriptor;
        QDeadlineTimer until;
    };
    std::deque<Parked> m_parked;
    std::unique_ptr<QTimer> m_unpark;
    std::unique_ptr<QTimer> m_trim;
    std::shared_ptr<bool> m_alive;
};

} // namespace zarvelo::protocol
