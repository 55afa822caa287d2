/*
 * Assembles the peer side of the program in a state container: probing, favourites, both
 * directions of transfer, the server and the discovery services. The constructor runs in
 * dependency order, because a port or adapter has to be supplied before a later step reads it. The
 * server comes after the send and receive sessions, and its routes use the registrar, favourites
 * and window port supplied earlier. Afterwards homeStartupSteps packs the start-up work into
 * closures for runHomeStartup, each tied to a guard object.
 */
#include "peer/peer_root.h"

#include "core/app_info.h"
#include "core/core_providers.h"
#include "core/fingerprint_match.h"
#include "core/network_log.h"
#include "core/platform/autostart.h"
#include "core/platform/power_events.h"
#include "core/platform_checks.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "discovery/discovery_providers.h"
#include "discovery/network/network_providers.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "peer/mdns_server_lifecycle.h"
#include "peer/peer_client_prober.h"
#include "peer/peer_sessions.h"
#include "peer/registry_adapters.h"
#include "protocol/http/tls_identity.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/server/peer_routes.h"
#include "protocol/transfer/transfer_progress_notifier.h"

#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace zarvelo::peer {

namespace {

std::shared_ptr<protocol::ServerNotifier>
makeServer(core::StateContainer &container, std::shared_ptr<protocol::ReceiveController> receive,
           std::shared_ptr<protocol::DnsSdLifecycle> dnsSd)
{
    using namespace protocol;
    PeerRoutesDependencies peer;
    peer.registrar = container.readShared(deviceRegistrarProvider);
    peer.favorites = container.readShared(favoriteEndpointsProvider);
    peer.window = container.readShared(appWindowPortProvider);
    peer.peerLog = peerLogOf(container);
    peer.deviceInfo = container.read(core::deviceInfoProvider);
    peer.applicationId = core::applicationId();
    peer.desktopPlatform = core::isDesktopPlatform();
    auto clock = container.readShared(core::clockProvider);
    // The routes take the clock by reference. The deleter holds a share of it, so the clock
    // outlives the routes no matter who drops the last pointer to them.
    auto peerRoutes = std::shared_ptr<PeerRoutes>(new PeerRoutes(*clock, std::move(peer)),
                                                  [clock](PeerRoutes *routes) { delete routes; });

    ServerNotifierDependencies deps;
    deps.identity = identityOf(container);
    deps.fingerprint = container.read(core::securityContextProvider).certificateHash;
    deps.state = container.readShared(core::serverStateProvider);
    auto settings = container.readShared(core::settingsProvider);
    // Reads the settings at each call, so the server gets the values of that moment and not those
    // from when it was built.
    deps.settings = [settings] { return settings->state(); };
    deps.defaultAlias = [] { return core::defaultDeviceAlias(core::hostComputerName()); };
    addPeerRoutes(deps.routes, peerRoutes);
    // The pair reply describes this device as the info route does.
    addReceiveRoutes(deps.routes, receive, [peerRoutes](const RouteValues &values) {
        // This closure shares ownership of the peer routes, so they stay valid for as long as the
        // receive routes can call them.
        return peerRoutes->ownRegisterDto(values);
    });
    deps.closeReceiveSession = [receive]() -> QCoro::Task<> {
        // The task is kept in a local that lives in this coroutine's frame until the close has
        // finished.
        auto closing = receive->closeReceiveSession();
        co_await std::move(closing);
    };
    deps.dnsSd = std::move(dnsSd);
    // A paired peer is never held to the caps meant for callers nobody vouched for; the
    // certificate it proved in the handshake is what names it.
    deps.serverOptions.isPairedPeer = [favorites = container.readShared(favoriteEndpointsProvider)](
                                          const QSslCertificate &certificate) {
        const QString fingerprint = sha1Fingerprint(certificate);
        // The favourites are read anew for each certificate, so a pairing added or removed later
        // counts from the next check.
        for (const core::FavoriteDevice &favorite : favorites->favorites()) {
            // Both conditions are needed: a favourite without a pair id does not match even when
            // its fingerprint equals the certificate's.
            if (favorite.pairId && core::sameFingerprint(favorite.fingerprint, fingerprint))
                return true;
        }
        return false;
    };
    return std::make_shared<ServerNotifier>(std::move(deps));
}

// Passes a port through unchanged or throws std::invalid_argument with its name, which ends the
// construction of the peer before the port is supplied.
template <typename T>
std::shared_ptr<T> required(std::shared_ptr<T> port, const char *name)
{
    if (!port)
        throw std::invalid_argument(std::string("a peer needs its ") + name);
    return port;
}

} // namespace

