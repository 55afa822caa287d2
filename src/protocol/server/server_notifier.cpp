/*
 * Connects the server runner to the state that the rest of the program reads. The constructor
 * gives the runner a set of hooks, and during a start or stop the runner calls them to register
 * routes, publish or clear the state and drive DNS-SD. Start and restart normalise the port, wait
 * for the runner and then return the state the hooks published, not the runner's own result.
 */
#include "protocol/server/server_notifier.h"

#include "core/effective_port.h"
#include "protocol/server/route_table.h"

namespace zarvelo::protocol {

namespace {

// The running server as the shared state holds it.
class RunningServerHandle final : public core::HttpServerHandle
{
public:
    explicit RunningServerHandle(std::shared_ptr<HttpsServer> server)
        : m_server(std::move(server))
    {}
    void close() override { m_server->close(); }

private:
    // Shared, so the server object lives at least as long as a published state that holds this
    // handle.
    std::shared_ptr<HttpsServer> m_server;
};

} // namespace

ServerNotifier::ServerNotifier(ServerNotifierDependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_state(m_deps.state)
{
    // The dependencies are copied, not moved, because the hooks read m_deps again on later starts
    // and stops. They also capture `this`, so the notifier has to stay at its address while the
    // runner exists.
    m_runner =
        std::make_unique<ServerRunner>(m_deps.identity, m_deps.fingerprint, hooks(),
                                       m_deps.serverOptions, m_deps.bindAddress, m_deps.probe);
}

ServerNotifier::~ServerNotifier() = default;

ServerRunnerHooks ServerNotifier::hooks()
{
    ServerRunnerHooks hooks;
    hooks.registerRoutes = [this](Router &router, const QString &alias, const QString &fingerprint,
                                  int port) {
        registerRoutes(router, RouteValues{alias, fingerprint, port}, m_deps.routes);
    };
    hooks.defaultAlias = [this] {
        return m_deps.defaultAlias ? m_deps.defaultAlias() : QStringLiteral("My Device");
    };
    hooks.started = [this](const RunningServer &running) {
        m_state->setState(core::ServerState{
            .httpServer = std::make_shared<RunningServerHandle>(running.server),
            .alias = running.alias,
            .port = running.port,
        });
        // The setting is read at each start, so changing it has no effect here until the next one.
        if (m_deps.dnsSd && m_deps.settings && m_deps.settings().mdnsScan)
            m_deps.dnsSd->startDnsSd(running.port);
    };
    hooks.stopping = [this]() -> QCoro::Task<> {
        // Held here, so the stop finishes even if the server goes meanwhile.
        auto dnsSd = m_deps.dnsSd;
        auto closeReceive = m_deps.closeReceiveSession;
        // Stopped whatever mdnsScan says now, since it may have changed after the start.
        if (dnsSd)
            co_await dnsSd->stopDnsSd();
        if (closeReceive)
            co_await closeReceive();
    };
    hooks.stopped = [this] { m_state->setState(std::nullopt); };
    return hooks;
}

QCoro::Task<std::optional<core::ServerState>> ServerNotifier::startServer(QString alias,
                                                                          qint64 port)
{
    const auto running =
        co_await m_runner->startServer(std::move(alias), core::effectivePort(port));
    if (!running)
        co_return std::nullopt;
    // The started hook has set this before the runner's task finishes.
    co_return m_state->state();
}

QCoro::Task<> ServerNotifier::stopServer()
{
    co_await m_runner->stopServer();
}

QCoro::Task<std::optional<core::ServerState>> ServerNotifier::restartServer(QString alias,
                                                                            qint64 port)
{
    // The published state becomes none during the stop; if the new start throws, it stays none.
    const auto running =
        co_await m_runner->restartServer(std::move(alias), core::effectivePort(port));
    if (!running)
        co_return std::nullopt;
    co_return m_state->state();
}

QCoro::Task<std::optional<core::ServerState>> ServerNotifier::startServerFromSettings()
{
    const core::SettingsState settings = m_deps.settings();
    co_return co_await startServer(settings.deviceName, settings.port);
}

QCoro::Task<std::optional<core::ServerState>> ServerNotifier::restartServerFromSettings()
{
    const core::SettingsState settings = m_deps.settings();
    co_return co_await restartServer(settings.deviceName, settings.port);
}

} // namespace zarvelo::protocol
