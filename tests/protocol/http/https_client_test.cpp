/*
 * Drives HttpsClient against a test server on loopback and checks pinning, connection reuse,
 * streaming, cancelling, time-outs and the connection limit. Tests build a ClientRequest with
 * request(), send it, and compare the reply or the kind of error with what the handlers counted on
 * the other side. That second view tells a request stopped before it was sent from one that
 * reached the server. Where pins are used, the clock is declared before the store and the store
 * before the client, so that they are destroyed in the reverse order. The last test needs no
 * network and uses scripted clients.
 */
#include "protocol/https_fixture.h"

#include "core/clock.h"
#include "protocol/peer/certificate_pin_store.h"
#include "protocol/http/http_error.h"
#include "protocol/peer/peer_clients.h"
#include "support/fake_peer_http_client.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The handlers capture this, so the object must be declared before the server that runs them and
// outlive it.
struct CountingRoutes
{
    // Raised on entry, before a handler waits or reads, so a request that is later cancelled or
    // times out still counts.
    int calls = 0;
    qint64 bodyBytes = 0;
    Router router()
    {
        Router router;
        router.get(QStringLiteral("/info"), [this](HttpRequest &) -> QCoro::Task<HttpResponse> {
            ++calls;
            co_return replyJson(200, nlohmann::ordered_json{{"ok", true}});
        });
        router.get(QStringLiteral("/slow"), [this](HttpRequest &) -> QCoro::Task<HttpResponse> {
            ++calls;
            co_await QCoro::sleepFor(2s);
            co_return replyJson(200);
        });
        router.post(QStringLiteral("/upload"),
                    [this](HttpRequest &request) -> QCoro::Task<HttpResponse> {
                        ++calls;
                        // Starts again with each upload, so the field holds the size of the latest
                        // one and not a sum.
                        bodyBytes = 0;
                        while (auto piece = co_await request.body->next())
                            bodyBytes += piece->size();
                        co_return replyJson(200);
                    });
        router.post(QStringLiteral("/refuse"), [this](HttpRequest &) -> QCoro::Task<HttpResponse> {
            ++calls;
            co_return replyJson(413, std::nullopt, QStringLiteral("Request body too large"));
        });
        router.post(QStringLiteral("/stall"), [this](HttpRequest &) -> QCoro::Task<HttpResponse> {
            ++calls;
            co_await QCoro::sleepFor(3s);
            co_return replyJson(200);
        });
        return router;
    }
};

ClientRequest request(quint16 port, const QByteArray &target, const QByteArray &method = "GET")
{
    ClientRequest r;
    r.method = method;
    r.host = QStringLiteral("127.0.0.1");
    r.port = port;
    r.target = target;
    return r;
}

// A streamed body of `total` bytes in 64 KiB pieces.
BodyProducer producerOf(qint64 total)
{
    // Shared, so copies of the producer draw on one remainder instead of each starting again from
    // total.
    auto left = std::make_shared<qint64>(total);
    return [left]() -> QCoro::Task<QByteArray> {
        // A total of 100000 gives pieces of 65536 and 34464 bytes. After that the remainder stays
        // 0 and further calls return an empty array, which marks the end.
        const qint64 size = std::min<qint64>(*left, 64 * 1024);
        *left -= size;
        co_return QByteArray(size, 'u');
    };
}

// Catches HttpError alone, so another exception escapes and fails the test. When the request
// succeeds, the failure is recorded and Malformed serves only as something to return; no test here
// expects that kind.
HttpError::Kind failureKind(QCoro::Task<ClientReply> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const HttpError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "the request did not fail";
    return HttpError::Kind::Malformed;
}

} // namespace

TEST(HttpsClient, RefusesAServerWhoseCertificateIsNotThePinnedOneBeforeSendingAnyByte)
{
    CountingRoutes routes;
    auto server = startTestServer(routes.router());
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    // The client's own certificate supplies a well-formed fingerprint that this server does not
    // present.
    pins.pinPeerFingerprint(sha1Fingerprint(clientCertificate().certificate),
                            QStringLiteral("127.0.0.1"), server->port());
    HttpsClient client({}, identityOf(clientCertificate()), &pins);

    EXPECT_EQ(failureKind(client.send(request(server->port(), "/info"))),
              HttpError::Kind::PinMismatch);
    // Gives a request that was sent after all the time to reach its handler; without the wait,
    // zero calls could simply mean not yet.
    runFor(200ms);
    EXPECT_EQ(routes.calls, 0);
    // The certificate that was met is noted even though the connection was refused, so the store
    // can tell what the endpoint really presented.
    EXPECT_EQ(pins.observedFingerprint(QStringLiteral("127.0.0.1"), server->port()),
              sha1Fingerprint(serverCertificate().certificate));
}

