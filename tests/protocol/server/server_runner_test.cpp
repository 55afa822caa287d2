/*
 * Runs the server runner alone, with hooks that record what it calls, and checks its starts,
 * stops, restarts and failures. A start binds the port, then asks its own info route for its own
 * fingerprint and counts as successful only when that is refused as self-discovered. The Fixture
 * decides through answerSelf whether that happens, which lets a test make a start fail or hold it
 * open. Hooks and log lines are gathered in lists, so the order of the steps is checked as well as
 * the result. The fixture has to outlive the runner, because the hooks point back into it.
 */
#include "protocol/https_fixture.h"

#include "core/logger.h"
#include "protocol/server/refusals.h"
#include "protocol/server/server_runner.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

QString serverFingerprint()
{
    return sha1Fingerprint(serverCertificate().certificate);
}

// Captures the "Server" logger's lines for the life of the fixture.
class ServerLog
{
public:
    ServerLog()
    {
        // The listener holds this object's address, so the one it replaces is remembered and put
        // back on destruction. Otherwise later log records would reach an object that is gone.
        m_previous = core::Logger::setRootListener([this](const core::LogRecord &record) {
            if (record.loggerName == QStringLiteral("Server"))
                lines << record.message;
        });
    }
    ~ServerLog() { core::Logger::setRootListener(m_previous); }
    QStringList lines;

private:
    core::Logger::Listener m_previous;
};

// Supplies the runner's hooks and records their calls. The hooks capture its address, so it must
// stay in place and be declared before the runner.
struct Fixture
{
    int infoCalls = 0;
    QStringList probedIds;
    // While true, a probe for the server's own fingerprint gets the refusal that marks it as
    // ready. While false it gets a plain 200, which the runner does not accept. It is read on each
    // request, so a test can switch it during a start.
    bool answerSelf = true;
    QStringList registeredAliases;
    QStringList events;
    // Routes beside info, put on every fresh router.
    std::function<void(Router &)> extraRoutes;

    ServerRunnerHooks hooks()
    {
        ServerRunnerHooks hooks;
        // Runs for each start with a new router and the alias already settled, so
        // registeredAliases shows the name after any fallback.
        hooks.registerRoutes = [this](Router &router, const QString &alias, const QString &fp,
                                      int) {
            registeredAliases << alias;
            router.get(QStringLiteral("/vondex/talvic/info"),
                       [this, fp](HttpRequest &request) -> QCoro::Task<HttpResponse> {
                           ++infoCalls;
                           // A missing deviceId is noted as an empty string, so the number of ids
                           // always matches infoCalls.
                           const QString id =
                               request.queryValue(QStringLiteral("deviceId")).value_or(QString());
                           probedIds << id;
                           if (answerSelf && id == fp)
                               co_return refusal::selfDiscovered().reply();
                           co_return replyJson(200);
                       });
            if (extraRoutes)
                extraRoutes(router);
        };
        hooks.defaultAlias = [] { return QStringLiteral("My Device"); };
        hooks.started = [this](const RunningServer &running) {
            events << QStringLiteral("started %1").arg(running.port);
        };
        // The runner awaits this while it stops, so "stopping" is expected in the list before
        // "stopped".
        hooks.stopping = [this]() -> QCoro::Task<> {
            events << QStringLiteral("stopping");
            co_return;
        };
        hooks.stopped = [this] { events << QStringLiteral("stopped"); };
        return hooks;
    }

    std::unique_ptr<ServerRunner> runner(ReadinessProbeOptions probe = {})
    {
        return std::make_unique<ServerRunner>(identityOf(serverCertificate()), serverFingerprint(),
                                              hooks(), HttpsServerOptions{},
                                              QHostAddress(QStringLiteral("127.0.0.1")), probe);
    }
};

// Listening without a port number lets the system choose a free one. The socket closes on return,
// which leaves the port for the test to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    return probe.serverPort();
}

// Tries to bind the port on the address the runner uses. The socket closes again on return, so
// asking does not keep the port.
bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

} // namespace

