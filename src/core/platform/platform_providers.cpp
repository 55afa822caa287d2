/*
 * Tells a state container how to build the interface source, the host channel and the screen wake
 * lock. The channel gets its interface source through the container, so a source supplied there in
 * place of the default reaches it too.
 */
#include "core/platform/platform_providers.h"

#include "core/platform/dbus_screen_wake_lock.h"

namespace zarvelo::core {

const Provider<NetworkInterfaceSource> networkInterfaceSourceProvider{
    "networkInterfaceSourceProvider",
    [](StateContainer &) -> std::shared_ptr<NetworkInterfaceSource> {
        return std::make_shared<QtNetworkInterfaceSource>();
    }};

const Provider<LocalHostChannel> localHostChannelProvider{
    "localHostChannelProvider", [](StateContainer &container) {
        return std::make_shared<LocalHostChannel>(
            container.readShared(networkInterfaceSourceProvider));
    }};

const Provider<HostChannel> hostChannelProvider{
    "hostChannelProvider", [](StateContainer &container) -> std::shared_ptr<HostChannel> {
        // Reads the local channel's provider instead of constructing a channel, so the window
        // registered there belongs to the channel callers use.
        return container.readShared(localHostChannelProvider);
    }};

const Provider<ScreenWakeLock> screenWakeLockProvider{
    "screenWakeLockProvider", [](StateContainer &) -> std::shared_ptr<ScreenWakeLock> {
        return std::make_shared<DBusScreenWakeLock>(QStringLiteral("Zarvelo"),
                                                    QStringLiteral("File transfer in progress"));
    }};

} // namespace zarvelo::core
