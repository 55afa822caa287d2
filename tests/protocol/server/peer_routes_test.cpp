#include "protocol/route_server_fixture.h"

#include "protocol/peer/peer_client.h"
#include "support/fake_peer_http_client.h"
#include "support/netns.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kInfo = "/vondex/talvic/info";
const QByteArray kHello = "/vondex/talvic/hello";
const QByteArray kNotify = "/vondex/talvic/notify";

// A hello from call() must claim this value to pass the certificate check, in exactly this letter
// case: the same text in upper case is refused with 403.
QString clientFingerprint()
{
    return sha1Fingerprint(clientCertificate().certificate);
}

// The defaults make a hello that is accepted when sent with the client certificate, so a test can
// spoil one field and know that field caused the refusal. Passing nullopt as the port makes a
// hello that names no port.
QByteArray helloBody(const QString &fingerprint, const QString &version = QStringLiteral("F10"),
                     std::optional<int> port = 53317,
                     const QString &alias = QStringLiteral("Laptop"))
{
    core::Json body{{"alias", alias.toStdString()},
                    {"deviceModel", "ThinkPad"},
                    {"deviceType", "linux"},
                    {"fingerprint", fingerprint.toStdString()},
                    {"version", version.toStdString()}};
    // The key is left out altogether rather than sent as null, which is the case where the server
    // has to supply a port of its own.
    if (port)
        body["port"] = *port;
    return QByteArray::fromStdString(body.dump());
}

QByteArray infoTarget(const QString &deviceId, bool announce = false)
{
    // The id goes into the query as it stands, without percent-encoding, so it must hold nothing
    // that has a meaning in a URL. Fingerprints and short ids such as ab12 fit.
    return kInfo + "?deviceId=" + deviceId.toUtf8() + (announce ? "&announce=true" : "");
}

} // namespace

TEST(PeerRoutes, InfoAnswersThisDeviceOrTheFirstFailingCheckInOrder)
{
    struct Case
    {
        const char *name;
        bool discoverable;
        bool emptyBucket;
        QString deviceId;
        int status;
        std::string message;
    };
    const QString self = RouteServer::fingerprint();
    // The first two rows fail or could fail two checks at once and so fix the order. A device
    // asking for itself with an empty bucket gets 429, so the limiter comes before the self check;
    // asking for itself while not discoverable gets 412 and not 404, so the self check comes
    // before discoverability. The upper-case row shows that ids are compared with regard to case.
    const std::vector<Case> cases{
        {"self while not discoverable", false, false, self, 412, "Self-discovered"},
        {"self with an empty bucket", true, true, self, 429, "Too many requests"},
        {"self in upper case is another device", true, false, self.toUpper(), 200, ""},
        {"not discoverable", false, false, QStringLiteral("ab12"), 404, "Not available"},
        {"another device", true, false, QStringLiteral("ab12"), 200, ""},
    };
    RouteServer server;
    const quint16 port = server.start();
    int caller = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = QStringLiteral("127.0.0.%1").arg(++caller);
        server.registrar->discoverable = c.discoverable;
        // Takes the sixty requests straight from the limiter instead of sending them. The key has
        // to be the same address text the request will come from, or a different bucket is
        // emptied.
        if (c.emptyBucket)
            for (int i = 0; i < 60; ++i)
                server.routes->infoLimiter().allowRequest(from);
        const RawReply reply = call(port, "GET", infoTarget(c.deviceId), {}, nullptr, from);
        ASSERT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.head.contains("content-type: application/json"));
        if (c.status == 200) {
            // The fingerprint in the answer is the server's own and not the id that was asked for,
            // and the port is the one it really listens on.
            EXPECT_EQ(jsonOf(reply), (core::Json{{"alias", "Desk"},
                                                 {"deviceModel", "Desk PC"},
                                                 {"deviceType", "linux"},
                                                 {"fingerprint", self.toStdString()},
                                                 {"port", port},
                                                 {"version", "F10"}}));
        } else {
            EXPECT_EQ(jsonOf(reply), (core::Json{{"message", c.message}}));
        }
    }
    EXPECT_TRUE(server.peerLog.isEmpty()) << "info without announce logs nothing";

    // Relies on the last row having left the server discoverable; otherwise this would be a 404.
    // HEAD gets the status of GET with no body.
    const RawReply head = call(port, "HEAD", infoTarget(QStringLiteral("ab12")));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // A known path asked with the wrong method counts as not found, so the answer is 404 and not
    // 405.
    EXPECT_EQ(call(port, "GET", kHello).status, 404);
}

