#pragma once

#include "protocol/http/router.h"
#include "protocol/http/tls_channel.h"
#include "protocol/http/tls_identity.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QSslConfiguration>

#include <chrono>
#include <cstdint>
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
    // that address is closed at once, and when the total is reached the oldest handshake of
    // the address holding the most makes room, so one address cannot keep others out.
    int maxHandshakesPerAddress = 16;
    int maxHandshakes = 128;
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

    // Connections currently open (after their handshake).
    int connectionCount() const;
    // Connections currently in their handshake.
    int handshakeCount() const;

    const HttpsServerOptions &options() const { return m_options; }

    class Connection;

private:
    class Listener;
    struct Handshake
    {
        std::unique_ptr<TlsChannel> channel;
        QString address;
        std::unique_ptr<QTimer> deadline;
    };

    void admit(qintptr descriptor);
    bool makeRoomFor(const QString &address);
    void endHandshake(TlsChannel *channel, bool timedOut);
    void dropHandshake(std::list<Handshake>::iterator at);
    void pauseAfterAcceptError();

    std::unique_ptr<Listener> m_listener;
    QSslConfiguration m_tls;
    // Oldest first.
    std::list<Handshake> m_handshakes;
    QHash<QString, int> m_handshakesByAddress;
    std::shared_ptr<const Router> m_router;
    HttpsServerOptions m_options;
    std::set<Connection *> m_connections;
    std::shared_ptr<bool> m_alive;
};

} // namespace zarvelo::protocol