TEST(ServerRunner, StartsOnlyAfterTheProbeSeesItsOwnFingerprintRefusedAndStopsCleanly)
{
    ServerLog log;
    Fixture fixture;
    auto runner = fixture.runner();
    const quint16 port = freePort();

    // The blanks around the name must be gone from the running server's alias.
    const auto running = awaitTask(runner->startServer(QStringLiteral("  Desk  "), port));
    ASSERT_TRUE(running);
    EXPECT_EQ(running->alias, QStringLiteral("Desk"));
    EXPECT_EQ(running->port, port);
    // One probe is enough when the first answer is already the expected refusal, and it asked with
    // the server's own fingerprint.
    EXPECT_EQ(fixture.infoCalls, 1);
    EXPECT_EQ(fixture.probedIds, QStringList{serverFingerprint()});

    // A start while a server runs gives an empty result rather than an error and leaves the first
    // server as it was.
    EXPECT_EQ(awaitTask(runner->startServer(QStringLiteral("Other"), freePort())), std::nullopt);
    EXPECT_TRUE(runner->running());

    // An idle connection is left open on purpose. Stopping must close it and not wait for the
    // client to go.
    RawTlsClient open(port);
    ASSERT_TRUE(open.isEncrypted());
    awaitTask(runner->stopServer());
    EXPECT_FALSE(runner->running());
    EXPECT_TRUE(open.waitForClose());
    EXPECT_TRUE(portIsFree(port));

    EXPECT_EQ(log.lines, (QStringList{
                             QStringLiteral("Starting server..."),
                             QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port),
                             QStringLiteral("Server already running."),
                             QStringLiteral("Stopping server..."),
                             QStringLiteral("Server stopped."),
                         }));
    // The refused second start left a log line but no event, so the hooks see one start and one
    // stop.
    EXPECT_EQ(fixture.events, (QStringList{QStringLiteral("started %1").arg(port),
                                           QStringLiteral("stopping"), QStringLiteral("stopped")}));
}

TEST(ServerRunner, ABlankAliasAndAPortOutOfRangeFallBackToTheDefaults)
{
    ServerLog log;
    // One value lies below the valid range and one above it. Both passes end up on the same
    // default port, so each has to stop its server before the next can bind it.
    for (const int port : {-1, 70000}) {
        Fixture fixture;
        auto runner = fixture.runner();
        const auto running = awaitTask(runner->startServer(QStringLiteral("   "), port));
        ASSERT_TRUE(running);
        EXPECT_EQ(running->port, ServerRunner::kDefaultPort);
        EXPECT_EQ(running->alias, QStringLiteral("My Device"));
        EXPECT_EQ(fixture.registeredAliases, QStringList{QStringLiteral("My Device")});
        awaitTask(runner->stopServer());
    }
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Server started. (Port: 49284, HTTPS only)")));
}

TEST(ServerRunner, FailsAndLeavesNothingRunningWhenTheServerCannotStart)
{
    Fixture fixture;
    fixture.answerSelf = false;
    ReadinessProbeOptions quickProbe;
    // Keeps the failure quick. All three probes get a 200, so the start gives up after the third.
    quickProbe.attempts = 3;
    auto runner = fixture.runner(quickProbe);
    const quint16 port = freePort();
    try {
        awaitTask(runner->startServer(QStringLiteral("Desk"), port));
        FAIL() << "started without a ready server";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(),
                     "HTTPS server did not become ready: Unexpected HTTPS readiness response: 200");
    }
    // Each attempt reached the route, so the failure comes from the answer and not from the
    // connection.
    EXPECT_EQ(fixture.infoCalls, 3);
    EXPECT_FALSE(runner->running());
    // A failed start has to give its port back, or another attempt on it would be refused.
    EXPECT_TRUE(portIsFree(port));

    // Stays listening during the next start, so that one fails at the bind and never gets as far
    // as the probe.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.1"))));
    try {
        awaitTask(runner->startServer(QStringLiteral("Desk"), taken.serverPort()));
        FAIL() << "bound a port in use";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Failed to create server socket"));
    }
    EXPECT_FALSE(runner->running());
    // Neither failure got as far as the started hook. The stopping hooks stay silent too, since
    // there was no published server to stop.
    EXPECT_TRUE(fixture.events.isEmpty());
}

