/*
 * Starts, restarts and stops the server through its notifier and checks what is published and
 * which plugged-in parts are called. Scripted receive routes and a recording DNS-SD write into one
 * shared list of events, so the order between them can be compared as a whole. These parts have to
 * be plugged in before the first start. The remaining tests cover a server without receive routes
 * and ports outside the valid range.
 */
#include "protocol/route_server_fixture.h"

#include "core/logger.h"
#include "support/netns.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// Receive routes that answer from a script and record the server's calls.
void addFakeReceiveRoutes(ServerNotifierDependencies &deps, QStringList &events)
{
    // Repeats the alias it was given, which lets a test see that the handler got the values of the
    // current start.
    deps.routes.pair = [](const RouteValues &values, HttpRequest &) -> QCoro::Task<HttpResponse> {
        co_return replyJson(200,
                            core::Json{{"route", "pair"}, {"alias", values.alias.toStdString()}});
    };
    const auto answer = [](std::string route) {
        // The name is captured by value because the handler is called long after answer() has
        // returned.
        return [route](const RouteValues &, HttpRequest &) -> QCoro::Task<HttpResponse> {
            co_return replyJson(200, core::Json{{"route", route}});
        };
    };
    deps.routes.preUpload = answer("pre-upload");
    deps.routes.upload = answer("upload");
    deps.routes.cancel = answer("cancel");
    // Holds a reference to the list, so the list has to live longer than the server that calls
    // this.
    deps.closeReceiveSession = [&events]() -> QCoro::Task<> {
        events << QStringLiteral("close receive session");
        co_return;
    };
}

// Notes starts and stops in the shared list instead of announcing anything on the network. It
// keeps a reference, so the list must outlive it.
class FakeDnsSd : public DnsSdLifecycle
{
public:
    explicit FakeDnsSd(QStringList &events)
        : m_events(events)
    {}
    void startDnsSd(int port) override { m_events << QStringLiteral("dns-sd on %1").arg(port); }
    QCoro::Task<> stopDnsSd() override
    {
        m_events << QStringLiteral("dns-sd off");
        co_return;
    }

private:
    QStringList &m_events;
};

} // namespace

TEST(ServerNotifier, PublishesTheRunningServerAndPlugsInTheReceiveRoutesAndDnsSd)
{
    QStringList events; // outlives the server, whose last stop still reports here
    RouteServer server;
    server.plugIn([&events](ServerNotifierDependencies &deps) {
        addFakeReceiveRoutes(deps, events);
        deps.dnsSd = std::make_shared<FakeDnsSd>(events);
    });
    QStringList published;
    // Notes each published state as alias and port, or "none" when the server is gone, so that the
    // order of changes can be checked at the end.
    auto subscription = server.state->listen([&](const std::optional<core::ServerState> &state) {
        published << (state ? QStringLiteral("%1:%2").arg(state->alias).arg(state->port)
                            : QStringLiteral("none"));
    });
    // A name made of blanks counts as no name, so the server must come up as "My Device".
    server.settings.deviceName = QStringLiteral("  ");
    server.settings.port = freeLoopbackPort();
    const int port = int(server.settings.port);

    const auto started = awaitTask(server.notifier->startServerFromSettings());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->alias, QStringLiteral("My Device"));
    EXPECT_EQ(started->port, port);
    EXPECT_EQ(server.notifier->state(), started);
    EXPECT_EQ(events, QStringList{QStringLiteral("dns-sd on %1").arg(port)});

    // Every route in its place, the receive side's with the values of this start.
    for (const auto &[path, route] :
         std::vector<std::pair<QByteArray, std::string>>{{"pair", "pair"},
                                                         {"pre-upload", "pre-upload"},
                                                         {"upload", "upload"},
                                                         {"cancel", "cancel"}}) {
        const RawReply reply = call(quint16(port), "POST", "/vondex/talvic/" + path, "{}");
        EXPECT_EQ(reply.status, 200) << path.toStdString();
        EXPECT_EQ(jsonOf(reply)["route"], route);
    }
    EXPECT_EQ(jsonOf(call(quint16(port), "POST", "/vondex/talvic/pair", "{}"))["alias"],
              "My Device");

    server.settings.deviceName = QStringLiteral("Renamed");
    // With scanning off, the restarted server must not start DNS-SD, which is why "dns-sd on"
    // appears just once below.
    server.settings.mdnsScan = false;
    // A restart stops the old server in full before the new one starts, so it alone accounts for
    // one "dns-sd off" and one closed session.
    const auto restarted = awaitTask(server.notifier->restartServerFromSettings());
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->alias, QStringLiteral("Renamed"));
    awaitTask(server.notifier->stopServer());
    EXPECT_EQ(server.notifier->state(), std::nullopt);

    // The second pair of events comes from the final stop. DNS-SD is told to stop there although
    // this run never started it, so stopping must be harmless when it is not running.
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("dns-sd on %1").arg(port), QStringLiteral("dns-sd off"),
                           QStringLiteral("close receive session"), QStringLiteral("dns-sd off"),
                           QStringLiteral("close receive session")}));
    // The "none" between the two names shows that a restart publishes the gap instead of going
    // straight from one server to the next.
    EXPECT_EQ(published,
              (QStringList{QStringLiteral("My Device:%1").arg(port), QStringLiteral("none"),
                           QStringLiteral("Renamed:%1").arg(port), QStringLiteral("none")}));
}

TEST(ServerNotifier, WithoutReceiveRoutesTheirPathsAreNotFound)
{
    RouteServer server;
    const quint16 port = server.start();
    const RawReply reply = call(port, "POST", "/vondex/talvic/pair", "{}");
    EXPECT_EQ(reply.status, 404);
    // The answer is plain text, unlike the JSON messages with which the routes themselves refuse.
    EXPECT_EQ(reply.body, "Route not found");
}

TEST(ServerNotifier, APortOutsideTheValidRangeIncludingZeroServesOnTheDefaultPort)
{
    QString error;
    // The server binds the fixed port 49284 here. In a namespace of its own, no other program can
    // be holding it.
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    RouteServer server;
    // Zero would ask the system for any free port if it were passed on, -1 is below the range and
    // 70000 is above 65535.
    for (const qint64 port : {qint64(0), qint64(-1), qint64(70000)}) {
        SCOPED_TRACE(port);
        // Restarting rather than starting frees 49284 from the previous pass before it is bound
        // again.
        const auto state = awaitTask(server.notifier->restartServer(QStringLiteral("Desk"), port));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->port, 49284);
        // Bound there: the info route answers on it.
        const RawReply info = call(49284, "GET", "/vondex/talvic/info?deviceId=x");
        EXPECT_EQ(jsonOf(info)["port"], 49284);
    }
}
