/*
 * Binds the devices pages' ports to the notifiers and services in the state container, so the page
 * models work with plain functions. Reads and watches go to notifiers fetched once and shared by
 * the closures, while the server, scan and send services are looked up at each call. Most changes
 * return a task the caller awaits, so failures reach it; the two scans are started and left to run
 * on their own.
 */
#include "ui/devices/devices_ports.h"

#include "core/core_providers.h"
#include "core/settings_notifier.h"
#include "discovery/discovery_providers.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/scan/scan_service.h"
#include "protocol/protocol_providers.h"
#include "protocol/send/send_controller.h"
#include "protocol/server/server_notifier.h"

namespace zarvelo::ui {

namespace {

// Starts a task that no view waits for; its own failures are reported where it runs.
void detach(QCoro::Task<void> task)
{
    // The lambda captures nothing and takes the task as a parameter, because the closure dies at
    // the end of this statement while parameters live on in the coroutine frame. QCoro starts the
    // coroutine at once and lets it continue after its handle is dropped.
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            // An exception ends here, so whoever called detach never sees it.
            co_await std::move(running);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace

DevicesPorts devicesPortsOf(core::StateContainer &container)
{
    auto favorites = container.readShared(discovery::favoriteDevicesProvider);
    auto nearby = container.readShared(discovery::nearbyDevicesProvider);
    auto thisDevice = container.readShared(core::thisDeviceProvider);
    auto settings = container.readShared(core::settingsProvider);
    // The closures below keep this bare pointer, so the container must outlive every copy of the
    // ports.
    core::StateContainer *c = &container;

    DevicesPorts ports;
    ports.favorites.read = [favorites] { return favorites->state(); };
    // The new state is not passed on; the watcher calls read to get it. The caller must keep the
    // returned subscription, as nothing here holds it.
    ports.favorites.watch = [favorites](std::function<void()> changed) {
        return favorites->listen([changed](const auto &) { changed(); });
    };
    ports.nearby.read = [nearby] { return nearby->state(); };
    ports.nearby.watch = [nearby](std::function<void()> changed) {
        return nearby->listen([changed](const auto &) { changed(); });
    };
    ports.thisDeviceAlias.read = [thisDevice] { return thisDevice->state().alias; };
    ports.thisDeviceAlias.watch = [thisDevice](std::function<void()> changed) {
        return thisDevice->listen([changed](const auto &) { changed(); });
    };
    ports.settings = [settings] { return settings->state(); };

    // The capture belongs to the closure, not to the coroutine frame, so the port should stay
    // alive until its task is done. The page model's coroutines ensure this by copying the ports.
    ports.addFavorite = [favorites](core::FavoriteDevice favorite) -> QCoro::Task<void> {
        auto adding = favorites->dispatch(discovery::AddFavoriteAction{std::move(favorite)});
        co_await std::move(adding);
    };
    ports.removeFavorite = [favorites](QString fingerprint) -> QCoro::Task<void> {
        auto removing = favorites->dispatch(discovery::RemoveFavoriteAction{std::move(fingerprint)});
        co_await std::move(removing);
    };
    ports.reorderFavorites = [favorites](int from, int to) -> QCoro::Task<void> {
        auto moving = favorites->dispatch(discovery::ReorderFavoritesAction{from, to});
        co_await std::move(moving);
    };
    ports.setDeviceName = [settings](QString name) -> QCoro::Task<void> {
        co_await settings->setDeviceName(std::move(name));
    };
    ports.setPort = [settings](qint64 port) -> QCoro::Task<void> {
        co_await settings->setPort(port);
    };
    // The result is handed back as the server gives it, so the caller can store the alias and port
    // actually in use.
    ports.restartServer = [c](QString alias,
                              qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
        auto server = c->readShared(protocol::serverProvider);
        co_return co_await server->restartServer(std::move(alias), port);
    };
    ports.clearNearbyDevices = [nearby] { nearby->clearNearbyDevices(); };
    ports.runSmartScan = [c](bool networkChanged) {
        auto scans = c->readShared(discovery::scanServiceProvider);
        // The service goes in as a shared pointer parameter, which keeps it alive in the coroutine
        // frame until the scan ends, whatever happens to the ports.
        detach([](std::shared_ptr<discovery::ScanService> service,
                  bool fresh) -> QCoro::Task<void> {
            co_await service->runSmartScan(fresh);
        }(scans, networkChanged));
    };
    ports.startManualScan = [c] {
        auto scans = c->readShared(discovery::scanServiceProvider);
        detach([](std::shared_ptr<discovery::ScanService> service) -> QCoro::Task<void> {
            co_await service->startManualScan();
        }(scans));
    };
    ports.sendPair = [c](core::Device device, bool confirm) -> QCoro::Task<void> {
        auto sends = c->readShared(protocol::sendControllerProvider);
        co_await sends->sendPair(std::move(device), confirm);
    };
    // The dialog is held by reference across the wait, so the caller must keep it alive until the
    // task completes.
    ports.submitAddressLookup = [c](protocol::AddressLookupDialog &dialog) -> QCoro::Task<void> {
        auto sends = c->readShared(protocol::sendControllerProvider);
        co_await sends->submitAddressLookup(dialog);
    };
    return ports;
}

} // namespace zarvelo::ui
