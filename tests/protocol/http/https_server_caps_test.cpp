// Callers that finish their handshakes and then hold the connections: with requests that never
// end, or with none at all. The server keeps a share for everyone, makes room for a paired
// peer, and drops a request that trickles in, so no caller can take all its descriptors.

#include "protocol/http/request_body.h"
#include "protocol/https_fixture.h"
#include "support/tls_flood.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kSlowHelloHead =
    "POST /hello HTTP/1.1\r\nhost: receiver\r\ncontent-length: 60000\r\n\r\n{\"alias\":\"";

Router helloRouter()
{
    Router router;
    router.get(QStringLiteral("/info"),
               [](HttpRequest &) -> QCoro::Task<HttpResponse> { co_return replyJson(200); });
    router.post(QStringLiteral("/hello"), [](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        const auto body = co_await readLimitedBody(request);
        co_return replyJson(body ? 200 : 413);
    });
    return router;
}

HttpsServerOptions smallCaps()
{
    HttpsServerOptions options;
    options.maxConnectionsPerAddress = 4;
    options.maxConnections = 6;
    options.isPairedPeer = [](const QSslCertificate &certificate) {
        return certificate == clientCertificate().certificate;
    };
    return options;
}

// The status of a request on a connection of its own, 0 when the server dropped it.
int statusOf(RawTlsClient &client, const QByteArray &request)
{
    if (!client.isEncrypted())
        return 0;
    client.write(request);
    const QByteArray reply = client.readUntil(
        [](const QByteArray &got) { return parseRawReply(got).has_value(); }, 10s);
    const auto parsed = parseRawReply(reply);
    return parsed ? parsed->status : 0;
}

const QByteArray kInfo = "GET /info HTTP/1.1\r\nhost: receiver\r\n\r\n";

} // namespace

TEST(HttpsServerCaps, OneAddressThatIsNotPairedKeepsOnlyItsShareOfConnections)
{
    auto server = startTestServer(helloRouter(), smallCaps());
    TlsFlood flood({.sources = {"127.0.0.2"},
                    .perSource = 12,
                    .port = server->port(),
                    .firstBytes = kSlowHelloHead,
                    .trickleEvery = 200ms});
    ASSERT_TRUE(runUntil([&] { return flood.opened(); }, 120s));
    EXPECT_TRUE(runUntil([&] { return flood.open() <= 4; }, 10s)) << flood.open() << " open";
    EXPECT_LE(server->connectionCount(), 4);

    // Another address still gets in, and so does a paired peer from the same address.
    RawTlsClient other(server->port(), nullptr, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(statusOf(other, kInfo), 200);
    RawTlsClient paired(server->port(), &clientCertificate(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(statusOf(paired, kInfo), 200);

    flood.close();
    EXPECT_TRUE(runUntil([&] { return server->connectionCount() <= 2; }, 10s));
}

TEST(HttpsServerCaps, AFullServerDropsItsOldestIdleCallerAndMakesRoomForAPairedPeer)
{
    auto server = startTestServer(helloRouter(), smallCaps());
    std::vector<std::unique_ptr<RawTlsClient>> idle;
    for (int host = 2; host < 8; ++host)
        idle.push_back(std::make_unique<RawTlsClient>(
            server->port(), nullptr, QStringLiteral("127.0.0.%1").arg(host)));
    ASSERT_TRUE(runUntil([&] { return server->connectionCount() == 6; }, 10s));

    // Full, and every connection idle: the oldest goes for the newcomer.
    RawTlsClient newcomer(server->port(), nullptr, QStringLiteral("127.0.0.8"));
    EXPECT_EQ(statusOf(newcomer, kInfo), 200);
    EXPECT_TRUE(idle.front()->waitForClose());
    EXPECT_TRUE(idle.back()->isConnected());

    // Full of requests in progress: a caller nobody paired is turned away at once, a paired
    // peer is served and one of the others goes.
    idle.erase(idle.begin());
    for (auto &client : idle)
        client->write(kSlowHelloHead);
    newcomer.write(kSlowHelloHead);
    runFor(300ms);
    RawTlsClient refused(server->port(), nullptr, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(statusOf(refused, kInfo), 0);
    RawTlsClient paired(server->port(), &clientCertificate(), QStringLiteral("127.0.0.10"));
    EXPECT_EQ(statusOf(paired, kInfo), 200);
    EXPECT_LE(server->connectionCount(), 6);
}

TEST(HttpsServerCaps, ARequestThatTricklesInIsDroppedAtItsDeadlineUnlessThePeerIsPaired)
{
    HttpsServerOptions options = smallCaps();
    options.unpairedRequestTimeout = 1500ms;
    auto server = startTestServer(helloRouter(), options);
    RawTlsClient stranger(server->port(), nullptr, QStringLiteral("127.0.0.2"));
    RawTlsClient paired(server->port(), &clientCertificate(), QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(stranger.isEncrypted() && paired.isEncrypted());
    stranger.write(kSlowHelloHead);
    paired.write(kSlowHelloHead);
    // A byte every 100 ms: never silent for long, never done.
    int ticks = 0;
    for (; ticks < 100 && stranger.isConnected(); ++ticks) {
        stranger.write("x");
        paired.write("x");
        runFor(100ms);
    }
    EXPECT_FALSE(stranger.isConnected()) << "still open after " << ticks << " bytes";
    EXPECT_TRUE(paired.isConnected());
}
