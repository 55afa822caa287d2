/*
 * Sends HTTP/1.1 requests over TLS and keeps finished connections in a pool per peer. send gets a
 * connection from acquire, which reuses an idle one or has open connect and check a new one, then
 * runs exchange on it and hands it back through release. m_openCount holds pooled, busy and
 * still-opening connections together, so returning one to the pool leaves the count as it is.
 * Requests over the limit sleep on m_slotFreed. Waits on a socket go through the connection's
 * SocketWaiter, which a cancel pokes, and the loops check the state again after waking.
 */
#include "protocol/http/https_client.h"

#include "protocol/http/http_error.h"
#include "protocol/http/http_parser.h"
#include "protocol/http/reply_reader.h"
#include "protocol/http/socket_waiter.h"
#include "protocol/http/tls_channel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>

namespace zarvelo::protocol {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;
// How much of a streamed body may wait unsent: enough to keep the connection's thread busy
// encrypting while the next piece is read, small enough that memory stays flat however large
// the upload.
constexpr qint64 kWriteWindow = 2 * 1024 * 1024;
constexpr std::uint32_t kReplyHeaderLimit = 16 * 1024;

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// The cut at 20 days is 1,728,000,000 ms, which still fits a signed 32-bit count; 25 days,
// 2,160,000,000 ms, would not.
QDeadlineTimer deadlineIn(std::chrono::milliseconds timeout)
{
    // Timeouts of days are effectively "no limit"; keep them from overflowing.
    if (timeout > std::chrono::hours(24 * 20))
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(timeout);
}

// A limitless deadline has to be caught first: its remainingTime() is -1, which remaining() would
// raise to 0, turning "no limit" into an immediate timeout. The -1 returned here stands for
// waiting without limit.
std::chrono::milliseconds waitSlice(const QDeadlineTimer &deadline)
{
    return deadline.isForever() ? std::chrono::milliseconds(-1) : remaining(deadline);
}

std::string where(const ClientRequest &request)
{
    return request.host.toStdString() + ":" + std::to_string(request.port);
}

} // namespace

// Compares bytes exactly, so the name must be given in lower case. When a header occurs more than
// once, the first one is returned.
std::optional<QByteArray> ClientReply::header(const QByteArray &lowerCaseName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerCaseName)
            return value;
    return std::nullopt;
}

// One TLS connection with what must survive between its requests. While a request runs, the
// connection is owned by send; between requests it is owned by the list in m_idle.
struct HttpsClient::Connection
{
    // The key it is counted under in m_openCount, kept here so that release can find the counter
    // without the request.
    QString key;
    std::unique_ptr<TlsChannel> socket;
    std::unique_ptr<SocketWaiter> waiter;
    QString fingerprint;
    // Started by release when the connection enters the pool, and read by reusableFor.
    QElapsedTimer idleSince;
    // Bytes read from the socket that the reply reader has not taken yet.
    QByteArray in;

    ~Connection()
    {
        // The waiter was built on the raw socket pointer, so it goes first. The socket is released
        // to deleteLater instead of being deleted here, so a connection can be dropped while a
        // call from the channel is still on the stack.
        waiter.reset();
        if (socket) {
            socket->abort();
            socket.release()->deleteLater();
        }
    }
};

