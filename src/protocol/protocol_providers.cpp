#include "protocol/protocol_providers.h"

#include "core/app_info.h"
#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/platform_checks.h"
#include "core/security_context.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "protocol/registry_adapters.h"

namespace zarvelo::protocol {

namespace {

TlsIdentity identityOf(core::StateContainer &container)
{
    const auto &context = container.read(core::securityContextProvider);
    return TlsIdentity{core::sslKeyOf(context), core::sslCertificateOf(context)};
}

std::function<void(const QString &)> peerLogOf(core::StateContainer &container)
{
    auto log = container.readShared(core::networkLogProvider);
    return [log](const QString &line) { core::addNetworkLog(*log, line); };
}

} // namespace

const core::Provider<CertificatePinStore> certificatePinStoreProvider{
    "certificatePinStoreProvider",
    [](core::StateContainer &container) {
        auto clock = container.readShared(core::clockProvider);
        // The store keeps a reference to the clock; keep the clock alive with it.
        return std::shared_ptr<CertificatePinStore>(
            new CertificatePinStore(*clock), [clock](CertificatePinStore *store) { delete store; });
    },
};

const core::Provider<PeerClients> peerClientsProvider{
    "peerClientsProvider",
    [](core::StateContainer &container) {
        auto pins = container.readShared(certificatePinStoreProvider);
        return std::shared_ptr<PeerClients>(new PeerClients(identityOf(container), *pins),
                                            [pins](PeerClients *clients) { delete clients; });
    },
};

const core::Provider<PeerClient> peerClientProvider{
    "peerClientProvider",
    [](core::StateContainer &container) {
        auto clients = container.readShared(peerClientsProvider);
        auto server = container.readShared(core::serverStateProvider);
        auto settings = container.readShared(core::settingsProvider);
        const core::DeviceRawInfo info = container.read(core::deviceInfoProvider);
        const QString fingerprint = container.read(core::securityContextProvider).certificateHash;
        auto ownDto = [server, settings, info, fingerprint] {
            return buildOwnRegisterDto(server->state(), settings->state(), info, fingerprint);
        };
        return std::shared_ptr<PeerClient>(new PeerClient(clients->shortClient(),
                                                          clients->pinStore(), fingerprint,
                                                          std::move(ownDto), peerLogOf(container)),
                                           [clients](PeerClient *client) { delete client; });
    },
};

const core::Provider<DeviceRegistrar> deviceRegistrarProvider{
    "deviceRegistrarProvider",
    [](core::StateContainer &container) -> std::shared_ptr<DeviceRegistrar> {
        return std::make_shared<NearbyDeviceRegistrar>(
            container.readShared(discovery::nearbyDevicesProvider));
    },
};

const core::Provider<FavoriteEndpoints> favoriteEndpointsProvider{
    "favoriteEndpointsProvider",
    [](core::StateContainer &container) -> std::shared_ptr<FavoriteEndpoints> {
        return std::make_shared<FavoriteDevicesEndpoints>(
            container.readShared(discovery::favoriteDevicesProvider));
    },
};

const core::Provider<AppWindowPort> appWindowPortProvider{"appWindowPortProvider", nullptr};

const core::Provider<ServerNotifier> serverProvider{
    "serverProvider",
    [](core::StateContainer &container) {
        PeerRoutesDependencies routes;
        routes.registrar = container.readShared(deviceRegistrarProvider);
        routes.favorites = container.readShared(favoriteEndpointsProvider);
        routes.window = container.readShared(appWindowPortProvider);
        routes.peerLog = peerLogOf(container);
        routes.deviceInfo = container.read(core::deviceInfoProvider);
        routes.applicationId = core::applicationId();
        routes.desktopPlatform = core::isDesktopPlatform();
        auto clock = container.readShared(core::clockProvider);

        ServerNotifierDependencies deps;
        deps.identity = identityOf(container);
        deps.fingerprint = container.read(core::securityContextProvider).certificateHash;
        deps.state = container.readShared(core::serverStateProvider);
        auto settings = container.readShared(core::settingsProvider);
        deps.settings = [settings] { return settings->state(); };
        deps.defaultAlias = [] { return core::defaultDeviceAlias(core::hostComputerName()); };
        deps.peerRoutes = std::shared_ptr<PeerRoutes>(new PeerRoutes(*clock, std::move(routes)),
                                                      [clock](PeerRoutes *r) { delete r; });
        return std::make_shared<ServerNotifier>(std::move(deps));
    },
};

} // namespace zarvelo::protocol