PeerRoot::PeerRoot(core::StateContainer &container, PeerPorts ports)
    : m_container(container)
    , m_ports(std::move(ports))
{
    core::StateContainer &c = container;
    // The start-up values; a missing one fails here, before anything is built on it.
    c.read(core::persistenceProvider);
    c.read(core::securityContextProvider);
    c.read(core::deviceRawInfoProvider);
    c.read(core::settingsProvider);

    // The ports go in before the sessions and the server are built, as makeServer reads the window
    // port from the container.
    c.supply(core::uiPortProvider, required(m_ports.ui, "UI port"));
    c.supply(protocol::appWindowPortProvider, required(m_ports.window, "window port"));

    // The favourites, and the registry that probes peers through the peer client.
    c.supply<discovery::PeerProber>(
        discovery::peerProberProvider,
        std::make_shared<PeerClientProber>(c.readShared(protocol::peerClientProvider)));
    auto favorites = c.readShared(discovery::favoriteDevicesProvider);
    auto registry = c.readShared(discovery::nearbyDevicesProvider);
    // These two adapters present discovery's registry and favourites under the protocol's own
    // interfaces. They must be supplied before makeServer, which reads both.
    c.supply<protocol::DeviceRegistrar>(protocol::deviceRegistrarProvider,
                                        std::make_shared<NearbyDeviceRegistrar>(registry));
    c.supply<protocol::FavoriteEndpoints>(protocol::favoriteEndpointsProvider,
                                          std::make_shared<FavoriteDevicesEndpoints>(favorites));

    // What both sides of a transfer write to.
    c.read(protocol::transferProgressProvider);
    c.read(protocol::receiveHistoryProvider);

    // Sends are made first because the receive session takes them as an argument. Each controller
    // is supplied as soon as it exists, so later steps can find it in the container.
    m_sends = makeSendSessions(c);
    c.supply(protocol::sendControllerProvider, m_sends);
    m_receive = makeReceiveSession(c, m_sends);
    c.supply(protocol::receiveControllerProvider, m_receive);

    // Wraps the mDNS service so that the server's own start and stop drive advertising and
    // browsing; nothing is advertised by this line.
    auto dnsSd = std::make_shared<MdnsServerLifecycle>(c.readShared(discovery::mdnsServiceProvider));
    m_server = makeServer(c, m_receive, std::move(dnsSd));
    c.supply(protocol::serverProvider, m_server);

    c.read(discovery::multicastServiceProvider);
    c.read(discovery::scanServiceProvider);
    // A writer that is already in the container is kept, so whoever prepares the container can put
    // in another one. The watcher is read only after this, when a writer is sure to be there.
    if (!c.has(discovery::networkStateWriterProvider))
        c.supply(discovery::networkStateWriterProvider,
                 discovery::networkStateWriterFor(c.read(core::networkStateProvider)));
    c.read(discovery::networkWatcherProvider);

    m_hooks = discoveryHooksOf(c);
}

PeerRoot::~PeerRoot() = default;

HomeStartupSteps PeerRoot::homeStartupSteps(QObject *guard) const
{
    // The steps run across awaits; once the guard is gone each of them does nothing.
    QPointer<QObject> alive(guard);
    // A plain pointer, copied into the closures below, so the container must outlive them; the
    // guard covers only its own object.
    core::StateContainer *c = &m_container;
    // The send tab step and the final mark are left empty here. The caller may fill them in, and
    // runHomeStartup skips them when empty.
    HomeStartupSteps steps;
    steps.startNetworkWatch = [alive, c]() -> QCoro::Task<void> {
        if (alive)
            co_await c->read(discovery::networkWatcherProvider).startNetworkWatch();
    };
    // The closure holds a share of the server, so it stays alive through the start even if this
    // root is gone.
    steps.startServerFromSettings = [alive, c, server = m_server]() -> QCoro::Task<void> {
        // Temporaries left by a run that was killed mid-upload go before anyone can send.
        if (alive)
            co_await protocol::removeInterruptedUploads(*c);
        // Checked a second time because the guard may have been destroyed while the clean-up was
        // awaited.
        if (alive)
            co_await server->startServerFromSettings();
    };
    steps.showErrorToast = [alive, ui = m_ports.ui](QString text) {
        // The guard is tested first. A message that arrives while no navigator is mounted is
        // dropped, not queued.
        if (alive && ui->navigatorMounted())
            ui->showErrorToast(text);
    };
    steps.runSmartScan = [alive, hooks = m_hooks]() -> QCoro::Task<void> {
        if (alive)
            co_await hooks.runSmartScan();
    };
    steps.desktop = core::isDesktop();
    steps.applyAutostartSetting = [alive, c] {
        if (alive)
            core::applyAutostartSetting(*c);
    };
    steps.schedule = [alive](std::chrono::milliseconds delay, std::function<void()> action) {
        // The guard is also the timer's context object, so destroying it before the delay has
        // passed cancels the action. With a 2 s delay and a guard destroyed after 1 s, nothing
        // runs.
        if (alive)
            QTimer::singleShot(delay, alive.data(), std::move(action));
    };
    steps.registerSleepHandler = [alive, c, hooks = m_hooks, endWindow = m_ports.endWindow] {
        if (!alive)
            return;
        // The guard is checked only at registration. The actions handed over hold their own copies
        // of the hooks and of the window callback, and do not test the guard again when a power
        // event comes.
        core::PowerEventActions actions;
        actions.sendExitAnnouncement = hooks.sendExitAnnouncement;
        actions.runQuickScan = hooks.runQuickScan;
        actions.endWindow = endWindow;
        core::registerSleepHandler(c->read(core::powerEventSourceProvider), std::move(actions));
    };
    return steps;
}

} // namespace zarvelo::peer