HttpsClient::HttpsClient(HttpsClientOptions options, TlsIdentity identity,
                         CertificatePinStore *pins, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_identity(std::move(identity))
    , m_pins(pins)
{}

HttpsClient::~HttpsClient() = default;

void HttpsClient::closeIdleConnections()
{
    // Only pooled connections are given up; busy ones stay counted. With 6 open and 2 of them idle
    // the count drops to 4, and the wake lets waiting requests open two new ones.
    for (const auto &[key, list] : m_idle)
        m_openCount[key] -= int(list.size());
    m_idle.clear();
    m_slotFreed.wakeAll();
}

int HttpsClient::idleConnectionCount() const
{
    int count = 0;
    for (const auto &[key, list] : m_idle)
        count += int(list.size());
    return count;
}

// The request is taken by value so that it lives in this coroutine's frame; acquire, open and
// exchange hold references to it across their suspensions.
QCoro::Task<ClientReply> HttpsClient::send(ClientRequest request)
{
    if (request.cancel && request.cancel->isCancelled())
        throw HttpError(HttpError::Kind::Cancelled, "Request cancelled");
    // The pins this request goes out under; the reply is held to them too.
    const QSet<QString> expected =
        m_pins ? m_pins->expectedFingerprints(request.host, request.port) : QSet<QString>{};
    for (int attempt = 0;; ++attempt) {
        auto [connection, reused] = co_await acquire(request);
        bool reusable = false;
        // Set by exchange through a reference, so the catch can still read it after a throw. Once
        // reply bytes have come in, the peer may have acted on the request, and a repeat could
        // carry it out twice.
        bool replyStarted = false;
        try {
            ClientReply reply =
                co_await exchange(*connection, request, expected, reusable, replyStarted);
            release(std::move(connection), reusable);
            co_return reply;
        } catch (const HttpError &error) {
            release(std::move(connection), false);
            // A pooled connection the peer closed while it sat idle: one fresh try, unless
            // part of a streamed body may already have gone.
            const bool retry = reused && attempt == 0 && !replyStarted && !request.bodyProducer &&
                               error.kind() == HttpError::Kind::Closed;
            if (!retry)
                throw;
        }
    }
}

bool HttpsClient::reusableFor(const Connection &connection, const ClientRequest &request)
{
    // Bytes that arrived while no request was running belong to no reply; on reuse they would be
    // read as the start of the next one.
    if (!connection.socket->isEncrypted() || connection.socket->bytesAvailable() > 0 ||
        !connection.in.isEmpty())
        return false;
    if (connection.idleSince.hasExpired(m_options.idleTimeout.count()))
        return false;
    // Asked again although open checked the certificate, since the pins may have changed while the
    // connection sat idle.
    return !m_pins ||
           m_pins->acceptsFingerprint(connection.fingerprint, request.host, request.port);
}

// The bool tells send whether the connection came from the pool, which is what makes a retry
// possible.
QCoro::Task<std::pair<std::unique_ptr<HttpsClient::Connection>, bool>>
HttpsClient::acquire(const ClientRequest &request)
{
    const QString key = CertificatePinStore::peerKey(request.host, request.port);
    while (true) {
        // Looked up anew on each pass: closeIdleConnections can clear the map while the wait below
        // is suspended, and a reference kept from before would dangle.
        auto &idle = m_idle[key];
        while (!idle.empty()) {
            // Taken from the end where release puts them, so the most recently used connection is
            // tried first. One that fails the check is closed when candidate goes out of scope.
            std::unique_ptr<Connection> candidate = std::move(idle.back());
            idle.pop_back();
            if (reusableFor(*candidate, request))
                co_return std::pair{std::move(candidate), true};
            // Stale, closed, or opened to a certificate this request does not expect.
            m_openCount[key] -= 1;
        }
        if (m_openCount[key] < m_options.maxConnectionsPerHost)
            break;
        // The queue is shared by all peers and wakes every waiter, so a wake may concern another
        // host or a slot somebody else has already taken. The loop therefore starts over, pool
        // included.
        co_await m_slotFreed.wait();
        if (request.cancel && request.cancel->isCancelled())
            throw HttpError(HttpError::Kind::Cancelled, "Request cancelled");
    }
    // Counted before open suspends, so requests that run meanwhile see the slot as taken. With a
    // limit of 6, a count of 5 lets this one through and the next one waits. The catch gives the
    // slot back if opening fails.
    m_openCount[key] += 1;
    try {
        co_return std::pair{co_await open(request), false};
    } catch (...) {
        m_openCount[key] -= 1;
        m_slotFreed.wakeAll();
        throw;
    }
}

QCoro::Task<std::unique_ptr<HttpsClient::Connection>>
HttpsClient::open(const ClientRequest &request)
{
    auto connection = std::make_unique<Connection>();
    connection->key = CertificatePinStore::peerKey(request.host, request.port);

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_identity.certificate);
    config.setPrivateKey(m_identity.privateKey);
    // Peers are self-signed: no authority decides, the pin store below does.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Trust no certificate authority at all; this also spares loading the system's store.
    config.setCaCertificates({});
    config.setProtocol(QSsl::TlsV1_2OrLater);
    connection->socket = TlsChannel::connectTo(request.host, quint16(request.port), config);
    TlsChannel *socket = connection->socket.get();
    connection->waiter = std::make_unique<SocketWaiter>(socket);

    QMetaObject::Connection cancelHook;
    if (request.cancel)
        cancelHook = connect(request.cancel.get(), &CancelToken::cancelled,
                             connection->waiter.get(), &SocketWaiter::poke);
    // Needed on every way out, throws included: the waiter lives on with the pooled connection,
    // and a late cancel of this request would otherwise poke it while it serves another.
    const auto unhook = qScopeGuard([&] { QObject::disconnect(cancelHook); });

    const QDeadlineTimer deadline = deadlineIn(m_options.connectTimeout);
    while (!socket->isEncrypted()) {
        if (request.cancel && request.cancel->isCancelled())
            throw HttpError(HttpError::Kind::Cancelled, "Request cancelled");
        if (socket->isClosed())
            throw HttpError(socket->reachedTcp() ? HttpError::Kind::Tls : HttpError::Kind::Connect,
                            "Connection to " + where(request) +
                                " failed: " + socket->errorString().toStdString());
        // The connection's thread may have finished just as the time ran out: its state
        // counts, not the order in which the loop hears of the two.
        if ((deadline.hasExpired() || !co_await connection->waiter->wait(waitSlice(deadline))) &&
            !socket->isEncrypted() && !socket->isClosed())
            throw HttpError(HttpError::Kind::Timeout,
                            "Connection to " + where(request) + " timed out");
    }

    const QSslCertificate certificate = socket->peerCertificate();
    // Refused even without a pin store, because the fingerprint below is taken from this
    // certificate.
    if (certificate.isNull())
        throw HttpError(HttpError::Kind::Tls, "Peer " + where(request) + " showed no certificate");
    connection->fingerprint = sha1Fingerprint(certificate);
    if (m_pins && !m_pins->checkPeerCertificate(certificate, request.host, request.port))
        throw HttpError(HttpError::Kind::PinMismatch,
                        "Certificate of " + where(request) + " is not the pinned one");
    co_return connection;
}

