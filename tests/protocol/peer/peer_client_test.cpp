/*
 * Runs the peer client against real HTTPS servers on loopback, after checking the URL and
 * self-description builders on plain values. Caller holds a client with its pins, manual clock and
 * log, while infoServer answers with a fingerprint that need not match its certificate, and
 * RouteServer plays a complete peer. A refused or failed call shows up as an empty result, and the
 * log tells which check stopped it. The steps inside a test share one Caller, so pins, clock and
 * log carry over from one to the next and their order matters.
 */
#include "protocol/route_server_fixture.h"

#include "protocol/peer/peer_client.h"
#include "protocol/peer/peer_clients.h"
#include "protocol/server/refusals.h"
#include "protocol/http/request_body.h"
#include "support/fake_peer_http_client.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

QString fingerprintOf(const TestCertificate &cert)
{
    return sha1Fingerprint(cert.certificate);
}

// An info route under `cert` that claims to be `claimed`.
std::unique_ptr<HttpsServer> infoServer(const TestCertificate &cert, const QString &claimed,
                                        quint16 port = 0)
{
    Router router;
    // The handler runs long after this function has returned, so `claimed` is captured by value.
    router.get(QStringLiteral("/vondex/talvic/info"),
               [claimed](HttpRequest &) -> QCoro::Task<HttpResponse> {
                   // Only alias and fingerprint are set. The rest keeps its defaults, so the
                   // device read back is expected to carry std::nullopt and DeviceType::unknown.
                   core::RegisterDto dto;
                   dto.alias = QStringLiteral("Peer");
                   dto.fingerprint = claimed;
                   co_return replyJson(200, dto.toMap());
               });
    // Port 0 lets the system choose; a given port lets one server take the place of another at the
    // same address.
    return startTestServer(std::move(router), {}, cert, port);
}

// This device as a client: presents the client certificate and says so in its hello.
struct Caller
{
    // Declaration order is construction order here: `pins` refers to the clock, `clients` to
    // `pins`, and `client` to both. The lambdas below capture `this`, so a Caller must stay where
    // it was made.
    core::ManualClock clock;
    CertificatePinStore pins{clock};
    PeerClients clients{identityOf(clientCertificate()), pins};
    QStringList peerLog;
    core::RegisterDto own{QStringLiteral("Caller"),
                          QStringLiteral("Box"),
                          core::DeviceType::linux,
                          fingerprintOf(clientCertificate()),
                          53317,
                          QStringLiteral("F10")};
    // `own` is handed over through a function instead of as a value, so a test can change it later
    // and the next hello carries the change.
    PeerClient client{clients.shortClient(), pins, fingerprintOf(clientCertificate()),
                      [this] { return own; }, [this](const QString &line) { peerLog << line; }};
};

} // namespace

TEST(PeerClient, BuildsPeerUrlsAndDescribesThisDeviceFromTheServerOrTheSettings)
{
    EXPECT_EQ(buildPeerUrl(core::ApiRoute::info, QStringLiteral("192.168.1.20"), 49284),
              QStringLiteral("https://192.168.1.20:49284/vondex/talvic/info"));
    const core::Device device{QStringLiteral("10.0.0.7"), 53317};
    EXPECT_EQ(buildPeerUrlWithQuery(core::ApiRoute::upload, device),
              QStringLiteral("https://10.0.0.7:53317/vondex/talvic/upload"));
    // Query parameters appear in the order given, the first after a question mark and the next
    // after an ampersand.
    EXPECT_EQ(buildPeerUrlWithQuery(core::ApiRoute::cancel, device,
                                    {{QStringLiteral("sessionId"), QStringLiteral("ab")},
                                     {QStringLiteral("x"), QStringLiteral("true")}}),
              QStringLiteral("https://10.0.0.7:53317/vondex/talvic/cancel?sessionId=ab&x=true"));

    core::SettingsState settings;
    settings.deviceName = QStringLiteral("Stored");
    const core::DeviceRawInfo info{core::DeviceType::linux, QStringLiteral("Box")};
    struct Case
    {
        std::optional<core::ServerState> server;
        qint64 storedPort;
        QString alias;
        int port;
    };
    // A running server wins over the settings: with 53000 stored and 50000 running, the result is
    // 50000 and the running alias. Without a server the stored values count, and a stored port of
    // 0 becomes 49284.
    for (const Case &c : std::vector<Case>{
             {std::nullopt, 53000, QStringLiteral("Stored"), 53000},
             {std::nullopt, 0, QStringLiteral("Stored"), 49284},
             {core::ServerState{.alias = QStringLiteral("Running"), .port = 50000}, 53000,
              QStringLiteral("Running"), 50000},
         }) {
        settings.port = c.storedPort;
        const core::RegisterDto dto = buildOwnRegisterDto(c.server, settings, info, "abc");
        EXPECT_EQ(dto, (core::RegisterDto{c.alias, QStringLiteral("Box"), core::DeviceType::linux,
                                          QStringLiteral("abc"), c.port, QStringLiteral("F10")}));
    }
}

