/*
 * Defines the shared values and states that the rest of the program reads through a
 * StateContainer. The network and server states start empty and are written from elsewhere; this
 * device's description is derived from them. When either changes, the notifier below builds the
 * whole Device again from both current states plus the identity and device information it took at
 * construction. Providers with a null factory have no default of their own and must be supplied
 * before anything reads them.
 */
#include "core/core_providers.h"

#include "core/app_info.h"
#include "core/platform_checks.h"

namespace zarvelo::core {
namespace {

// Joins two changing sources with two fixed ones. The fingerprint and device information are
// copied once, so a later change to either does not reach a notifier that already exists.
class ThisDeviceNotifier final : public Notifier<Device>
{
public:
    ThisDeviceNotifier(StateContainer &container)
        : m_network(container.readShared(networkStateProvider))
        , m_server(container.readShared(serverStateProvider))
        , m_fingerprint(container.read(securityContextProvider).certificateHash)
        , m_info(container.read(deviceInfoProvider))
    {
        // Sets a complete state before listening, so a reader never meets a default Device.
        rebuild();
        m_networkSubscription = m_network->listen([this](const NetworkState &) { rebuild(); });
        m_serverSubscription =
            m_server->listen([this](const std::optional<ServerState> &) { rebuild(); });
    }

private:
    // Reads both states afresh whichever one changed, which is why the listeners ignore their
    // argument.
    void rebuild()
    {
        setState(buildThisDevice(m_network->state(), m_server->state(), m_fingerprint, m_info));
    }

    std::shared_ptr<Notifier<NetworkState>> m_network;
    std::shared_ptr<Notifier<std::optional<ServerState>>> m_server;
    QString m_fingerprint;
    DeviceRawInfo m_info;
    // Declared last and so destroyed first, while the notifiers they listen to are still held.
    Subscription m_networkSubscription;
    Subscription m_serverSubscription;
};

} // namespace

const Provider<QStringList> launchArgumentsProvider{
    "launchArgumentsProvider",
    [](StateContainer &) { return std::make_shared<QStringList>(); },
};

const Provider<Clock> clockProvider{
    "clockProvider",
    [](StateContainer &) -> std::shared_ptr<Clock> { return std::make_shared<SteadyClock>(); },
};

const Provider<QString> appVersionProvider{
    "appVersionProvider",
    [](StateContainer &) { return std::make_shared<QString>(applicationVersion()); },
};

const Provider<std::optional<SystemColors>> dynamicColorsProvider{
    "dynamicColorsProvider",
    nullptr,
    "not initialized",
};

const Provider<DeviceRawInfo> deviceRawInfoProvider{"deviceRawInfoProvider", nullptr};

const Provider<DeviceRawInfo> deviceInfoProvider{
    "deviceInfoProvider",
    [](StateContainer &container) {
        DeviceRawInfo info = container.read(deviceRawInfoProvider);
        // Works on a copy: the supplied kind is replaced by that of the running platform, and the
        // supplied model is kept.
        info.deviceType = platformDeviceType();
        return std::make_shared<DeviceRawInfo>(std::move(info));
    },
};

const Provider<StoredSecurityContext> securityContextProvider{"securityContextProvider", nullptr};

const Provider<Notifier<NetworkState>> networkStateProvider{
    "networkStateProvider",
    [](StateContainer &) { return std::make_shared<Notifier<NetworkState>>(NetworkState{}); },
};

const Provider<Notifier<std::optional<ServerState>>> serverStateProvider{
    "serverStateProvider",
    [](StateContainer &) {
        return std::make_shared<Notifier<std::optional<ServerState>>>(std::nullopt);
    },
};

const Provider<Notifier<Device>> thisDeviceProvider{
    "thisDeviceProvider",
    [](StateContainer &container) -> std::shared_ptr<Notifier<Device>> {
        return std::make_shared<ThisDeviceNotifier>(container);
    },
};

DeviceType platformDeviceType()
{
    switch (currentPlatform()) {
    case Platform::android:
        return DeviceType::android;
    case Platform::ios:
        return DeviceType::ios;
    case Platform::macos:
        return DeviceType::mac;
    case Platform::windows:
        return DeviceType::windows;
    case Platform::linux:
        return DeviceType::linux;
    }
    // Reached only by a value outside the cases above.
    return DeviceType::unknown;
}

Device buildThisDevice(const NetworkState &network, const std::optional<ServerState> &server,
                       const QString &fingerprint, const DeviceRawInfo &info)
{
    // With no address and no server the result has ip "-", port -1 and alias "-", so code that
    // connects must check for these placeholders first.
    return Device{
        .ip = network.localIps.isEmpty() ? QStringLiteral("-") : network.localIps.first(),
        .port = server ? server->port : -1,
        .fingerprint = fingerprint,
        .alias = server ? server->alias : QStringLiteral("-"),
        .deviceModel = info.deviceModel,
        .deviceType = info.deviceType,
    };
}

} // namespace zarvelo::core
