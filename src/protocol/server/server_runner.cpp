/*
 * Brings an HTTPS server up and down under one lock shared by start, stop and restart. A start
 * builds the routes, listens, probes itself over loopback, records and publishes the server, and
 * opens it last. A stop runs the stopping hook, closes the server, clears the record and reports
 * the end. m_running is that record, and the two Locked methods rely on their caller holding the
 * lock.
 */
#include "protocol/server/server_runner.h"

#include "core/enums.h"
#include "core/logger.h"
#include "protocol/peer/peer_clients.h"

#include <QUrl>

#include <qcoro/qcorotimer.h>

namespace zarvelo::protocol {

namespace {

const core::Logger &serverLog()
{
    static const core::Logger logger(QStringLiteral("Server"));
    return logger;
}

} // namespace

QCoro::Task<> waitServerReady(const QString &fingerprint, quint16 port, const TlsIdentity &identity,
                              ReadinessProbeOptions options)
{
    QString lastError;
    // With the defaults this makes up to 20 attempts with 19 pauses of 50 ms, so 950 ms of pauses
    // plus the time the attempts take.
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        // A fresh client each time, accepting any certificate: this is our own server.
        auto client = createPeerClient(options.connectTimeout, identity, nullptr, std::nullopt,
                                       options.receiveTimeout);
        ClientRequest probe;
        probe.host = QStringLiteral("127.0.0.1");
        probe.port = port;
        probe.target = core::apiRoutePath(core::ApiRoute::info).toUtf8() + "?deviceId=" + QUrl::toPercentEncoding(fingerprint);
        try {
            const ClientReply reply = co_await client->send(probe);
            // Any other status, 200 included, counts as not ready and is tried again.
            if (reply.status == 412)
                co_return;
            lastError = QStringLiteral("Unexpected HTTPS readiness response: %1").arg(reply.status);
        } catch (const std::exception &error) {
            lastError = QString::fromUtf8(error.what());
        }
        client.reset();
        // The pause sits after the try block because co_await is not allowed inside a catch
        // handler.
        if (attempt < options.attempts)
            co_await QCoro::sleepFor(options.pause);
    }
    throw std::runtime_error("HTTPS server did not become ready: " + lastError.toStdString());
}

ServerRunner::ServerRunner(TlsIdentity identity, QString fingerprint, ServerRunnerHooks hooks,
                           HttpsServerOptions options, QHostAddress bindAddress,
                           ReadinessProbeOptions probe)
    : m_identity(std::move(identity))
    , m_fingerprint(std::move(fingerprint))
    , m_hooks(std::move(hooks))
    , m_options(options)
    , m_bindAddress(std::move(bindAddress))
    , m_probe(probe)
{}

ServerRunner::~ServerRunner()
{
    // A destructor cannot await, so only the server is closed here and no hook runs.
    if (m_running)
        m_running->server->close();
}

QCoro::Task<std::optional<RunningServer>> ServerRunner::startServer(QString alias, int port)
{
    auto guard = co_await m_lock.lock();
    co_return co_await startLocked(std::move(alias), port);
}

QCoro::Task<> ServerRunner::stopServer()
{
    auto guard = co_await m_lock.lock();
    co_await stopLocked();
}

QCoro::Task<std::optional<RunningServer>> ServerRunner::restartServer(QString alias, int port)
{
    auto guard = co_await m_lock.lock();
    // One guard covers both halves, so no other start can slip in between them.
    co_await stopLocked();
    co_return co_await startLocked(std::move(alias), port);
}

QCoro::Task<std::optional<RunningServer>> ServerRunner::startLocked(QString alias, int port)
{
    if (m_running) {
        serverLog().info(QStringLiteral("Server already running."));
        co_return std::nullopt;
    }
    alias = alias.trimmed();
    if (alias.isEmpty() && m_hooks.defaultAlias)
        alias = m_hooks.defaultAlias();
    // 0 is in range and lets the system choose a port, while -1 or 70000 becomes kDefaultPort. The
    // result also fits the quint16 cast below.
    if (port < 0 || port > 65535)
        port = kDefaultPort;

    Router router;
    if (m_hooks.registerRoutes)
        m_hooks.registerRoutes(router, alias, m_fingerprint, port);
    serverLog().info(QStringLiteral("Starting server..."));

    // Until the state is published, a handler would find no server and refuse wrongly (no
    // session can be claimed, no prompt held); only the readiness probe's route, which reads
    // none of it, is answered before.
    HttpsServerOptions options = m_options;
    const QString probePath = core::apiRoutePath(core::ApiRoute::info);
    options.servedBeforeOpen = [probePath](const QByteArray &method, const QString &path) {
        return (method == "GET" || method == "HEAD") && path == probePath;
    };
    auto server = std::make_shared<HttpsServer>(m_identity, std::move(router), options);
    server->listen(m_bindAddress, quint16(port));
    try {
        // Probes the bound port, which is the only usable one when 0 was asked.
        co_await waitServerReady(m_fingerprint, server->port(), m_identity, m_probe);
    } catch (...) {
        // m_running is not set yet, so neither a later stop nor the destructor would close this
        // server.
        server->close();
        throw;
    }

    RunningServer running{server, alias, port, server->port()};
    serverLog().info(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port));
    // Recorded before the hook runs, so running() already answers with the new server inside it.
    m_running = running;
    if (m_hooks.started)
        m_hooks.started(running);
    server->open();
    co_return running;
}

QCoro::Task<> ServerRunner::stopLocked()
{
    serverLog().info(QStringLiteral("Stopping server..."));
    // The hooks run even when no server does. m_running is still set during this wait, and if the
    // hook throws, the server stays up and recorded.
    if (m_hooks.stopping)
        co_await m_hooks.stopping();
    if (m_running)
        m_running->server->close();
    m_running.reset();
    if (m_hooks.stopped)
        m_hooks.stopped();
    serverLog().info(QStringLiteral("Server stopped."));
}

} // namespace zarvelo::protocol