TEST(PeerRoutes, InfoGivesEachCallerSixtyRequestsAndThenOneASecond)
{
    RouteServer server;
    const quint16 port = server.start();
    const QString from = QStringLiteral("127.0.0.2");
    // Returns just the status, and asks for a foreign id so that the self check never decides the
    // outcome.
    auto ask = [&](const QString &caller) {
        return call(port, "GET", infoTarget(QStringLiteral("ab12")), {}, nullptr, caller).status;
    };
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(ask(from), 200) << "request " << i + 1;
    // The sixty requests above emptied the bucket and the test clock has not been advanced, so
    // number 61 is refused.
    EXPECT_EQ(ask(from), 429);
    EXPECT_EQ(ask(QStringLiteral("127.0.0.3")), 200) << "buckets are per caller";
    // One second gives back one request and no more: the next call passes and the one after it is
    // refused. Advancing the clock by hand keeps the result independent of how long the calls
    // take.
    server.clock.advance(1s);
    EXPECT_EQ(ask(from), 200);
    EXPECT_EQ(ask(from), 429);
}

TEST(PeerRoutes, HelloAndNotifyGiveEachCallerSixtyRequestsAndThenOneASecond)
{
    struct Case
    {
        const char *name;
        QByteArray path;
        QByteArray body;
        int status; // what an allowed request gets
    };
    // The notify row is refused by the pairing check on purpose. Its first sixty calls get 401 and
    // the next gets 429, so refused requests use up the bucket too, and the limiter is asked
    // before the pairing.
    const std::vector<Case> cases{
        {"hello", kHello, helloBody(clientFingerprint()), 200},
        {"notify", kNotify, R"({"pairId":"unknown","code":1})", 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row starts with full buckets, so what the hello row used cannot
        // count against notify.
        RouteServer server;
        const quint16 port = server.start();
        const QString from = QStringLiteral("127.0.0.2");
        auto post = [&](const QString &caller) {
            return call(port, "POST", c.path, c.body, &clientCertificate(), caller).status;
        };
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(post(from), c.status) << "request " << i + 1;
        // Sent with call() rather than post(), because the body of the refusal is checked as well
        // as its status.
        const RawReply refused = call(port, "POST", c.path, c.body, &clientCertificate(), from);
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(jsonOf(refused), (core::Json{{"message", "Too many requests"}}));
        EXPECT_EQ(post(QStringLiteral("127.0.0.3")), c.status) << "buckets are per caller";
        server.clock.advance(1s);
        EXPECT_EQ(post(from), c.status);
        EXPECT_EQ(post(from), 429);
    }
}

// The announcing caller is looked up through a real PeerClient whose HTTP side is scripted, so the
// test sees the exact request the server causes and what it registers from the reply.
TEST(PeerRoutes, InfoWithAnnounceLogsTheCallerAndAsksItBackUnlessItIsKnown)
{
    auto http = std::make_unique<FakePeerHttpClient>([](const ClientRequest &) {
        ClientReply reply;
        reply.status = 200;
        reply.body = R"({"alias":"Phone","fingerprint":"feed","port":4000,"version":"F10"})";
        return reply;
    });
    // The client works through this reference while the unique_ptr keeps ownership. The server is
    // declared last and so destroyed first, which keeps the client and the fake alive for as long
    // as its lookup can use them.
    FakePeerHttpClient &peer = *http;
    core::ManualClock pinClock;
    CertificatePinStore pins(pinClock);
    PeerClient client(
        peer, pins, RouteServer::fingerprint(), [] { return core::RegisterDto{}; },
        [](const QString &) {});
    RouteServer server;
    // Hands the registrar's lookup to the client, passing on address, port and expected
    // fingerprint unchanged.
    server.registrar->lookup = [&](QString ip, int port, std::optional<QString> expected) {
        return client.requestDeviceInfo(false, ip, port, expected);
    };
    const quint16 port = server.start();
    server.registrar->registered.push_back(core::Device{.ip = QStringLiteral("127.0.0.6")});

    for (const char *from : {"127.0.0.5", "127.0.0.6", "127.0.0.5"})
        ASSERT_EQ(call(port, "GET", infoTarget(QStringLiteral("ab12"), true), {}, nullptr,
                       QString::fromLatin1(from))
                      .status,
                  200);
    // Lets the lookup finish and gives a surplus one time to show up before the requests are
    // counted.
    runFor(100ms);

    ASSERT_EQ(peer.requests.size(), 1u) << "known callers are not asked";
    EXPECT_EQ(peer.requests[0].host, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(peer.requests[0].port, port) << "an info request carries no port of its caller";
    EXPECT_EQ(peer.requests[0].target, kInfo + "?deviceId=" + RouteServer::fingerprint().toUtf8());
    ASSERT_EQ(server.registrar->registered.size(), 2u);
    EXPECT_EQ(server.registrar->registered[1].ip, QStringLiteral("127.0.0.5"));
    // The caller was asked on the server's own port, but it is registered under the 4000 its reply
    // names.
    EXPECT_EQ(server.registrar->registered[1].port, 4000);
    EXPECT_EQ(server.peerLog, (QStringList{QStringLiteral("[TCP] Received /INFO from 127.0.0.5"),
                                           QStringLiteral("[TCP] Received /INFO from 127.0.0.6"),
                                           QStringLiteral("[TCP] Received /INFO from 127.0.0.5")}));
}

TEST(PeerRoutes, HelloRefusesInItsCheckOrderAndChangesNothingWhenRefused)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        bool discoverable;
        const TestCertificate *cert;
        int status;
        std::string message;
    };
    const QString peer = clientFingerprint();
    // 64 KiB is 64 * 1024 = 65,536 bytes, so this is one byte too many. Blanks are no valid JSON
    // either, so getting 413 rather than 400 shows that size is checked before content.
    const QByteArray tooLarge(65'537, ' ');
    // Rows with more than one fault fix the order. The oversized body comes without a certificate
    // to an undiscoverable server and still gets 413; self and a bad version win over
    // discoverability with 412 and 405; discoverability wins over a missing certificate with 404.
    // Ports 0 and 65536 lie just outside the valid range 1 to 65535 on either side. The remaining
    // rows have a single fault, so nothing else can explain their status.
    const std::vector<Case> cases{
        {"body above 64 KiB", tooLarge, false, nullptr, 413, "Request body too large"},
        {"array body", "[1,2]", true, &clientCertificate(), 400, "Request body malformed"},
        {"missing fingerprint", R"({"alias":"x","version":"F10"})", true, &clientCertificate(), 400,
         "Request body malformed"},
        {"port 0", helloBody(peer, "F10", 0), true, &clientCertificate(), 400,
         "Request body malformed"},
        {"port 65536", helloBody(peer, "F10", 65536), true, &clientCertificate(), 400,
         "Request body malformed"},
        {"self", helloBody(RouteServer::fingerprint()), false, &serverCertificate(), 412,
         "Self-discovered"},
        {"version without F", helloBody(peer, "10"), false, &clientCertificate(), 405,
         "Not allowed"},
        {"not discoverable, no certificate", helloBody(peer), false, nullptr, 404, "Not available"},
        {"no certificate", helloBody(peer), true, nullptr, 403, "Fingerprint mismatch"},
        {"another certificate", helloBody(peer), true, &serverCertificate(), 403,
         "Fingerprint mismatch"},
        {"fingerprint in upper case", helloBody(peer.toUpper()), true, &clientCertificate(), 403,
         "Fingerprint mismatch"},
    };
    // One server takes all eleven requests, which stays well below the sixty a caller may send, so
    // no row is refused by the limiter.
    RouteServer server;
    const quint16 port = server.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.registrar->discoverable = c.discoverable;
        const RawReply reply = call(port, "POST", kHello, c.body, c.cert);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(jsonOf(reply), (core::Json{{"message", c.message}}));
    }
    // Checked once after the loop, so a trace left by even one of the refused hellos would fail
    // here.
    EXPECT_TRUE(server.registrar->registered.empty());
    EXPECT_TRUE(server.favorites->updates.isEmpty());
    EXPECT_TRUE(server.peerLog.isEmpty());
}

