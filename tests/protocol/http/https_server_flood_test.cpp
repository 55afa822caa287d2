// A hostile caller on the network opens many connections that never finish (or never start)
// their TLS handshake; every other caller must still get its answer, and the server must
// recover by itself once the caller stops.

#include "protocol/https_fixture.h"
#include "core/descriptor_limit.h"
#include "support/connection_flood.h"
#include "support/tls_flood.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

constexpr const char *kAttacker = "127.0.0.2";

Router infoRouter()
{
    Router router;
    router.get(QStringLiteral("/info"),
               [](HttpRequest &) -> QCoro::Task<HttpResponse> { co_return replyJson(200); });
    return router;
}

// One info request on a fresh connection from 127.0.0.1: its status, 0 when it failed, and
// how long it took. The client gives up after 3 s; an attacker that locks callers out holds
// them for 9 s or more.
struct Probe
{
    int status = 0;
    qint64 elapsedMs = 0;
};

Probe probeInfo(quint16 port, std::chrono::milliseconds timeout = 3s)
{
    HttpsClientOptions options;
    options.connectTimeout = timeout;
    options.receiveTimeout = timeout;
    HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = "/info";
    Probe probe;
    QElapsedTimer clock;
    clock.start();
    try {
        probe.status = awaitTask(client.send(std::move(request))).status;
    } catch (...) {
        probe.status = 0;
    }
    probe.elapsedMs = clock.elapsed();
    return probe;
}

// The server takes in the queued connections as the loop runs.
void letTheServerAccept()
{
    runFor(300ms);
}

} // namespace

TEST(HttpsServerUnderFlood, AThousandConnectionsFromOneAddressDoNotKeepOthersOut)
{
    const QByteArray hello = captureClientHello();
    ASSERT_GT(hello.size(), 100);
    struct Case
    {
        const char *name;
        QByteArray firstBytes; // what each connection sends before it stalls
    };
    for (const Case &c : {Case{"idle", {}}, Case{"half a ClientHello", hello.left(hello.size() / 2)},
                          Case{"a whole ClientHello", hello}}) {
        SCOPED_TRACE(c.name);
        auto server = startTestServer(infoRouter());
        ConnectionFlood flood(kAttacker, server->port(), 1000);
        ASSERT_EQ(flood.size(), 1000);
        if (!c.firstBytes.isEmpty())
            flood.send(c.firstBytes);
        letTheServerAccept();
        EXPECT_LE(server->handshakeCount(), server->options().maxHandshakesPerAddress);

        // The caller keeps up the pressure, replacing every connection the server closed.
        for (int round = 0; round < 3; ++round) {
            flood.renew(kAttacker, server->port());
            if (!c.firstBytes.isEmpty())
                flood.send(c.firstBytes);
            const Probe probe = probeInfo(server->port());
            EXPECT_EQ(probe.status, 200) << "round " << round << " after " << probe.elapsedMs
                                         << " ms";
            EXPECT_LE(server->handshakeCount(), server->options().maxHandshakesPerAddress);
        }

        flood.close(false);
        EXPECT_TRUE(runUntil([&] { return server->handshakeCount() == 0; }, 3s));
        EXPECT_EQ(probeInfo(server->port()).status, 200);
    }
}

TEST(HttpsServerUnderFlood, HandshakesClosedHalfWayNeverStopTheServerAccepting)
{
    const QByteArray half = captureClientHello().left(60);
    auto server = startTestServer(infoRouter());
    for (const bool reset : {false, true, false, true}) {
        SCOPED_TRACE(reset ? "reset" : "FIN");
        ConnectionFlood flood(kAttacker, server->port(), 60);
        flood.send(half);
        flood.close(reset);
        EXPECT_TRUE(runUntil([&] { return server->handshakeCount() == 0; }, 3s))
            << server->handshakeCount() << " slots still held";
        EXPECT_EQ(probeInfo(server->port()).status, 200);
    }
}

TEST(HttpsServerUnderFlood, ManyAddressesTogetherCannotFillEveryHandshakeSlot)
{
    auto server = startTestServer(infoRouter());
    std::vector<std::unique_ptr<ConnectionFlood>> floods;
    for (int host = 2; host < 42; ++host) {
        const QByteArray from = "127.0.0." + QByteArray::number(host);
        floods.push_back(std::make_unique<ConnectionFlood>(from.constData(), server->port(),
                                                           server->options().maxHandshakesPerAddress));
    }
    letTheServerAccept();
    EXPECT_EQ(server->handshakeCount(), server->maxHandshakes());
    const Probe probe = probeInfo(server->port());
    EXPECT_EQ(probe.status, 200) << "after " << probe.elapsedMs << " ms";
    floods.clear();
    EXPECT_TRUE(runUntil([&] { return server->handshakeCount() == 0; }, 3s));
}

TEST(HttpsServerUnderFlood, OneIdleConnectionFromEachOfAThousandAddressesKeepsNoCallerOut)
{
    // This process holds both ends of every connection.
    core::raiseDescriptorLimit();
    auto server = startTestServer(infoRouter());
    const auto sources = loopbackSources(1000);
    std::vector<std::unique_ptr<ConnectionFlood>> floods;
    for (const QByteArray &from : sources)
        floods.push_back(std::make_unique<ConnectionFlood>(from.constData(), server->port(), 1));
    letTheServerAccept();
    EXPECT_LE(server->handshakeCount(), server->maxHandshakes());

    // Each address renews its connection as soon as the server dropped it.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < floods.size(); ++i)
            floods[i]->renew(sources[i].constData(), server->port());
        // Here the server and every caller share one loop: hundreds of fresh connections
        // ahead of the probe take their time on a busy machine, but never lock it out.
        const Probe probe = probeInfo(server->port(), 15s);
        EXPECT_EQ(probe.status, 200) << "round " << round << " after " << probe.elapsedMs << " ms";
        EXPECT_LE(server->handshakeCount(), server->maxHandshakes());
    }
    floods.clear();
    EXPECT_TRUE(runUntil([&] { return server->handshakeCount() == 0; }, 5s));
}

TEST(HttpsServerUnderFlood, CallersThatNeverFinishTheirHandshakeAreDroppedAfterTheDeadline)
{
    HttpsServerOptions options;
    options.handshakeTimeout = 1500ms;
    auto server = startTestServer(infoRouter(), options);
    ConnectionFlood flood(kAttacker, server->port(), 10);
    flood.send(captureClientHello());
    letTheServerAccept();
    EXPECT_EQ(flood.established(), 10);
    EXPECT_TRUE(runUntil([&] { return flood.established() == 0; }, 3s));
    EXPECT_EQ(server->handshakeCount(), 0);
}

TEST(HttpsServerUnderFlood, AcceptingResumesAfterTheProcessRanOutOfDescriptors)
{
    auto server = startTestServer(infoRouter());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Leave 40 free descriptors: the flood's own ends take them all, and the server's accept
    // fails for want of one.
    int limit = 0;
    for (int free = 0; free < 40; ++limit)
        free += ::fcntl(limit, F_GETFD) == -1 ? 1 : 0;
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(limit);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    {
        ConnectionFlood flood(kAttacker, server->port(), 60);
        letTheServerAccept();
        flood.close(true);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
        letTheServerAccept();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(runUntil([&] { return server->handshakeCount() == 0; }, 3s));
    EXPECT_EQ(probeInfo(server->port()).status, 200);
}