TEST(HttpsClient, ReusesAPooledConnectionOnlyForRequestsThatExpectItsCertificate)
{
    CountingRoutes routes;
    auto server = startTestServer(routes.router());
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    HttpsClient client({}, identityOf(clientCertificate()), &pins);
    const QString host = QStringLiteral("127.0.0.1");
    const QString serverPrint = sha1Fingerprint(serverCertificate().certificate);

    ClientReply first = awaitTask(client.send(request(server->port(), "/info")));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.peerFingerprint, serverPrint);
    EXPECT_EQ(client.idleConnectionCount(), 1);

    // Pinned to the certificate it was opened with: the pooled connection is reused.
    pins.pinPeerFingerprint(serverPrint.toUpper(), host, server->port());
    EXPECT_EQ(awaitTask(client.send(request(server->port(), "/info"))).status, 200);
    // Two requests over one open connection prove the reuse: the first connection was idle in the
    // pool, so opening another would have made the count 2.
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(routes.calls, 2);

    // Once only another certificate is expected, the open connection must not carry the
    // request, and a fresh handshake is refused.
    clock.advance(121s);
    // The clock was moved on by 121 s so that the earlier pin has lapsed. If it still held, the
    // server's real certificate would remain acceptable beside this one.
    pins.pinPeerFingerprint(sha1Fingerprint(clientCertificate().certificate), host, server->port());
    EXPECT_EQ(failureKind(client.send(request(server->port(), "/info"))),
              HttpError::Kind::PinMismatch);
    runFor(200ms);
    EXPECT_EQ(routes.calls, 2);
    // The pooled connection is gone as well, so a later request cannot pick it up.
    EXPECT_EQ(client.idleConnectionCount(), 0);
}

TEST(HttpsClient, PresentsThisDevicesCertificateToTheServer)
{
    QString seen;
    Router router;
    router.get(QStringLiteral("/who"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        seen = request.peerCertificate ? sha1Fingerprint(*request.peerCertificate) : QString();
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));
    // Without a pin store there is no expected fingerprint to compare with, so the server's test
    // certificate is accepted.
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);
    EXPECT_EQ(awaitTask(client.send(request(server->port(), "/who"))).status, 200);
    EXPECT_EQ(seen, sha1Fingerprint(clientCertificate().certificate));
}

TEST(HttpsClient, StreamsALargeBodyWithProgressAndReadsAnEarlyRefusal)
{
    CountingRoutes routes;
    auto server = startTestServer(routes.router());
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);
    // 24 MiB makes 384 pieces of 64 KiB, enough for progress to be reported many times.
    const qint64 total = 24 * 1024 * 1024;

    ClientRequest upload = request(server->port(), "/upload", "POST");
    upload.bodyProducer = producerOf(total);
    upload.bodyLength = total;
    std::vector<qint64> progress;
    upload.onProgress = [&](qint64 sent) { progress.push_back(sent); };
    EXPECT_EQ(awaitTask(client.send(upload)).status, 200);
    EXPECT_EQ(routes.bodyBytes, total);
    // More than two reports show that progress arrives during the upload and not just at its start
    // and end.
    ASSERT_GT(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), total);

    // The peer refuses without reading: the refusal comes back as a reply, not as a broken
    // connection.
    ClientRequest refused = request(server->port(), "/refuse", "POST");
    refused.bodyProducer = producerOf(total);
    refused.bodyLength = total;
    EXPECT_EQ(awaitTask(client.send(refused)).status, 413);
}

TEST(HttpsClient, CancellingARunningUploadFailsItAsCancelled)
{
    CountingRoutes routes;
    auto server = startTestServer(routes.router());
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);
    ClientRequest upload = request(server->port(), "/upload", "POST");
    // 16 GiB, far more than is ever sent, so the upload is certain to be running when it is
    // cancelled. The cast matters: shifting a plain 32-bit int by 34 is undefined.
    upload.bodyLength = qint64(1) << 34;
    upload.bodyProducer = producerOf(upload.bodyLength);
    upload.cancel = std::make_shared<CancelToken>();
    // The token is captured by shared pointer, so cancelling works on a copy of the request too.
    // Each report beyond 4 MiB cancels again, so a repeated cancel() must do no harm.
    upload.onProgress = [token = upload.cancel](qint64 sent) {
        if (sent > 4 * 1024 * 1024)
            token->cancel();
    };
    EXPECT_EQ(failureKind(client.send(upload)), HttpError::Kind::Cancelled);
}

