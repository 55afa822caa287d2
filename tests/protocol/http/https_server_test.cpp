/*
 * Runs an HTTPS server on the loopback address and checks its answers as a raw TLS client sees
 * them. A test gives a Router with its handlers to startTestServer, writes request text through
 * RawTlsClient and reads until parseRawReply accepts the bytes. Handlers report what they saw
 * through locals captured by reference, so those locals are declared before the server and are
 * destroyed after it. Server and client share one process and event loop, so a wait has to keep
 * that loop turning.
 */
#include "protocol/https_fixture.h"

#include "protocol/http/http_error.h"
#include "protocol/server/refusals.h"
#include "protocol/http/request_body.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// Gives a router with one GET route whose JSON reply repeats the deviceId from the query, so a
// test can tell which request a reply belongs to. Without a deviceId the reply holds an empty
// string, not an error.
Router echoRouter()
{
    Router router;
    router.get(QStringLiteral("/info"), [](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        nlohmann::ordered_json body;
        body["who"] =
            request.queryValue(QStringLiteral("deviceId")).value_or(QString()).toStdString();
        co_return replyJson(200, body);
    });
    return router;
}

QByteArray get(const QByteArray &target, const QByteArray &method = "GET")
{
    return method + ' ' + target + " HTTP/1.1\r\nhost: x\r\n\r\n";
}

} // namespace

