/*
 * Builds the discovery services and wires them to the application's state. Services get lambdas
 * that read the container when called, not values fixed at construction, so changed settings, a
 * restarted server or new addresses are seen without rebuilding them. The mDNS, multicast and scan
 * services work with one registry port, and the scan service reaches the other two through lambdas
 * as well. These lambdas hold the container by reference, so it has to outlive the services.
 */
#include "discovery/discovery_providers.h"

#include "core/clock.h"
#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/platform/platform_providers.h"
#include "core/settings_notifier.h"
#include "core/timer_source.h"
#include "discovery/dnssd/avahi_dns_sd.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/registry/nearby_registry_adapter.h"
#include "discovery/network/network_providers.h"
#include "discovery/multicast/qt_multicast_socket.h"
#include "discovery/registry/registry_candidate_sink.h"

namespace zarvelo::discovery {

namespace {

// Defers the registry lookup to the moment of use: building a service with this function does not
// itself read the registry provider.
std::function<NearbyRegistryPort &()> registryOf(core::StateContainer &container)
{
    return [&container]() -> NearbyRegistryPort & {
        return container.read(nearbyRegistryPortProvider);
    };
}

std::function<void(const QString &)> peerLogOf(core::StateContainer &container)
{
    return [&container](const QString &line) { core::addNetworkLog(container, line); };
}

// Reads the certificate hash anew on each call, so an identity replaced in the security context is
// used from the next call on.
std::function<QString()> fingerprintOf(core::StateContainer &container)
{
    return [&container] { return container.read(core::securityContextProvider).certificateHash; };
}

// Gives the port from the server's state, or nullopt when that state is empty. Multicast uses the
// number, while the scan only asks whether there is one.
std::optional<int> runningServerPort(core::StateContainer &container)
{
    const auto &server = container.read(core::serverStateProvider).state();
    return server ? std::optional<int>(server->port) : std::nullopt;
}

} // namespace

const core::Provider<NearbyRegistryPort> nearbyRegistryPortProvider{
    "nearbyRegistryPortProvider",
    [](core::StateContainer &container) -> std::shared_ptr<NearbyRegistryPort> {
        // The adapter is handed shared pointers to both notifiers, the nearby devices and the
        // favourites, and presents them as one port.
        return std::make_shared<NearbyRegistryAdapter>(
            container.readShared(nearbyDevicesProvider),
            container.readShared(favoriteDevicesProvider));
    }};

const core::Provider<DnsSd> dnsSdProvider{"dnsSdProvider",
                                          [](core::StateContainer &) -> std::shared_ptr<DnsSd> {
                                              // Created without a QObject parent because the
                                              // shared pointer owns it; a parent would delete it a
                                              // second time.
                                              return std::make_shared<AvahiDnsSd>();
                                          }};

const core::Provider<DnsSdCandidateSink> dnsSdCandidateSinkProvider{
    "dnsSdCandidateSinkProvider",
    [](core::StateContainer &container) -> std::shared_ptr<DnsSdCandidateSink> {
        return std::make_shared<RegistryCandidateSink>(registryOf(container));
    }};

const core::Provider<MdnsService> mdnsServiceProvider{
    "mdnsServiceProvider", [](core::StateContainer &container) {
        MdnsService::Inputs inputs;
        inputs.alias = [&container] {
            return container.read(core::settingsProvider).state().deviceName;
        };
        inputs.fingerprint = fingerprintOf(container);
        inputs.localIps = [&container] {
            return container.read(core::networkStateProvider).state().localIps;
        };
        // Discoverability is asked through the registry port, the same object that the sinks and
        // scans use.
        inputs.discoverable = [&container] {
            return container.read(nearbyRegistryPortProvider).isDiscoverable();
        };
        inputs.addNetworkLog = peerLogOf(container);
        return std::make_shared<MdnsService>(container.read(dnsSdProvider),
                                             container.read(dnsSdCandidateSinkProvider),
                                             std::move(inputs));
    }};

const core::Provider<MulticastService> multicastServiceProvider{
    "multicastServiceProvider", [](core::StateContainer &container) {
        MulticastService::Inputs inputs;
        inputs.settings = [&container] { return container.read(core::settingsProvider).state(); };
        inputs.fingerprint = fingerprintOf(container);
        // This is the port of the server that is running, not the one in the settings, and it is
        // nullopt while no server runs.
        inputs.serverPort = [&container] { return runningServerPort(container); };
        inputs.registry = registryOf(container);
        inputs.addNetworkLog = peerLogOf(container);
        return std::make_shared<MulticastService>(
            container.read(core::clockProvider), QtMulticastSocket::factory(),
            container.readShared(core::networkInterfaceSourceProvider), std::move(inputs));
    }};

const core::Provider<ScanService> scanServiceProvider{
    "scanServiceProvider", [](core::StateContainer &container) {
        ScanService::Inputs inputs;
        inputs.settings = [&container] { return container.read(core::settingsProvider).state(); };
        inputs.serverRunning = [&container] { return runningServerPort(container).has_value(); };
        inputs.registry = registryOf(container);
        inputs.announceDevice = [&container](bool burst, bool force) {
            return container.read(multicastServiceProvider).announceDevice(burst, force);
        };
        inputs.startMdnsBrowse = [&container] {
            return container.read(mdnsServiceProvider).startMdnsBrowse();
        };
        // Acts on the same MdnsService instance that the server's lifecycle starts and stops, so a
        // scan and the server share one browsing state.
        inputs.stopMdnsBrowse = [&container] {
            return container.read(mdnsServiceProvider).stopMdnsBrowse();
        };
        inputs.scanAddresses = [&container] {
            return container.read(networkWatcherProvider).scanAddresses();
        };
        inputs.addNetworkLog = peerLogOf(container);
        return std::make_shared<ScanService>(std::move(inputs));
    }};

} // namespace zarvelo::discovery
