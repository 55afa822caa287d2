/*
 * Builds the send controller from the other providers of a state container and wraps the
 * favourites, nearby devices and progress record in the small ports it expects. The controller
 * keeps references and a raw pointer to these parts, so a custom deleter ties their lifetime to
 * its own. Settings and server state are read through callbacks at the moment of use, while the
 * fingerprint and device info are read once, at creation. Last, the controller is registered as a
 * source of busy peers.
 */
#include "protocol/send/send_controller_provider.h"

#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/platform_checks.h"
#include "core/settings_notifier.h"
#include "core/ui_port.h"
#include "discovery/registry/busy_peer_sources.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "protocol/protocol_providers.h"
#include "protocol/registry_adapters.h"
#include "protocol/send/selected_files.h"
#include "protocol/send/send_progress.h"
#include "protocol/transfer/transfer_progress_notifier.h"

namespace zarvelo::protocol {

const core::Provider<SendController> sendControllerProvider{
    "sendControllerProvider", [](core::StateContainer &container) {
        auto clients = container.readShared(peerClientsProvider);
        auto networkLog = container.readShared(core::networkLogProvider);
        auto ui = container.readShared(core::uiPortProvider);
        auto directory = std::make_shared<RegistrySendPeerDirectory>(
            container.readShared(discovery::favoriteDevicesProvider),
            container.readShared(discovery::nearbyDevicesProvider),
            container.readShared(peerClientProvider));
        auto progressRecord = container.readShared(transferProgressProvider);
        auto progress = std::make_shared<SharedTransferProgress>(*progressRecord);
        auto clock = container.readShared(core::clockProvider);
        auto settings = container.readShared(core::settingsProvider);
        auto serverState = container.readShared(core::serverStateProvider);
        auto selection = container.readShared(selectedFilesProvider);
        const QString fingerprint = container.read(core::securityContextProvider).certificateHash;
        const core::DeviceRawInfo info = container.read(core::deviceInfoProvider);

        // Designated initialisers have to follow the member order of SendContext. repairDelay is
        // left out and keeps its default of two seconds.
        SendContext context{
            .clients = *clients,
            .peerLog = *networkLog,
            .ui = *ui,
            .directory = *directory,
            .progress = *progress,
            .clock = *clock,
            .settings =
                [settings] {
                    const auto &s = settings->state();
                    return SendSettings{s.overwriteExisting, s.uploadInfo, s.port};
                },
            .ownPairInfo =
                [serverState, settings, fingerprint, info] {
                    return buildPairInfo(serverState->state(), settings->state(), fingerprint,
                                         info);
                },
            .selection = selection.get(),
            .addFiles = {},
            .thisDeviceIsDesktop = core::isDesktopPlatform(),
        };
        // Owns what the context only refers to. settings and serverState are absent because the
        // callbacks above capture them as shared pointers; progressRecord is here because the
        // progress adapter holds just a reference to it.
        auto keep = std::make_tuple(clients, networkLog, ui, directory, progressRecord, progress,
                                    clock, selection);
        // The tuple lives in the deleter, so the referenced parts are still there while the
        // controller's destructor runs.
        std::shared_ptr<SendController> controller(
            new SendController(std::move(context)),
            [keep](SendController *controller) { delete controller; });

        std::weak_ptr<SendController> weak = controller;
        // Holds the controller weakly: a shared pointer stored in this callback would keep it
        // alive for as long as the source stays registered.
        container.read(discovery::busyPeerSourcesProvider).add([weak]() -> QSet<QString> {
            if (auto sends = weak.lock())
                return sends->busyTargetFingerprints();
            return {};
        });
        return controller;
    }};

} // namespace zarvelo::protocol
