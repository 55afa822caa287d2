#pragma once

#include "protocol/http/http_parser.h"
#include "protocol/http/https_server.h"
#include "protocol/http/socket_waiter.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>

#include <deque>
#include <memory>

namespace zarvelo::protocol {

// The caller's address as handlers, logs and limits see it: IPv4 as dotted text.
QString callerAddressText(const QHostAddress &address);

// One accepted TLS connection: reads request heads, runs handlers, writes replies, and
// serves as the body stream of the request in progress.
class HttpsServer::Connection final : public RequestBody
{
public:
    Connection(HttpsServer *server, std::unique_ptr<TlsChannel> channel,
               std::shared_ptr<const Router> router, QString address, bool paired,
               std::uint64_t admittedAs);
    ~Connection() override;

    // Serves the connection to its end and then frees it.
    static QCoro::Task<> run(std::unique_ptr<Connection> self);

    // Drops the connection at once (server stop); a waiting handler sees a broken body.
    void abort();
    // Looks again whether a held request may be served now.
    void wake();

    const QString &address() const { return m_address; }
    // The caller showed a paired peer's certificate.
    bool paired() const { return m_paired; }
    // Waiting for a request with no byte of it here yet.
    bool idle() const { return m_idle; }
    // Order of admission: lower is older.
    std::uint64_t admittedAs() const { return m_admittedAs; }

    QCoro::Task<std::optional<QByteArray>> next() override;
    std::optional<std::uint64_t> declaredLength() const override;
    bool finished() const override;

private:
    enum class ReadResult { Data, Closed, TimedOut };
    enum class HeadResult { Ready, Closed, Malformed, TooLarge };

    QCoro::Task<> serve();
    QCoro::Task<HeadResult> readHead(std::chrono::milliseconds timeout);
    QCoro::Task<bool> waitUntilServed(const HttpRequest &request);
    // How long the next read may wait: `timeout`, shortened by the request deadline.
    std::chrono::milliseconds boundedByRequest(std::chrono::milliseconds timeout) const;
    QCoro::Task<ReadResult> readMore(std::chrono::milliseconds timeout);
    QCoro::Task<bool> writeAll(const QByteArray &data);
    QCoro::Task<> linger();
    QCoro::Task<> shutdown();
    HttpRequest buildRequest();
    void parseBuffered();

    QPointer<HttpsServer> m_server;
    HttpsServerOptions m_options;
    std::shared_ptr<const Router> m_router;
    std::unique_ptr<TlsChannel> m_channel;
    std::unique_ptr<SocketWaiter> m_waiter;
    std::unique_ptr<HttpParser> m_parser;
    QByteArray m_in;
    std::deque<QByteArray> m_pieces;
    bool m_broken = false;
    QString m_address;
    bool m_paired = false;
    bool m_idle = true;
    std::uint64_t m_admittedAs = 0;
    QDeadlineTimer m_requestDeadline{QDeadlineTimer::Forever};
};

} // namespace zarvelo::protocol
