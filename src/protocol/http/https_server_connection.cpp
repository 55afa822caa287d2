/*
 * Carries one accepted connection from its finished handshake to its end, as coroutines on the
 * event loop. run() owns the object and drives serve(), which reads a request head, holds it until
 * the server may serve it, runs the route's handler and writes the reply, then starts over or
 * leaves the closing to shutdown(). The handler pulls the body out of the same object through
 * next(), so head and body share m_in (bytes not parsed yet), m_parser and m_pieces (body parsed
 * but not handed out). m_broken is the common stop flag: once it is set, readMore() and writeAll()
 * give up.
 */
#include "protocol/http/https_server_connection.h"

#include "core/logger.h"
#include "protocol/http/http_error.h"

#include <QDeadlineTimer>
#include <QHostAddress>

namespace zarvelo::protocol {

namespace {

constexpr qint64 kReadChunk = 1024 * 1024;
// After a refusal that leaves body bytes on the way, keep reading (and dropping) them for a
// moment so the refusal is not lost in a reset: a client goes on sending what it had queued
// until it reads the refusal, and closing with its bytes unread would reset the connection
// before it did. Stop after this long, this long quiet, or this much. The decryption runs on
// the connection's own thread, so the bound is on time and network, not on the event loop.
constexpr std::chrono::milliseconds kLingerTotal{2000};
constexpr std::chrono::milliseconds kLingerQuiet{200};
// Compared with the channel's running count of dropped bytes, here 16,777,216.
constexpr qint64 kLingerMaxBytes = 16 * 1024 * 1024;

const core::Logger &serverLog()
{
    static const core::Logger logger(QStringLiteral("Server"));
    return logger;
}

// A forever deadline reports -1 in Qt and so becomes 0 here, just like an expired one. Callers
// with a deadline that may be forever must rule that out first.
std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

QString callerAddressText(const QHostAddress &address)
{
    // An IPv4 caller can arrive on a dual-stack socket as an IPv4-mapped IPv6 address. Turning it
    // back gives that caller one spelling either way, so text comparisons and per-address counts
    // match.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// The waiter is built on the raw channel pointer, which works because m_channel is declared before
// m_waiter and is therefore set first. The options are copied, so the coroutines can still read
// them after the server is gone.
HttpsServer::Connection::Connection(HttpsServer *server, std::unique_ptr<TlsChannel> channel,
                                    std::shared_ptr<const Router> router, QString address,
                                    bool paired, std::uint64_t admittedAs)
    : m_server(server)
    , m_options(server->options())
    , m_router(std::move(router))
    , m_channel(std::move(channel))
    , m_waiter(std::make_unique<SocketWaiter>(m_channel.get()))
    , m_address(std::move(address))
    , m_paired(paired)
    , m_admittedAs(admittedAs)
{}

HttpsServer::Connection::~Connection()
{
    // m_server is a QPointer and reads null once the server is destroyed; there is then no list
    // left to be taken off.
    if (m_server)
        m_server->forget(this);
    // The waiter goes first because it was given the raw channel pointer. deleteLater() puts off
    // the channel's own destruction until control is back in the event loop.
    m_waiter.reset();
    m_channel->abort();
    m_channel.release()->deleteLater();
}

void HttpsServer::Connection::abort()
{
    // Set before the poke, so that a coroutine resumed by it already finds the flag. Nothing is
    // freed here: run() still owns the connection and frees it when it ends.
    m_broken = true;
    m_channel->abort();
    m_waiter->poke();
}

void HttpsServer::Connection::wake()
{
    m_waiter->poke();
}

std::chrono::milliseconds
HttpsServer::Connection::boundedByRequest(std::chrono::milliseconds timeout) const
{
    // Without this check a forever deadline would come out of remaining() as 0 and cut the wait to
    // nothing. With a deadline, the shorter time wins: a 120 s body time-out with 7 s left for the
    // request gives 7 s.
    if (m_requestDeadline.isForever())
        return timeout;
    return std::min(timeout, remaining(m_requestDeadline));
}

QCoro::Task<bool> HttpsServer::Connection::waitUntilServed(const HttpRequest &request)
{
    // Held, not refused: a request that came a moment too early (a peer that knew the port
    // from before a restart) is answered as soon as the handlers have what they read.
    const QDeadlineTimer deadline(m_options.headerTimeout);
    while (m_server && !m_server->isOpen() &&
           !(m_options.servedBeforeOpen &&
             m_options.servedBeforeOpen(request.method, request.path))) {
        if (m_broken || deadline.hasExpired())
            co_return false;
        // The result is not needed: whatever ended the wait, the loop checks the server, the flag
        // and the deadline again.
        co_await m_waiter->wait(remaining(deadline));
    }
    co_return m_server && !m_broken;
}

// Taking the unique_ptr by value keeps the connection in this coroutine's frame, so it lives until
// shutdown() has finished and is then destroyed. An exception from serve() is caught so that the
// shutdown still takes place.
QCoro::Task<> HttpsServer::Connection::run(std::unique_ptr<Connection> self)
{
    try {
        co_await self->serve();
    } catch (const std::exception &error) {
        serverLog().fine(
            QStringLiteral("Connection ended: %1").arg(QString::fromUtf8(error.what())));
    }
    co_await self->shutdown();
}

QCoro::Task<> HttpsServer::Connection::serve()
{
    // Later requests may come after a pause (a pooled connection); the first comes at once.
    auto headTimeout = std::min(m_options.firstRequestTimeout, m_options.headerTimeout);
    while (!m_broken) {
        // The parser is new for each request, but m_in is kept: it may already hold the start of
        // the next request, sent without waiting for this reply.
        m_parser =
            std::make_unique<HttpParser>(HttpParser::Kind::Request, m_options.maxHeaderBytes);
        m_pieces.clear();
        // An idle connection keeps no room for the large pieces of a request it served.
        if (m_in.isEmpty())
            m_in = QByteArray();
        m_idle = true;
        m_requestDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
        const HeadResult head = co_await readHead(headTimeout);
        headTimeout = m_options.headerTimeout;
        // Time-outs end up here too, so a caller that was silent or sent half a head gets no
        // reply.
        if (head == HeadResult::Closed)
            co_return;
        if (head != HeadResult::Ready) {
            const HttpResponse refusal =
                head == HeadResult::TooLarge
                    ? HttpResponse::text(431, QByteArrayLiteral("Request Header Fields Too Large"))
                    : HttpResponse::text(400, QByteArrayLiteral("Bad Request"));
            co_await writeAll(serializeResponse(refusal, false, true));
            co_return;
        }

        HttpRequest request = buildRequest();
        if (!co_await waitUntilServed(request))
            co_return;
        const bool headOnly = request.method == "HEAD";
        HttpResponse response;
        if (const Handler *found = m_router->find(request.method, request.path)) {
            // A copy, so a router replaced by a restart cannot pull the handler from under us.
            const Handler handler = *found;
            try {
                response = co_await handler(request);
            } catch (const std::exception &error) {
                // A body that failed in next() usually surfaces here as the handler's exception.
                // The connection can carry no reply by then, so it is not logged as a handler
                // failure.
                if (m_broken)
                    co_return;
                serverLog().warning(
                    QStringLiteral("Request handler failed: %1 %2")
                        .arg(QString::fromLatin1(request.method), core::escapeForLog(request.path)),
                    core::escapeForLog(QString::fromUtf8(error.what())));
                response = internalServerError();
            }
        } else {
            response = routeNotFound();
        }
        if (m_broken)
            co_return;

        parseBuffered();
        // If 400 of 1,000 declared bytes are here when the handler has replied, the parser is not
        // done: the rest would be read as the next request's head, so the connection must close.
        // If all 1,000 are here, it can be kept.
        const bool bodyLeft = !m_parser->done();
        const bool close = bodyLeft || !m_parser->keepAlive();
        if (!co_await writeAll(serializeResponse(response, headOnly, close)))
            co_return;
        if (close) {
            if (bodyLeft)
                co_await linger();
            co_return;
        }
    }
}

QCoro::Task<HttpsServer::Connection::HeadResult> HttpsServer::Connection::readHead(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (true) {
        if (!m_in.isEmpty()) {
            // True just once per request, at its first byte, which is when the unpaired caller's
            // request deadline starts.
            if (m_idle) {
                m_idle = false;
                // A caller that paired on this very connection sends its files on it next.
                if (!m_paired && m_server &&
                    m_server->isPairedCaller(m_channel->peerCertificate())) {
                    m_paired = true;
                    m_server->nowPaired(m_address);
                }
                if (!m_paired)
                    m_requestDeadline = QDeadlineTimer(m_options.unpairedRequestTimeout);
            }
            qsizetype used = 0;
            const auto result = m_parser->feed(m_in, used);
            dropConsumed(m_in, used);
            switch (result) {
            case HttpParser::Result::HeaderTooLarge:
                co_return HeadResult::TooLarge;
            case HttpParser::Result::Error:
            case HttpParser::Result::BodyTooLarge:
                co_return HeadResult::Malformed;
            case HttpParser::Result::Progress:
            case HttpParser::Result::NeedMore:
                break;
            }
            if (m_parser->headerDone()) {
                // Body bytes that came along with the head are kept for next(), ahead of anything
                // read later.
                for (QByteArray &piece : m_parser->takePieces())
                    m_pieces.push_back(std::move(piece));
                co_return HeadResult::Ready;
            }
            if (m_in.size() > qsizetype(m_options.maxHeaderBytes))
                co_return HeadResult::TooLarge;
        }
        if (deadline.hasExpired() || m_requestDeadline.hasExpired())
            co_return HeadResult::Closed;
        if (co_await readMore(boundedByRequest(remaining(deadline))) != ReadResult::Data)
            co_return HeadResult::Closed;
    }
}

QCoro::Task<HttpsServer::Connection::ReadResult>
HttpsServer::Connection::readMore(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (true) {
        if (m_broken)
            co_return ReadResult::Closed;
        // Reading comes before the check for a closed channel, so bytes that arrived just ahead of
        // the close are still delivered.
        if (m_channel->readInto(m_in, kReadChunk) > 0)
            co_return ReadResult::Data;
        if (!m_channel->isEncrypted())
            co_return ReadResult::Closed;
        // Bytes or a close that came just as the time ran out still count.
        if ((deadline.hasExpired() || !co_await m_waiter->wait(remaining(deadline))) &&
            m_channel->bytesAvailable() == 0 && m_channel->isEncrypted())
            co_return ReadResult::TimedOut;
    }
}

void HttpsServer::Connection::parseBuffered()
{
    // Bytes already here may finish the body (a handler that never looked at an empty or
    // short body); what is not here yet is not waited for.
    while (!m_parser->done() && !m_in.isEmpty()) {
        qsizetype used = 0;
        const auto result = m_parser->feed(m_in, used);
        dropConsumed(m_in, used);
        m_parser->takePieces();
        // Without a stop on NeedMore or an error the loop could spin on the same bytes. The parser
        // is then not done, which makes serve() close the connection.
        if (result != HttpParser::Result::Progress)
            break;
    }
    m_pieces.clear();
}

QCoro::Task<std::optional<QByteArray>> HttpsServer::Connection::next()
{
    while (true) {
        // Pieces are handed out before the parser is asked, since it may be done while some still
        // wait; the end is reported after the last one.
        if (!m_pieces.empty()) {
            QByteArray piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            co_return piece;
        }
        if (m_parser->done())
            co_return std::nullopt;
        if (!m_in.isEmpty()) {
            qsizetype used = 0;
            const auto result = m_parser->feed(m_in, used);
            dropConsumed(m_in, used);
            for (QByteArray &piece : m_parser->takePieces())
                m_pieces.push_back(std::move(piece));
            if (result == HttpParser::Result::Progress)
                continue;
            if (result != HttpParser::Result::NeedMore) {
                // Set before throwing, so that even a handler that catches the error cannot have a
                // reply sent on this connection.
                m_broken = true;
                throw HttpError(HttpError::Kind::Malformed,
                                "Malformed request body: " + m_parser->errorText().toStdString());
            }
        }
        if (m_requestDeadline.hasExpired()) {
            m_broken = true;
            throw HttpError(HttpError::Kind::Timeout, "The request took too long to arrive");
        }
        // The body time-out starts afresh with each read, so a long upload may go on as long as
        // bytes keep coming; the request deadline does not move.
        const ReadResult read = co_await readMore(boundedByRequest(m_options.bodyTimeout));
        if (read == ReadResult::Closed) {
            m_broken = true;
            throw HttpError(HttpError::Kind::Closed, "Connection closed during the request body");
        }
        if (read == ReadResult::TimedOut) {
            m_broken = true;
            throw HttpError(HttpError::Kind::Timeout, "Timed out waiting for the request body");
        }
    }
}

std::optional<std::uint64_t> HttpsServer::Connection::declaredLength() const
{
    return m_parser->contentLength();
}

bool HttpsServer::Connection::finished() const
{
    return m_pieces.empty() && m_parser->done();
}

HttpRequest HttpsServer::Connection::buildRequest()
{
    HttpRequest request;
    request.method = m_parser->method();
    const QByteArray &target = m_parser->target();
    // For "/files?id=7" the index is 6: the path is "/files" and the query is parsed from "id=7".
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    if (question >= 0)
        request.query = parseQuery(target.mid(question + 1));
    request.headers = m_parser->headers();
    request.remoteAddress = callerAddressText(m_channel->peerAddress());
    const QSslCertificate certificate = m_channel->peerCertificate();
    if (!certificate.isNull())
        request.peerCertificate = certificate;
    // The body is this connection itself, not a copy, so it must not be used after the connection
    // has ended.
    request.body = this;
    return request;
}

QCoro::Task<bool> HttpsServer::Connection::writeAll(const QByteArray &data)
{
    if (m_broken || !m_channel->isEncrypted())
        co_return false;
    m_channel->write(data);
    // Set once for the whole reply, so slow progress does not extend it. Running out marks the
    // connection broken, and shutdown() then aborts it.
    const QDeadlineTimer deadline(m_options.writeTimeout);
    while (m_channel->bytesToWrite() > 0) {
        if (m_broken || !m_channel->isEncrypted())
            co_return false;
        if ((deadline.hasExpired() || !co_await m_waiter->wait(remaining(deadline))) &&
            m_channel->bytesToWrite() > 0) {
            m_broken = true;
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> HttpsServer::Connection::linger()
{
    // The connection's thread drops what comes; the loop only looks in now and then.
    m_in.clear();
    m_channel->discardInput();
    const QDeadlineTimer deadline(kLingerTotal);
    qint64 seen = m_channel->discardedBytes();
    QDeadlineTimer quiet(kLingerQuiet);
    while (!m_broken && !m_channel->isClosed() && !deadline.hasExpired() && !quiet.hasExpired()) {
        co_await m_waiter->wait(std::min(remaining(quiet), remaining(deadline)));
        const qint64 now = m_channel->discardedBytes();
        if (now >= kLingerMaxBytes)
            break;
        // New bytes restart the 200 ms of quiet, but not the total: a caller that keeps sending is
        // dropped after 2 s.
        if (now != seen) {
            seen = now;
            quiet.setRemainingTime(kLingerQuiet);
        }
    }
}

QCoro::Task<> HttpsServer::Connection::shutdown()
{
    if (m_channel->isClosed())
        co_return;
    if (m_broken) {
        m_channel->abort();
        co_return;
    }
    // The orderly close gets up to 2 s to finish; the abort below ends whatever is left of it.
    m_channel->disconnectFromHost();
    const QDeadlineTimer deadline(std::chrono::milliseconds(2000));
    while (!m_channel->isClosed() && !deadline.hasExpired()) {
        if (!co_await m_waiter->wait(remaining(deadline)))
            break;
    }
    m_channel->abort();
}

} // namespace zarvelo::protocol
