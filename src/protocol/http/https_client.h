#pragma once

#include "core/cancel_token.h"

#include "core/async_lock.h"
#include "protocol/peer/certificate_pin_store.h"
#include "protocol/http/tls_identity.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvelo::protocol {

struct HttpsClientOptions
{
    // Up to the end of the TLS handshake.
    std::chrono::milliseconds connectTimeout{2000};
    // Longest wait while the request is written.
    std::chrono::milliseconds sendTimeout{2000};
    // Longest wait for reply data; none waits without limit.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // A pooled connection unused this long is not reused.
    std::chrono::milliseconds idleTimeout{15'000};
    int maxConnectionsPerHost = 6;
    // Replies are small JSON; anything larger is refused rather than held.
    qint64 maxReplyBytes = 16 * 1024 * 1024;
};

// Lets the caller stop a request from outside; the request then fails as Cancelled.
using core::CancelToken;

// Pulls the next piece of a streamed body; an empty array before the announced length is a
// failure of the request.
using BodyProducer = std::function<QCoro::Task<QByteArray>()>;

struct ClientRequest
{
    QByteArray method = "GET";
    QString host;
    int port = 0;
    // Path and query, written as given.
    QByteArray target;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Sent whole, unless a producer streams the body instead.
    QByteArray body;
    BodyProducer bodyProducer;
    qint64 bodyLength = 0;
    // Bytes of the body that have left for the peer so far.
    std::function<void(qint64 sent)> onProgress;
    std::shared_ptr<CancelToken> cancel;
};

struct ClientReply
{
    int status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The fingerprint of the certificate the answering connection showed.
    QString peerFingerprint;

    bool isSuccess() const { return status >= 200 && status <= 299; }
    std::optional<QByteArray> header(const QByteArray &lowerCaseName) const;
};

// What callers of peers depend on, so tests can put a scripted fake in its place. Any status
// comes back as a reply; transport failures throw HttpError.
class PeerHttpClient
{
public:
    virtual ~PeerHttpClient() = default;
    virtual QCoro::Task<ClientReply> send(ClientRequest request) = 0;
};

// HTTP/1.1 over TLS to peers, presenting this device's certificate. The peer's certificate
// meets the pin store before any request byte is written: in the handshake of every new
// connection, and again before a pooled connection is reused, so a connection opened to one
// certificate never carries a request that expects another. Must outlive its requests.
class HttpsClient : public QObject, public PeerHttpClient
{
    Q_OBJECT
public:
    // Without a pin store every certificate is accepted (the readiness probe of our own server).
    HttpsClient(HttpsClientOptions options, TlsIdentity identity, CertificatePinStore *pins,
                QObject *parent = nullptr);
    ~HttpsClient() override;

    QCoro::Task<ClientReply> send(ClientRequest request) override;

    // Closes every idle pooled connection.
    void closeIdleConnections();
    int idleConnectionCount() const;

    const HttpsClientOptions &options() const { return m_options; }

    struct Connection;

private:
    QCoro::Task<std::pair<std::unique_ptr<Connection>, bool>> acquire(const ClientRequest &request);
    QCoro::Task<std::unique_ptr<Connection>> open(const ClientRequest &request);
    QCoro::Task<ClientReply> exchange(Connection &connection, const ClientRequest &request,
                                      const QSet<QString> &expected, bool &reusable,
                                      bool &replyStarted);
    void release(std::unique_ptr<Connection> connection, bool reusable);
    bool reusableFor(const Connection &connection, const ClientRequest &request);

    HttpsClientOptions m_options;
    TlsIdentity m_identity;
    CertificatePinStore *m_pins;
    std::map<QString, std::vector<std::unique_ptr<Connection>>> m_idle;
    std::map<QString, int> m_openCount;
    core::WakeQueue m_slotFreed;
};

} // namespace zarvelo::protocol
