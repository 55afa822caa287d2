#include "protocol/http/https_server.h"

#include "protocol/http/https_server_connection.h"

#include <QSslConfiguration>

#include <stdexcept>

namespace zarvelo::protocol {

HttpsServer::HttpsServer(const TlsIdentity &identity, Router router, HttpsServerOptions options,
                         QObject *parent)
    : QObject(parent)
    , m_router(std::make_shared<const Router>(std::move(router)))
    , m_options(options)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.privateKey);
    // Ask for the caller's certificate without demanding one or checking it against an
    // authority: peers are self-signed, and the routes that care compare fingerprints.
    config.setPeerVerifyMode(QSslSocket::QueryPeer);
    // Trust no certificate authority at all; this also spares loading the system's store.
    config.setCaCertificates({});
    config.setProtocol(QSsl::TlsV1_2OrLater);
    m_server.setSslConfiguration(config);
    m_server.setHandshakeTimeout(int(options.handshakeTimeout.count()));
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::acceptPending);
}

HttpsServer::~HttpsServer()
{
    close();
}

void HttpsServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server.listen(address, port))
        throw std::runtime_error("Failed to create server socket: " +
                                 m_server.errorString().toStdString());
}

quint16 HttpsServer::port() const
{
    return m_server.serverPort();
}

bool HttpsServer::isListening() const
{
    return m_server.isListening();
}

void HttpsServer::close()
{
    // Callers still in their handshake, or handshaken but not yet taken, belong to the TLS
    // server until accepted; drop them too, or they would outlive the stop.
    for (QSslSocket *waiting : m_server.findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly))
        waiting->abort();
    m_server.close();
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

void HttpsServer::acceptPending()
{
    if (!m_server.isListening())
        return;
    while (QTcpSocket *pending = m_server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        if (!socket) {
            pending->deleteLater();
            continue;
        }
        socket->setParent(nullptr);
        // A reply head and body written apart must not wait on the peer's delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>(this, socket, m_router);
        m_connections.insert(connection.get());
        Connection::run(std::move(connection));
    }
}

} // namespace zarvelo::protocol
