#pragma once

#include "core/notifier.h"
#include "core/server_state.h"
#include "core/settings_state.h"

#include "protocol/server/route_table.h"
#include "protocol/server/server_runner.h"

#include <QHostAddress>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::protocol {

// DNS-SD as the server's life cycle drives it.
class DnsSdLifecycle
{
public:
    virtual ~DnsSdLifecycle() = default;
    // Advertising on `port`, then browsing; started, not waited for (they log their own
    // failures).
    virtual void startDnsSd(int port) = 0;
    // Advertising, then browsing, each stopped and waited for.
    virtual QCoro::Task<> stopDnsSd() = 0;
};

struct ServerNotifierDependencies
{
    TlsIdentity identity;
    QString fingerprint;
    // Where the running server is published for everyone else (none: no server).
    std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> state;
    std::function<core::SettingsState()> settings;
    // The alias used when the given one is blank.
    std::function<QString()> defaultAlias;
    // Every route the server answers, kept across restarts, so rate buckets and the receive
    // side's queue survive them.
    RouteHandlers routes;
    // Part of every stop, before the server closes: ends the current receive session
    // without a statistics line. None where nothing receives.
    std::function<QCoro::Task<>()> closeReceiveSession;
    // DNS-SD advertising and browsing, started and stopped with the server; none: off.
    std::shared_ptr<DnsSdLifecycle> dnsSd;
    HttpsServerOptions serverOptions{};
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    ReadinessProbeOptions probe{};
};

// Starts, stops and restarts the HTTPS server (one operation at a time) and publishes
// its state.
class ServerNotifier
{
public:
    explicit ServerNotifier(ServerNotifierDependencies dependencies);
    ~ServerNotifier();

    // The new state, or none when a server already runs. The port follows the settings'
    // port rule (outside 1..65535, 0 included, it is 49284). Bind and readiness failures
    // throw and publish nothing.
    QCoro::Task<std::optional<core::ServerState>> startServer(QString alias, qint64 port);
    QCoro::Task<> stopServer();
    QCoro::Task<std::optional<core::ServerState>> restartServer(QString alias, qint64 port);
    // With the alias and port of the settings.
    QCoro::Task<std::optional<core::ServerState>> startServerFromSettings();
    QCoro::Task<std::optional<core::ServerState>> restartServerFromSettings();

    const std::optional<core::ServerState> &state() const { return m_state->state(); }

private:
    ServerRunnerHooks hooks();

    ServerNotifierDependencies m_deps;
    std::shared_ptr<core::Notifier<std::optional<core::ServerState>>> m_state;
    std::unique_ptr<ServerRunner> m_runner;
};

} // namespace zarvelo::protocol