TEST(ServerRunner, OverlappingRestartsRunOneAfterTheOtherAndLeaveOnlyTheLastServer)
{
    ServerLog log;
    Fixture fixture;
    auto runner = fixture.runner();
    const quint16 first = freePort();
    awaitTask(runner->startServer(QStringLiteral("A"), first));

    quint16 second = freePort();
    quint16 third = second;
    // The second port already differs from the first, which the running server still holds. The
    // third is drawn again until it differs from both, so that each can be checked by itself
    // below.
    while (third == second || third == first)
        third = freePort();
    log.lines.clear();
    fixture.events.clear();
    auto restartB = runner->restartServer(QStringLiteral("B"), second);
    // Asked for while the restart to B is still under way. The runner has to queue it, not mix the
    // two.
    auto restartC = runner->restartServer(QStringLiteral("C"), third);
    awaitTask(std::move(restartB));
    const auto last = awaitTask(std::move(restartC));

    ASSERT_TRUE(last);
    EXPECT_EQ(runner->running()->alias, QStringLiteral("C"));
    EXPECT_TRUE(portIsFree(first));
    EXPECT_TRUE(portIsFree(second));
    EXPECT_FALSE(portIsFree(third));
    const QString started = QStringLiteral("Server started. (Port: %1, HTTPS only)");
    // Two whole rounds of stopping and starting, one after the other. Steps of C between those of
    // B would change this order.
    EXPECT_EQ(log.lines, (QStringList{"Stopping server...", "Server stopped.", "Starting server...",
                                      started.arg(second), "Stopping server...", "Server stopped.",
                                      "Starting server...", started.arg(third)}));
    EXPECT_EQ(fixture.events,
              (QStringList{"stopping", "stopped", QStringLiteral("started %1").arg(second),
                           "stopping", "stopped", QStringLiteral("started %1").arg(third)}));
}

TEST(ServerRunner, ARequestThatComesWhileTheServerStartsIsServedOnceItsStateIsPublished)
{
    Fixture fixture;
    // The probe sees no "Self-discovered" until the test lets it, so the server listens and
    // is not yet published for as long as the test needs.
    fixture.answerSelf = false;
    QStringList seenByHandler;
    fixture.extraRoutes = [&](Router &router) {
        router.post(QStringLiteral("/vondex/talvic/pre-upload"),
                    [&](HttpRequest &) -> QCoro::Task<HttpResponse> {
                        // Copies the events at the moment the handler runs, which shows afterwards
                        // whether the start had been announced by then.
                        seenByHandler = fixture.events;
                        co_return replyJson(200);
                    });
    };
    ReadinessProbeOptions probe;
    // 200 attempts with 50 ms between them make about ten seconds of pauses, far more than the
    // half second the test holds the start open.
    probe.attempts = 200;
    probe.pause = 50ms;
    auto runner = fixture.runner(probe);
    const quint16 port = freePort();
    auto starting = runner->startServer(QStringLiteral("Desk"), port);
    // A counted probe proves that the server already accepts connections, although its start has
    // not finished.
    ASSERT_TRUE(runUntil([&] { return fixture.infoCalls > 0; }, 10s));

    RawTlsClient early(port);
    ASSERT_TRUE(early.isEncrypted());
    early.write("POST /vondex/talvic/pre-upload HTTP/1.1\r\nhost: x\r\ncontent-length: 0\r\n\r\n");
    // Waits half a second for an answer that must not come. The connection is accepted and
    // encrypted, but the request is held back.
    const QByteArray before = early.readUntil([](const QByteArray &got) { return !got.isEmpty(); },
                                              500ms);
    EXPECT_TRUE(before.isEmpty()) << before.toStdString();
    EXPECT_TRUE(seenByHandler.isEmpty());

    // The next probe now gets its refusal, which completes the start and releases the waiting
    // request.
    fixture.answerSelf = true;
    ASSERT_TRUE(awaitTask(std::move(starting)));
    const QByteArray reply = early.readUntil(
        [](const QByteArray &got) { return parseRawReply(got).has_value(); }, 10s);
    const auto parsed = parseRawReply(reply);
    ASSERT_TRUE(parsed) << reply.toStdString();
    EXPECT_EQ(parsed->status, 200);
    // The handler saw the started event, so it ran after the hook and not merely after the port
    // was open.
    EXPECT_EQ(seenByHandler, QStringList{QStringLiteral("started %1").arg(port)});
}
