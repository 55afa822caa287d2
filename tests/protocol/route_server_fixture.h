/*
 * Lets a test talk to the peer routes over real TLS connections. Building a RouteServer wires the
 * fakes into the routes and the routes into a notifier; start() opens it on a free port and
 * returns that port; call() sends one request there and hands back the parsed reply, whose body
 * jsonOf() decodes. The fakes, settings and log are public fields, so a test can change or inspect
 * them between calls. Extra routes or dependencies go in through plugIn(), which replaces the
 * notifier and so belongs before start().
 */
#pragma once

#include "protocol/fake_route_ports.h"
#include "protocol/https_fixture.h"

#include "core/clock.h"
#include "core/settings_state.h"
#include "protocol/server/peer_routes.h"
#include "protocol/server/server_notifier.h"

#include <QTcpServer>

namespace zarvelo::test {

// Listening without naming a port makes the system pick an unused one. The probe closes when the
// function returns, which frees the number for the caller to bind.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    return probe.serverPort();
}

// A real server with the peer routes on loopback, its outside world faked: the registry,
// the favourites, the window, the clock and the peer log.
struct RouteServer
{
    core::ManualClock clock;
    std::shared_ptr<FakeDeviceRegistrar> registrar = std::make_shared<FakeDeviceRegistrar>();
    std::shared_ptr<FakeFavoriteEndpoints> favorites = std::make_shared<FakeFavoriteEndpoints>();
    std::shared_ptr<FakeAppWindow> window = std::make_shared<FakeAppWindow>();
    std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> state =
        std::make_shared<core::Notifier<std::optional<core::ServerState>>>(std::nullopt);
    core::SettingsState settings;
    QStringList peerLog;
    std::shared_ptr<protocol::PeerRoutes> routes;
    std::unique_ptr<protocol::ServerNotifier> notifier;

    static QString fingerprint()
    {
        return protocol::sha1Fingerprint(serverCertificate().certificate);
    }
    static QString applicationId() { return QStringLiteral("com.example.test.app.0001"); }

    explicit RouteServer(QHostAddress bindAddress = QHostAddress(QStringLiteral("127.0.0.1")))
    {
        protocol::PeerRoutesDependencies deps;
        deps.registrar = registrar;
        deps.favorites = favorites;
        deps.window = window;
        deps.peerLog = [this](const QString &line) { peerLog << line; };
        deps.deviceInfo = core::DeviceRawInfo{core::DeviceType::linux, QStringLiteral("Desk PC")};
        deps.applicationId = applicationId();
        routes = std::make_shared<protocol::PeerRoutes>(clock, std::move(deps));
        // Must be set before plugIn(), which copies it into the notifier's dependencies.
        m_bindAddress = bindAddress;
        plugIn({});
    }

    // A fresh notifier over the peer routes, with whatever else `extend` adds.
    void plugIn(const std::function<void(protocol::ServerNotifierDependencies &)> &extend)
    {
        protocol::ServerNotifierDependencies server;
        server.identity = identityOf(serverCertificate());
        server.fingerprint = fingerprint();
        server.state = state;
        // Reads the field at the time of the call, so a test may change `settings` after the
        // server was built.
        server.settings = [this] { return settings; };
        server.defaultAlias = [] { return QStringLiteral("My Device"); };
        protocol::addPeerRoutes(server.routes, routes);
        server.bindAddress = m_bindAddress;
        if (extend)
            extend(server);
        notifier = std::make_unique<protocol::ServerNotifier>(std::move(server));
    }

    // Waits for the stop while the members still exist, because the callbacks handed out above
    // capture `this`. It reaches just the notifier currently held, not one that plugIn() replaced.
    ~RouteServer() { awaitTask(notifier->stopServer()); }

    quint16 start(const QString &alias = QStringLiteral("Desk"))
    {
        const quint16 port = freeLoopbackPort();
        awaitTask(notifier->startServer(alias, port));
        return port;
    }

private:
    QHostAddress m_bindAddress;
};

// One request on its own connection, from `from`, presenting `cert` (none: no certificate).
inline RawReply call(quint16 port, const QByteArray &method, const QByteArray &target,
                     const QByteArray &body = {},
                     const TestCertificate *cert = &clientCertificate(),
                     const QString &from = QStringLiteral("127.0.0.1"),
                     const QString &to = QStringLiteral("127.0.0.1"))
{
    RawTlsClient client(port, cert, from, to);
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: peer\r\nConnection: close\r\n";
    if (method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n";
    client.write(request + "\r\n" + body);
    // A HEAD reply may announce a length but carries no body, so the parser must be told not to
    // wait for one.
    const bool headOnly = method == "HEAD";
    const QByteArray got = client.readUntil(
        [&](const QByteArray &bytes) { return parseRawReply(bytes, headOnly).has_value(); });
    // An incomplete or unreadable reply becomes a default RawReply, so the caller's checks fail
    // instead of the helper.
    return parseRawReply(got, headOnly).value_or(RawReply{});
}

// Throws when the body is not JSON, an empty body included. The ordered type keeps the keys as the
// server wrote them.
inline nlohmann::ordered_json jsonOf(const RawReply &reply)
{
    return nlohmann::ordered_json::parse(reply.body.toStdString());
}

} // namespace zarvelo::test
