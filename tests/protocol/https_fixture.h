#pragma once

#include "protocol/http/https_client.h"
#include "protocol/http/https_server.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/test_certificate.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarvelo::test {

inline protocol::TlsIdentity identityOf(const TestCertificate &cert)
{
    return protocol::TlsIdentity{cert.key, cert.certificate};
}

// Certificates are slow to make; one pair per test process is plenty.
inline const TestCertificate &serverCertificate()
{
    static const TestCertificate cert = makeTestCertificate(QStringLiteral("server"));
    return cert;
}
inline const TestCertificate &clientCertificate()
{
    static const TestCertificate cert = makeTestCertificate(QStringLiteral("client"));
    return cert;
}

inline std::unique_ptr<protocol::HttpsServer>
startTestServer(protocol::Router router, protocol::HttpsServerOptions options = {},
                const TestCertificate &cert = serverCertificate(), quint16 port = 0)
{
    auto server =
        std::make_unique<protocol::HttpsServer>(identityOf(cert), std::move(router), options);
    server->listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
    return server;
}

// A hand-driven TLS client that writes exactly the bytes a test gives it, for the framing
// cases a well-behaved client never produces.
class RawTlsClient
{
public:
    // `from` picks the caller's own address (any 127.0.0.x works on loopback).
    explicit RawTlsClient(quint16 port, const TestCertificate *presented = nullptr,
                          const QString &from = {},
                          const QString &to = QStringLiteral("127.0.0.1"))
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (presented) {
            config.setLocalCertificate(presented->certificate);
            config.setPrivateKey(presented->key);
        }
        m_socket.setSslConfiguration(config);
        if (!from.isEmpty())
            m_socket.bind(QHostAddress(from));
        m_socket.connectToHostEncrypted(to, port);
        runUntil([&] { return m_socket.isEncrypted(); });
    }

    bool isEncrypted() const { return m_socket.isEncrypted(); }
    void write(const QByteArray &bytes) { m_socket.write(bytes); }

    // Reads until `done` holds for what arrived so far, or the time is up.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        runUntil(
            [&] {
                m_received += m_socket.readAll();
                return done(m_received) || m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeout);
        m_received += m_socket.readAll();
        return m_received;
    }
    QByteArray readCount(qsizetype count)
    {
        return readUntil([count](const QByteArray &got) { return got.size() >= count; });
    }
    void clear() { m_received.clear(); }

    bool waitForClose(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return runUntil(
            [&] {
                m_received += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeout);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QSslSocket m_socket;
    QByteArray m_received;
};

// "HTTP/1.1 200 OK\r\n...\r\n\r\nbody" split into status, head and body; the body runs to the
// declared length.
struct RawReply
{
    int status = 0;
    QByteArray head;
    QByteArray body;
    qsizetype size = 0; // bytes this reply took from the stream
};

inline std::optional<RawReply> parseRawReply(const QByteArray &bytes, bool headOnly = false)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    RawReply reply;
    reply.head = bytes.left(end).toLower();
    reply.status = bytes.mid(9, 3).toInt();
    const qsizetype at = reply.head.indexOf("content-length: ");
    const qsizetype length =
        headOnly || at < 0
            ? 0
            : reply.head.mid(at + 16, reply.head.indexOf('\r', at) - at - 16).toLongLong();
    if (bytes.size() < end + 4 + length)
        return std::nullopt;
    reply.body = bytes.mid(end + 4, length);
    reply.size = end + 4 + length;
    return reply;
}

} // namespace zarvelo::test
