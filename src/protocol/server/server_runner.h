#pragma once

#include "core/effective_port.h"
#include "core/async_lock.h"
#include "protocol/http/https_server.h"
#include "protocol/http/tls_identity.h"

#include <QHostAddress>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::protocol {

// A server that answered its readiness probe.
struct RunningServer
{
    std::shared_ptr<HttpsServer> server;
    QString alias;
    // The port asked for (after the range rule) — what the server reports to peers.
    int port = 0;
    // The port actually bound; differs only when 0 was asked.
    quint16 boundPort = 0;
};

// What the server's owner plugs in around the transport.
struct ServerRunnerHooks
{
    // Puts the route table on a fresh router; the handlers keep alias, fingerprint and port.
    std::function<void(Router &, const QString &alias, const QString &fingerprint, int port)>
        registerRoutes;
    // The alias used when the given one is blank.
    std::function<QString()> defaultAlias;
    // Called once the server is ready, to publish its state and start what announces it.
    std::function<void(const RunningServer &)> started;
    // Called at the start of every stop, before the server closes (announcements, sessions).
    std::function<QCoro::Task<>()> stopping;
    // Called when the state has become "no server".
    std::function<void()> stopped;
};

struct ReadinessProbeOptions
{
    int attempts = 20;
    std::chrono::milliseconds connectTimeout{500};
    // Our own server on loopback answers at once; this only bounds a wedged one.
    std::chrono::milliseconds receiveTimeout{5000};
    std::chrono::milliseconds pause{50};
};

// Proves that TLS, routing and the handlers answer: GET the info route with this device's own
// fingerprint over loopback until it answers 412 "Self-discovered". Throws
// std::runtime_error "HTTPS server did not become ready: <last error>".
QCoro::Task<> waitServerReady(const QString &fingerprint, quint16 port, const TlsIdentity &identity,
                              ReadinessProbeOptions options = {});

// Starts, stops and restarts the HTTPS server one operation at a time, so overlapping
// restarts never interleave and never leave a stale server or port behind.
class ServerRunner
{
public:
    ServerRunner(TlsIdentity identity, QString fingerprint, ServerRunnerHooks hooks,
                 HttpsServerOptions options = {},
                 QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4),
                 ReadinessProbeOptions probe = {});
    ~ServerRunner();

    // The new server, or none when one already runs. Bind and readiness failures throw; a
    // half-started server is closed first.
    QCoro::Task<std::optional<RunningServer>> startServer(QString alias, int port);
    QCoro::Task<> stopServer();
    QCoro::Task<std::optional<RunningServer>> restartServer(QString alias, int port);

    const std::optional<RunningServer> &running() const { return m_running; }

    static constexpr int kDefaultPort = core::kDefaultPort;

private:
    QCoro::Task<std::optional<RunningServer>> startLocked(QString alias, int port);
    QCoro::Task<> stopLocked();

    TlsIdentity m_identity;
    QString m_fingerprint;
    ServerRunnerHooks m_hooks;
    HttpsServerOptions m_options;
    QHostAddress m_bindAddress;
    ReadinessProbeOptions m_probe;
    core::AsyncLock m_lock;
    std::optional<RunningServer> m_running;
};

} // namespace zarvelo::protocol