void HttpsClient::release(std::unique_ptr<Connection> connection, bool reusable)
{
    if (reusable) {
        connection->idleSince.start();
        m_idle[connection->key].push_back(std::move(connection));
    } else {
        m_openCount[connection->key] -= 1;
        connection.reset();
    }
    // Woken in both cases, since a waiter can use a pooled connection as well as a free slot.
    m_slotFreed.wakeAll();
}

// Writes the request, reads the reply, and watches for an early answer while still writing.
// Failures leave by exception, and reusable is set only at the very end, so a connection that
// failed halfway does not return to the pool.
QCoro::Task<ClientReply> HttpsClient::exchange(Connection &connection, const ClientRequest &request,
                                               const QSet<QString> &expected, bool &reusable,
                                               bool &replyStarted)
{
    TlsChannel *socket = connection.socket.get();
    SocketWaiter &waiter = *connection.waiter;
    QMetaObject::Connection cancelHook;
    if (request.cancel)
        cancelHook =
            connect(request.cancel.get(), &CancelToken::cancelled, &waiter, &SocketWaiter::poke);
    const auto unhook = qScopeGuard([&] { QObject::disconnect(cancelHook); });
    const auto checkCancel = [&] {
        if (request.cancel && request.cancel->isCancelled())
            throw HttpError(HttpError::Kind::Cancelled, "Request cancelled");
    };
    const auto broken = [&](const char *what) {
        return HttpError(HttpError::Kind::Closed, std::string(what) + " " + where(request) + ": " +
                                                      socket->errorString().toStdString());
    };

    QByteArray &in = connection.in;
    // The reader must know about HEAD: such a reply may announce a length for a body that never
    // follows.
    ReplyReader reader(kReplyHeaderLimit, std::uint64_t(m_options.maxReplyBytes),
                       request.method == "HEAD");
    // Whether the peer has begun its final reply; interim ones are taken off on the way.
    const auto answered = [&] {
        if (socket->bytesAvailable() > 0) {
            // Set for interim replies too, so any byte from the peer rules out the retry in send.
            replyStarted = true;
            socket->readInto(in, kReadChunk);
        }
        return reader.finalReplyBegun(in);
    };

    // Waits until at most `window` bytes are still queued for the peer, or the peer has begun
    // to answer (a refusal before the body is through: answers true).
    const auto drainTo = [&](qint64 window) -> QCoro::Task<bool> {
        while (socket->bytesToWrite() > window) {
            checkCancel();
            // Looked at before the connection state, so a refusal from a peer that then hung up is
            // read and not reported as a lost connection.
            if (answered())
                co_return true;
            if (!socket->isEncrypted())
                throw broken("Connection lost while sending to");
            // The limit holds for each single wait, not for the whole upload. After a timeout the
            // state is checked once more, because the bytes may have left or an answer come in at
            // the same moment.
            if (!co_await waiter.wait(m_options.sendTimeout) && socket->bytesToWrite() > window &&
                socket->bytesAvailable() == 0 && socket->isEncrypted())
                throw HttpError(HttpError::Kind::Timeout,
                                "Sending to " + where(request) + " timed out");
        }
        co_return false;
    };

    checkCancel();
    const bool streamed = bool(request.bodyProducer);
    const qint64 length = streamed ? request.bodyLength : request.body.size();
    QByteArray head = request.method + ' ' + request.target +
                      " HTTP/1.1\r\nhost: " + request.host.toUtf8() + ':' +
                      QByteArray::number(request.port) + "\r\n";
    for (const auto &[name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    // A GET without a body goes out without this header, while an empty POST states 0.
    if (length > 0 || request.method != "GET")
        head += "content-length: " + QByteArray::number(length) + "\r\n";
    head += "\r\n";
    if (!streamed)
        head += request.body;
    socket->write(head);

    bool earlyReply = false;
    if (streamed) {
        qint64 queued = 0;
        qint64 reported = 0;
        while (queued < length) {
            checkCancel();
            if (answered()) {
                // The peer answered before the body was through (a refusal): stop sending
                // and read what it said.
                earlyReply = true;
                break;
            }
            QByteArray piece = co_await request.bodyProducer();
            checkCancel();
            // An empty piece would never bring the loop to its end, and extra bytes would run into
            // whatever follows on the connection. With 10 bytes announced and 8 queued, a piece of
            // 4 makes 12 and fails the request before it is written.
            if (piece.isEmpty() || queued + piece.size() > length)
                throw HttpError(HttpError::Kind::Malformed,
                                "Body source does not match its announced length");
            queued += piece.size();
            socket->write(std::move(piece));
            const bool answered = co_await drainTo(kWriteWindow);
            if (answered) {
                earlyReply = true;
                break;
            }
            if (request.onProgress) {
                // Still-queued bytes include the head and TLS framing: an estimate from below.
                const qint64 pending = socket->bytesToWrite();
                // With 3 MiB queued and 2 MiB still pending, 1 MiB is reported. Only figures above
                // the last one are passed on, so progress does not run backwards.
                const qint64 sent = std::max<qint64>(0, queued - pending);
                if (sent > reported) {
                    reported = sent;
                    request.onProgress(sent);
                }
            }
        }
    }
    if (!earlyReply) {
        // Answered before all was sent: the connection is not reused.
        earlyReply = co_await drainTo(0);
        if (!earlyReply && streamed && request.onProgress)
            request.onProgress(length);
    }

    for (;;) {
        checkCancel();
        // Fed before any reading, since the sending phase may already have moved reply bytes into
        // the buffer.
        const ReplyReader::Result result = reader.feed(in);
        if (result == ReplyReader::Result::Done)
            break;
        if (result == ReplyReader::Result::TooLarge)
            throw HttpError(HttpError::Kind::TooLarge,
                            "Reply from " + where(request) + " too large");
        if (result == ReplyReader::Result::Malformed)
            throw HttpError(HttpError::Kind::Malformed, "Malformed reply from " +
                                                            where(request) + ": " +
                                                            reader.errorText().toStdString());
        // Data still waiting is taken before the connection state is looked at, so a reply sent
        // just before the peer closed is not lost.
        if (socket->bytesAvailable() > 0) {
            replyStarted = true;
            socket->readInto(in, kReadChunk);
            continue;
        }
        if (!socket->isEncrypted()) {
            // HTTP lets a reply without a stated length end with the connection, so the reader
            // decides whether the close completes it or cuts it short.
            if (reader.feedEof() == ReplyReader::Result::Done)
                break;
            throw broken("Connection closed by");
        }
        const auto timeout =
            m_options.receiveTimeout ? *m_options.receiveTimeout : std::chrono::milliseconds(-1);
        // Like sendTimeout, this limits each wait between arrivals and not the whole reply.
        if (!co_await waiter.wait(timeout) && socket->bytesAvailable() == 0 &&
            socket->isEncrypted())
            throw HttpError(HttpError::Kind::Timeout,
                            "No reply from " + where(request) + " in time");
    }

    // The connection cannot have changed certificates, but the reply must be from the one
    // this request was sent under.
    if (!expected.isEmpty() && !expected.contains(connection.fingerprint))
        throw HttpError(HttpError::Kind::PinMismatch,
                        "Reply from " + where(request) + " came under another certificate");

    ClientReply reply;
    reply.status = reader.status();
    reply.headers = reader.headers();
    reply.body = std::move(reader.body());
    reply.peerFingerprint = connection.fingerprint;
    // After an early reply the peer may still expect the rest of the body, and leftover input
    // would be mistaken for the next reply; either one keeps the connection out of the pool.
    reusable = !earlyReply && reader.keepAlive() && in.isEmpty() && socket->isEncrypted();
    co_return reply;
}

} // namespace zarvelo::protocol