TEST(HttpsServer, ServesTwoRequestsOnOneKeptAliveConnection)
{
    auto server = startTestServer(echoRouter());
    RawTlsClient client(server->port());
    ASSERT_TRUE(client.isEncrypted());

    for (const QByteArray id : {"first", "second"}) {
        // Drops the previous reply first. Left in the buffer, its bytes would satisfy
        // parseRawReply at once and the second round would compare the first id.
        client.clear();
        client.write(get("/info?deviceId=" + id));
        const auto reply = parseRawReply(
            client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, "{\"who\":\"" + id + "\"}");
        EXPECT_TRUE(reply->head.contains("content-type: application/json"));
    }
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST(HttpsServer, AnswersHeadOnAGetRouteWithTheSameHeadersAndNoBody)
{
    auto server = startTestServer(echoRouter());
    RawTlsClient client(server->port());
    // HEAD then GET on one connection: were a body sent after the HEAD reply, the GET
    // reply would not start where the HEAD reply ends.
    client.write(get("/info?deviceId=abc", "HEAD") + get("/info?deviceId=abc"));
    // Passing true parses the reply as one to HEAD, which ends at its blank line whatever its
    // content-length says. head->size is then where the GET reply must begin, and the wait goes on
    // until that one is complete too.
    const QByteArray bytes = client.readUntil([](const QByteArray &b) {
        const auto head = parseRawReply(b, true);
        return head && parseRawReply(b.mid(head->size));
    });
    const auto head = parseRawReply(bytes, true);
    ASSERT_TRUE(head);
    const auto full = parseRawReply(bytes.mid(head->size));
    ASSERT_TRUE(full);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(head->head.mid(head->head.indexOf("content-type")),
              full->head.mid(full->head.indexOf("content-type")));
    EXPECT_EQ(full->body, "{\"who\":\"abc\"}");
}

TEST(HttpsServer, FrameworkRepliesAreThePlainTextsOfMissingRoutesAndFailedHandlers)
{
    Router router = echoRouter();
    router.post(QStringLiteral("/boom"), [](HttpRequest &) -> QCoro::Task<HttpResponse> {
        throw std::runtime_error("handler bug");
        // Never reached, but a lambda needs a co_ keyword in its body to be a coroutine. Without
        // this line the exception would leave the call itself and not come out when the task is
        // awaited.
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));
    struct Case
    {
        QByteArray request;
        int status;
        QByteArray body;
    };
    // A known path with the wrong method counts as a missing route: POST /info and GET /boom both
    // get 404, not 405. Only a handler that was found and then threw gives 500, and its text
    // "handler bug" must not reach the caller.
    const Case cases[] = {
        {get("/nowhere"), 404, "Route not found"},
        {"POST /info HTTP/1.1\r\nhost: x\r\ncontent-length: 0\r\n\r\n", 404, "Route not found"},
        {get("/boom"), 404, "Route not found"},
        {"POST /boom HTTP/1.1\r\nhost: x\r\ncontent-length: 0\r\n\r\n", 500,
         "Internal Server Error"},
    };
    for (const Case &c : cases) {
        RawTlsClient client(server->port());
        client.write(c.request);
        const auto reply = parseRawReply(
            client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
        ASSERT_TRUE(reply) << c.request.constData();
        EXPECT_EQ(reply->status, c.status) << c.request.constData();
        EXPECT_EQ(reply->body, c.body);
        EXPECT_TRUE(reply->head.contains("content-type: text/plain")) << reply->head.constData();
    }
}

TEST(HttpsServer, DeliversContentLengthAndChunkedBodiesAsAStreamOfPieces)
{
    int pieces = 0;
    QByteArray digest;
    Router router;
    router.post(QStringLiteral("/up"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        pieces = 0;
        // An empty optional marks the end of the body. Hashing piece by piece makes the digest
        // depend on order as well as content, without the handler holding the whole body.
        while (auto piece = co_await request.body->next()) {
            ++pieces;
            hash.addData(*piece);
        }
        digest = hash.result();
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));

    QByteArray payload(3 * 1024 * 1024, Qt::Uninitialized);
    // The bytes step by 31 and shift by one more every 4096, so byte 0 is 0 while byte 4096 is 1.
    // Neighbouring blocks therefore differ, and swapping two of them changes the digest.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31 + i / 4096);
    QByteArray chunked;
    // Chunk sizes are written in hex: 100,000 bytes go out as 186a0. The 3,145,728 bytes make 31
    // such chunks and a last one of 45,728 bytes, b2a0; the zero-size chunk added after the loop
    // ends the body.
    for (qsizetype at = 0; at < payload.size(); at += 100'000) {
        const QByteArray part = payload.mid(at, 100'000);
        chunked += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const QByteArray requests[] = {
        "POST /up HTTP/1.1\r\nhost: x\r\ncontent-length: " + QByteArray::number(payload.size()) +
            "\r\n\r\n" + payload,
        "POST /up HTTP/1.1\r\nhost: x\r\ntransfer-encoding: chunked\r\n\r\n" + chunked,
    };
    for (const QByteArray &request : requests) {
        // Emptied so that a request whose handler never ran cannot pass on the digest of the one
        // before.
        digest.clear();
        RawTlsClient client(server->port());
        client.write(request);
        const auto reply = parseRawReply(
            client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(digest, QCryptographicHash::hash(payload, QCryptographicHash::Sha256));
        EXPECT_GT(pieces, 2);
        EXPECT_TRUE(client.isConnected());
    }
}

// The limit is inclusive: 65,536 bytes pass and 65,537 get 413. A content-length can be judged
// before any body is read, but a chunked request names no total, so there the count has to be kept
// while reading.
TEST(HttpsServer, SmallBodiesAreCappedAt65536BytesDeclaredOrNot)
{
    Router router;
    router.post(QStringLiteral("/hello"), [](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        const auto text = co_await readLimitedBody(request);
        if (!text)
            co_return refusal::bodyTooLarge().reply();
        co_return replyJson(200, nlohmann::ordered_json{{"length", text->size()}});
    });
    auto server = startTestServer(std::move(router));
    struct Case
    {
        qsizetype size;
        bool chunked;
        int status;
    };
    for (const Case c : {Case{65'536, false, 200}, Case{65'537, false, 413},
                         Case{65'536, true, 200}, Case{65'537, true, 413}}) {
        const QByteArray body(c.size, 'a');
        const QByteArray request =
            c.chunked ? "POST /hello HTTP/1.1\r\nhost: x\r\ntransfer-encoding: chunked\r\n\r\n" +
                            QByteArray::number(c.size, 16) + "\r\n" + body + "\r\n0\r\n\r\n"
                      : "POST /hello HTTP/1.1\r\nhost: x\r\ncontent-length: " +
                            QByteArray::number(c.size) + "\r\n\r\n" + body;
        RawTlsClient client(server->port());
        client.write(request);
        const auto reply = parseRawReply(
            client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status) << c.size << " chunked " << c.chunked;
        if (c.status == 413)
            EXPECT_EQ(reply->body, "{\"message\":\"Request body too large\"}");
    }
}

TEST(HttpsServer, RefusesAnOversizedBodyWithoutReadingItAndClosesTheConnection)
{
    bool sawAllBytes = false;
    Router router;
    router.post(QStringLiteral("/pre"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        const auto text = co_await readPreUploadBody(request);
        sawAllBytes = bool(text);
        co_return text ? replyJson(200) : refusal::bodyTooLarge().reply();
    });
    auto server = startTestServer(std::move(router));
    RawTlsClient client(server->port());
    // 17 MiB declared, only a little of it sent: the refusal must not wait for the rest.
    client.write("POST /pre HTTP/1.1\r\nhost: x\r\ncontent-length: " +
                 QByteArray::number(17 * 1024 * 1024) + "\r\n\r\n" + QByteArray(1024, '{'));
    const auto reply =
        parseRawReply(client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, "{\"message\":\"Request body too large\"}");
    // Most of the declared body is still to come, so the connection cannot carry another request:
    // those bytes would be read as its head. The reply has to announce the close and the server
    // has to carry it out.
    EXPECT_TRUE(reply->head.contains("connection: close"));
    EXPECT_TRUE(client.waitForClose());
    EXPECT_FALSE(sawAllBytes);
}

// The handler ignores the text it reads and would answer 200, so the 500 has to come from a
// failure while the body is read. The byte 0xff cannot occur in UTF-8.
TEST(HttpsServer, BodyThatIsNotUtf8FailsWithTheGenericServerError)
{
    Router router;
    router.post(QStringLiteral("/hello"), [](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        co_await readLimitedBody(request);
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));
    RawTlsClient client(server->port());
    client.write("POST /hello HTTP/1.1\r\nhost: x\r\ncontent-length: 3\r\n\r\n\xff\xfe\x41");
    const auto reply =
        parseRawReply(client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply->body, "Internal Server Error");
}

TEST(HttpsServer, RefusesAnOversizedRequestHeadAndCloses)
{
    HttpsServerOptions options;
    options.maxHeaderBytes = 4096;
    auto server = startTestServer(echoRouter(), options);
    RawTlsClient client(server->port());
    client.write("GET /info HTTP/1.1\r\nhost: x\r\nx-filler: " + QByteArray(8192, 'z') +
                 "\r\n\r\n");
    const auto reply =
        parseRawReply(client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 431);
    EXPECT_TRUE(client.waitForClose());
}

// Each silence has its own timer. The plain TCP socket never sends a ClientHello and falls to
// handshakeTimeout; the TLS client finishes its handshake, sends no request and falls to
// headerTimeout.
TEST(HttpsServer, DropsCallersThatStaySilentDuringTheHandshakeOrBeforeTheirRequest)
{
    HttpsServerOptions options;
    options.handshakeTimeout = 300ms;
    options.headerTimeout = 300ms;
    auto server = startTestServer(echoRouter(), options);

    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    // A new QTcpSocket begins in UnconnectedState, so the connection must be seen up first; the
    // next wait would otherwise succeed before anything had happened.
    ASSERT_TRUE(runUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(runUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }, 3s));

    RawTlsClient idle(server->port());
    ASSERT_TRUE(idle.isEncrypted());
    EXPECT_TRUE(idle.waitForClose(3s));
}

TEST(HttpsServer, HandsHandlersTheCallersAddressAndPresentedCertificate)
{
    std::optional<QString> seenFingerprint;
    QString seenAddress;
    Router router;
    router.get(QStringLiteral("/who"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        seenAddress = request.remoteAddress;
        seenFingerprint = request.peerCertificate
                              ? std::optional(sha1Fingerprint(*request.peerCertificate))
                              : std::nullopt;
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));

    for (const TestCertificate *presented :
         {&clientCertificate(), (const TestCertificate *)nullptr}) {
        // A value neither case expects, so a handler that never wrote the variable fails both
        // checks; a leftover nullopt could not be told from a real one.
        seenFingerprint = QStringLiteral("unset");
        RawTlsClient client(server->port(), presented);
        client.write(get("/who"));
        ASSERT_TRUE(parseRawReply(
            client.readUntil([](const QByteArray &b) { return bool(parseRawReply(b)); })));
        EXPECT_EQ(seenAddress, QStringLiteral("127.0.0.1"));
        if (presented)
            EXPECT_EQ(seenFingerprint, sha1Fingerprint(presented->certificate));
        else
            EXPECT_EQ(seenFingerprint, std::nullopt);
    }
}

TEST(HttpsServer, BindFailureNamesTheServerSocket)
{
    // This server must stay alive for the whole test, since it is what keeps the port taken. Only
    // the start of the error message is compared below, leaving the rest free to vary.
    auto first = startTestServer(echoRouter());
    HttpsServer second(identityOf(serverCertificate()), echoRouter());
    try {
        second.listen(QHostAddress(QStringLiteral("127.0.0.1")), first->port());
        FAIL() << "bound a port in use";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Failed to create server socket"));
    }
}

TEST(HttpsServer, StoppingDropsAnUploadInProgressAndTheHandlerSeesTheBreak)
{
    qint64 received = 0;
    std::optional<HttpError::Kind> failure;
    Router router;
    router.post(QStringLiteral("/upload"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        try {
            while (auto piece = co_await request.body->next())
                received += piece->size();
        } catch (const HttpError &error) {
            failure = error.kind();
            throw;
        }
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));
    RawTlsClient client(server->port());
    client.write("POST /upload HTTP/1.1\r\nhost: x\r\ncontent-length: 1000000\r\n\r\n" +
                 QByteArray(1000, 'x'));
    // Waits until the handler has taken all that was sent. It is then suspended in next() for the
    // other 999,000 bytes, which is the state close() has to break.
    ASSERT_TRUE(runUntil([&] { return received == 1000; }));
    server->close();
    EXPECT_TRUE(client.waitForClose());
    EXPECT_TRUE(runUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure, HttpError::Kind::Closed);
    EXPECT_EQ(server->connectionCount(), 0);
}

// Valid JSON is not enough: an array, a string and null are refused along with the cut-off "{" and
// the empty text, so a caller given a value may rely on it being an object.
TEST(RequestBody, DecodesOnlyJsonObjects)
{
    EXPECT_TRUE(decodeJsonObject(QStringLiteral(R"({"alias":"a","port":1})")));
    for (const char *text : {"[1,2]", "\"text\"", "{", "", "null"})
        EXPECT_FALSE(decodeJsonObject(QString::fromUtf8(text))) << text;
}