TEST(PeerClient, BelievesAPeerOnlyWhenItsAnswerMatchesItsCertificateAndThePin)
{
    Caller caller;
    const TestCertificate &honestCert = serverCertificate();
    // The impostor borrows the caller's own certificate; all that matters is that its fingerprint
    // differs from the honest one.
    const TestCertificate &otherCert = clientCertificate();
    auto honest = infoServer(honestCert, fingerprintOf(honestCert));
    const quint16 port = honest->port();
    const QString ip = QStringLiteral("127.0.0.1");

    const auto device = awaitTask(caller.client.requestDeviceInfo(false, ip, port));
    ASSERT_TRUE(device);
    EXPECT_EQ(*device, (core::Device{ip, port, fingerprintOf(honestCert), QStringLiteral("Peer"),
                                     std::nullopt, core::DeviceType::unknown}));
    // An upper-case spelling of the expected fingerprint is accepted as well.
    EXPECT_TRUE(awaitTask(
        caller.client.requestDeviceInfo(false, ip, port, fingerprintOf(honestCert).toUpper())));

    // Another certificate now answers on the same port: the live pin refuses it before any
    // request is written, and nothing is logged.
    honest.reset();
    // It binds the very port the honest server held, so that one has to be gone first. It repeats
    // the honest fingerprint but can only present its own certificate.
    auto impostor = infoServer(otherCert, fingerprintOf(honestCert), port);
    EXPECT_EQ(
        awaitTask(caller.client.requestDeviceInfo(false, ip, port, fingerprintOf(honestCert))),
        std::nullopt);
    EXPECT_TRUE(caller.peerLog.isEmpty());

    // Without a pin the handshake passes, but the answer does not match the certificate.
    caller.clock.advance(121s);
    // The 121 seconds on the manual clock have outlived the pin, so this time the answer is read.
    // It claims the honest fingerprint while TLS showed the other one, and the log names both.
    EXPECT_EQ(awaitTask(caller.client.requestDeviceInfo(false, ip, port)), std::nullopt);
    EXPECT_EQ(caller.peerLog,
              QStringList{QStringLiteral("[TCP] Certificate fingerprint mismatch from 127.0.0.1: "
                                         "expected DTO %1, observed TLS %2")
                              .arg(fingerprintOf(honestCert), fingerprintOf(otherCert))});

    // A pin the answer contradicts.
    caller.peerLog.clear();
    // The certificate matches the pin here, so the handshake passes and only the claim is wrong.
    // "beef" differs from the certificate too, yet the single log line speaks of the expected
    // fingerprint.
    auto liar = infoServer(otherCert, QStringLiteral("beef"));
    EXPECT_EQ(awaitTask(caller.client.requestDeviceInfo(false, ip, liar->port(),
                                                        fingerprintOf(otherCert))),
              std::nullopt);
    EXPECT_EQ(caller.peerLog,
              QStringList{QStringLiteral("[TCP] Device fingerprint mismatch from 127.0.0.1: "
                                         "expected %1, got beef")
                              .arg(fingerprintOf(otherCert))});
}

TEST(PeerClient, HelloRegistersThisDeviceWithARealPeerAndLogsFailures)
{
    RouteServer peer;
    const quint16 port = peer.start(QStringLiteral("Peer Desk"));
    Caller caller;
    const QString ip = QStringLiteral("127.0.0.1");

    const auto device = awaitTask(caller.client.sendHello(RouteServer::fingerprint(), ip, port));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->alias, QStringLiteral("Peer Desk"));
    EXPECT_EQ(device->fingerprint, RouteServer::fingerprint());
    // The peer records what the hello said: port 53317 comes from `own`, not from the connection.
    ASSERT_EQ(peer.registrar->registered.size(), 1u);
    EXPECT_EQ(peer.registrar->registered[0].fingerprint, fingerprintOf(clientCertificate()));
    EXPECT_EQ(peer.registrar->registered[0].port, 53317);

    // A hello that claims a fingerprint its certificate does not have is refused.
    caller.own.fingerprint = QStringLiteral("0123");
    EXPECT_EQ(awaitTask(caller.client.sendHello(std::nullopt, ip, port)), std::nullopt);
    // Nobody listens on this port, so the second failure comes from the connection and not from a
    // status code.
    const quint16 closed = freeLoopbackPort();
    EXPECT_EQ(awaitTask(caller.client.sendHello(std::nullopt, ip, closed)), std::nullopt);
    // The successful hello logs one line and each failed one logs two, sending and failure: 1 + 2
    // + 2 = 5. The failures therefore sit at indexes 2 and 4.
    ASSERT_EQ(caller.peerLog.size(), 5);
    EXPECT_EQ(caller.peerLog[0], QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1"));
    EXPECT_EQ(caller.peerLog[2],
              QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1: Unexpected status 403"));
    // Only the start is compared, since the rest is the text of a network error.
    EXPECT_TRUE(caller.peerLog[4].startsWith(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1: ")));
}