TEST(PeerRoutes, HelloRegistersTheCallerAtItsAddressAndFollowsItsFavourite)
{
    RouteServer server;
    const quint16 port = server.start();
    const QString peer = clientFingerprint();

    // Three things are unusual here and still accepted: version F9 instead of F10, no port, and a
    // line break inside the alias.
    const RawReply reply = call(port, "POST", kHello,
                                helloBody(peer, "F9", std::nullopt, QStringLiteral("Evil\nLine")),
                                &clientCertificate(), QStringLiteral("127.0.0.20"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(jsonOf(reply)["fingerprint"], RouteServer::fingerprint().toStdString());
    ASSERT_EQ(server.registrar->registered.size(), 1u);
    // The address is the one the connection came from, since the body carries none. The port falls
    // back to the server's own because the hello named none, and the alias is kept with its line
    // break.
    EXPECT_EQ(server.registrar->registered[0],
              (core::Device{QStringLiteral("127.0.0.20"), port, peer, QStringLiteral("Evil\nLine"),
                            QStringLiteral("ThinkPad"), core::DeviceType::linux}));
    EXPECT_EQ(server.favorites->updates,
              QStringList{QStringLiteral("%1 Evil\nLine 127.0.0.20 %2").arg(peer).arg(port)});
    ASSERT_EQ(server.peerLog.size(), 1);
    EXPECT_TRUE(server.peerLog[0].startsWith(QStringLiteral("[TCP] Received /HELLO from Evil")));
    EXPECT_TRUE(server.peerLog[0].endsWith(QStringLiteral(", 127.0.0.20")));
    // The stored alias keeps the line break but the log line must not, or a caller could make one
    // entry look like two.
    EXPECT_FALSE(server.peerLog[0].contains(QLatin1Char('\n')));
}

TEST(PeerRoutes, SmallBodiesAreReadUpToExactly64KiBDeclaredOrChunked)
{
    RouteServer server;
    const quint16 port = server.start();
    QByteArray exact = helloBody(clientFingerprint());
    // Pads with blanks after the JSON, which a parser skips, so the body stays valid while
    // reaching exactly 65,536 bytes. The largest allowed size must pass.
    exact += QByteArray(65'536 - exact.size(), ' ');
    EXPECT_EQ(call(port, "POST", kHello, exact).status, 200);

    // Without a declared length the running count decides.
    RawTlsClient client(port, &clientCertificate());
    // One byte above the limit, sent as a single chunk.
    QByteArray chunk(65'537, ' ');
    // Written by hand because the request must carry no Content-Length. Chunk sizes are
    // hexadecimal, so 65,537 goes out as 10001, and the chunk of size 0 ends the body.
    client.write("POST " + kNotify + " HTTP/1.1\r\nHost: p\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n0\r\n\r\n");
    // Reads until the bytes form a whole reply. If that never happens the second parse is empty,
    // which the assertion below catches before the status is read.
    const auto reply = parseRawReply(
        client.readUntil([](const QByteArray &bytes) { return parseRawReply(bytes).has_value(); }));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
}

TEST(PeerRoutes, NotifyAnswersOnlyPairedFavouritesButLogsEveryNotice)
{
    RouteServer server;
    const quint16 port = server.start();
    server.registrar->discoverable = false; // notify does not look at it
    // The first favourite has no pairId and so counts as remembered but not paired. A notice is
    // matched against the favourite's id: the accepted one says "paired", not the "theirs" stored
    // as pairId.
    server.favorites->list = {
        core::FavoriteDevice{.id = QStringLiteral("remembered")},
        core::FavoriteDevice{.id = QStringLiteral("paired"), .pairId = QStringLiteral("theirs")},
    };
    struct Case
    {
        QByteArray body;
        int status;
        std::string message;
    };
    // The oversized body and the one without a code are refused before anything is logged. The two
    // unpaired notices are refused as well, but only after their log line.
    const std::vector<Case> cases{
        {QByteArray(65'537, ' '), 413, "Request body too large"},
        {R"({"pairId":"paired"})", 400, "Request body malformed"},
        {R"({"pairId":"unknown","code":1})", 401, "Unpaired devices"},
        {R"({"pairId":"remembered","code":2})", 401, "Unpaired devices"},
        {R"({"pairId":"paired","code":3,"text":"hi"})", 200, "OK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        // No certificate is presented, and the paired notice is still accepted.
        const RawReply reply = call(port, "POST", kNotify, c.body, nullptr);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(jsonOf(reply), (core::Json{{"message", c.message}}));
    }
    // Five requests leave three lines. The codes 1, 2 and 3 tell the unknown, the remembered and
    // the paired sender apart.
    EXPECT_EQ(server.peerLog,
              (QStringList{QStringLiteral("[TCP] Received /NOTIFY:1 from 127.0.0.1"),
                           QStringLiteral("[TCP] Received /NOTIFY:2 from 127.0.0.1"),
                           QStringLiteral("[TCP] Received /NOTIFY:3 from 127.0.0.1")}));
}

TEST(PeerRoutes, ShowBringsTheWindowForwardAfterAnsweringALocalCopyWithTheRightToken)
{
    RouteServer server;
    const quint16 port = server.start();
    const QByteArray right = "/vondex/talvic/show?token=" + RouteServer::applicationId().toUtf8();

    // The wrong token is answered with an empty object, without the message that the other routes
    // give with a refusal.
    const RawReply wrong = call(port, "POST", "/vondex/talvic/show?token=nope");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(jsonOf(wrong), core::Json::object());

    const RawReply reply = call(port, "POST", right, {}, nullptr, QStringLiteral("127.0.0.9"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(jsonOf(reply), core::Json::object());
    // The window is raised after the answer has gone out, so it may not have happened yet when the
    // reply is read, and the test has to wait for it.
    EXPECT_TRUE(runUntil([&] { return server.window->shown == 1; }));
}

TEST(PeerRoutes, ShowRefusesACallerFromANonLoopbackAddress)
{
    QString error;
    // Links and addresses can be made freely in a network namespace of its own, without touching
    // the machine's network.
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    ZARVELO_REQUIRE_NETNS(ip({"link", "add", "zv0", "type", "veth", "peer", "name", "zv1"}, &error),
                          error);
    // Both ends of the link stay in the same namespace, which gives the caller and the server an
    // address each outside the loopback range.
    for (const auto &[link, address] :
         {std::pair{"zv0", "10.77.0.1/24"}, {"zv1", "10.77.0.2/24"}}) {
        ASSERT_TRUE(ip({"addr", "add", address, "dev", link}, &error)) << error.toStdString();
        ASSERT_TRUE(ip({"link", "set", link, "up"}, &error)) << error.toStdString();
    }
    // Listens on every IPv4 address, because a server bound to loopback could not be reached at
    // 10.77.0.1.
    RouteServer server(QHostAddress(QHostAddress::AnyIPv4));
    const quint16 port = server.start();
    // The token is the right one, so the caller's address is the only reason left for the 403.
    const QByteArray right = "/vondex/talvic/show?token=" + RouteServer::applicationId().toUtf8();

    const RawReply reply = call(port, "POST", right, {}, nullptr, QStringLiteral("10.77.0.2"),
                                QStringLiteral("10.77.0.1"));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(jsonOf(reply), core::Json::object());
    // An accepted request shows the window after its answer, so a wrong call would also come late.
    // Checking at once could miss it.
    runFor(50ms);
    EXPECT_EQ(server.window->shown, 0);
}

TEST(PeerRoutes, LoopbackAndConstantTimeComparisonHelpers)
{
    for (const auto &[address, loopback] :
         std::vector<std::pair<QString, bool>>{{"127.0.0.1", true},
                                               {"127.200.3.4", true},
                                               {"::1", true},
                                               {"::ffff:127.0.0.1", true},
                                               {"128.0.0.1", false},
                                               {"10.0.0.1", false},
                                               {"", false}})
        EXPECT_EQ(isLoopbackAddress(address), loopback) << address.toStdString();
    EXPECT_TRUE(constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abd")));
    // A text that merely begins like the other, or is empty, is unequal: differing lengths must
    // not pass because the shared part matches.
    EXPECT_FALSE(constantTimeEquals(QStringLiteral("abc"), QStringLiteral("abcd")));
    EXPECT_FALSE(constantTimeEquals(QStringLiteral(""), QStringLiteral("a")));
}