TEST(HttpsClient, EachWaitEndsAtItsTimeOut)
{
    CountingRoutes routes;
    auto server = startTestServer(routes.router());
    // Accepts TCP but never speaks TLS: the handshake cannot finish.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress(QStringLiteral("127.0.0.1"))));

    // All three limits lie far below the 2 s and 3 s that /slow and /stall wait, so the client
    // gives up first.
    HttpsClientOptions quick;
    quick.connectTimeout = 300ms;
    quick.sendTimeout = 300ms;
    quick.receiveTimeout = 300ms;
    HttpsClient client(quick, identityOf(clientCertificate()), nullptr);

    // A peer that accepts and stays silent counts as Timeout, while the refused port at the end of
    // this test counts as Connect.
    EXPECT_EQ(failureKind(client.send(request(mute.serverPort(), "/info"))),
              HttpError::Kind::Timeout);
    EXPECT_EQ(failureKind(client.send(request(server->port(), "/slow"))), HttpError::Kind::Timeout);

    // A handler that reads nothing: once the buffers on the way are full, writing stalls.
    ClientRequest stalled = request(server->port(), "/stall", "POST");
    stalled.bodyLength = qint64(1) << 34;
    stalled.bodyProducer = producerOf(stalled.bodyLength);
    EXPECT_EQ(failureKind(client.send(stalled)), HttpError::Kind::Timeout);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    // Read before close(), because a QTcpServer that is not listening reports port 0.
    const quint16 deadPort = closed.serverPort();
    closed.close();
    EXPECT_EQ(failureKind(client.send(request(deadPort, "/info"))), HttpError::Kind::Connect);
}

TEST(HttpsClient, OpensAtMostSixConnectionsToOnePeer)
{
    int active = 0;
    int mostActive = 0;
    Router router;
    router.get(QStringLiteral("/hold"), [&](HttpRequest &) -> QCoro::Task<HttpResponse> {
        // The request counts itself before the maximum is taken, so a single one already gives 1.
        mostActive = std::max(mostActive, ++active);
        co_await QCoro::sleepFor(300ms);
        --active;
        co_return replyJson(200);
    });
    auto server = startTestServer(std::move(router));
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);

    int done = 0;
    // Named, so the captures outlive every coroutine started from it.
    const auto fetch = [&]() -> QCoro::Task<> {
        if ((co_await client.send(request(server->port(), "/hold"))).status == 200)
            ++done;
    };
    std::vector<QCoro::Task<>> running;
    // Nine requests against a limit of six: six are held for 300 ms while the other three wait for
    // a connection to come free.
    for (int i = 0; i < 9; ++i)
        running.push_back(fetch());
    ASSERT_TRUE(runUntil([&] { return done == 9; }));
    // Exactly 6 shows both that the limit holds and that the connections are really used side by
    // side; a client sending one request after another would give 1.
    EXPECT_EQ(mostActive, 6);
    EXPECT_LE(client.idleConnectionCount(), 6);
}

TEST(HttpsClient, APooledConnectionThePeerClosedIsReplacedWithoutFailingTheRequest)
{
    CountingRoutes routes;
    HttpsServerOptions options;
    // This limit also ends a kept connection on which no further request arrives, which is how the
    // pooled one gets closed below.
    options.headerTimeout = 200ms;
    auto server = startTestServer(routes.router(), options);
    HttpsClient client({}, identityOf(clientCertificate()), nullptr);
    EXPECT_EQ(awaitTask(client.send(request(server->port(), "/info"))).status, 200);
    // Without a pooled connection at this point the second request would say nothing about
    // replacing one.
    EXPECT_EQ(client.idleConnectionCount(), 1);
    runFor(500ms); // the server has dropped the idle connection by now
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_EQ(awaitTask(client.send(request(server->port(), "/info"))).status, 200);
    // Two calls for two requests: going over to a new connection did not run the handler a second
    // time.
    EXPECT_EQ(routes.calls, 2);
}

TEST(PeerClients, CallersReachPeersOnlyThroughTheClientsTheyAreGiven)
{
    core::ManualClock clock;
    CertificatePinStore pins(clock);
    auto scripted = std::make_unique<FakePeerHttpClient>([](const ClientRequest &) {
        ClientReply reply;
        reply.status = 412;
        return reply;
    });
    // Taken before the move below, after which scripted is null and clients owns the fake. The
    // pointer is good only while clients lives.
    FakePeerHttpClient *shortFake = scripted.get();
    PeerClients clients(pins, std::move(scripted), std::make_unique<FakePeerHttpClient>(),
                        std::make_unique<FakePeerHttpClient>());
    EXPECT_EQ(awaitTask(clients.shortClient().send(request(1, "/info"))).status, 412);
    EXPECT_EQ(shortFake->requests.size(), 1u);
    // A default-made fake has no script and fails with Connect, so this result and the 412 above
    // show which client handled which request.
    EXPECT_EQ(failureKind(clients.longClient().send(request(1, "/pair", "POST"))),
              HttpError::Kind::Connect);
}
