/*
 * Builds the outgoing and the incoming transfer controllers from what the container provides. Both
 * factories take the same path: they read shared pointers, put plain references and small
 * callables into a context, and move that context into a new controller whose deleter owns the
 * referenced objects. Values that may change while a controller lives, such as the settings, are
 * read through the callables at each call. The receive factory takes the send sessions as an
 * argument, so those have to exist first.
 */
#include "peer/peer_sessions.h"

#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/platform_checks.h"
#include "core/settings_notifier.h"
#include "core/timer_source.h"
#include "core/ui_port.h"
#include "discovery/registry/busy_peer_sources.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "peer/registry_adapters.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/file_saver.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/send/selected_files.h"
#include "protocol/send/send_progress.h"
#include "protocol/transfer/transfer_progress_notifier.h"

namespace zarvelo::peer {

std::shared_ptr<protocol::SendController> makeSendSessions(core::StateContainer &container)
{
    using namespace protocol;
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
    // Fingerprint and device information are copied once, here, so later pair information keeps
    // these values even if the providers change. Settings and server state are read afresh on each
    // call instead.
    const QString fingerprint = container.read(core::securityContextProvider).certificateHash;
    const core::DeviceRawInfo info = container.read(core::deviceInfoProvider);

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
                return buildPairInfo(serverState->state(), settings->state(), fingerprint, info);
            },
        .selection = selection.get(),
        .addFiles = {},
        .thisDeviceIsDesktop = core::isDesktopPlatform(),
    };
    // The context's references and the raw `selection` pointer own nothing, so this tuple owns
    // their targets. `settings` and `serverState` are absent because the context's callables
    // capture them. A reference added to the context needs its pointer added here, or it may
    // dangle.
    auto keep = std::make_tuple(clients, networkLog, ui, directory, progressRecord, progress, clock,
                                selection);
    // The deleter's copy of `keep` is still held while the controller's destructor runs, so the
    // references stay valid to the end of it.
    std::shared_ptr<SendController> controller(
        new SendController(std::move(context)),
        [keep](SendController *controller) { delete controller; });

    // The busy-peer callback must not own the controller: a strong pointer in it would keep the
    // controller alive for as long as the callback is stored. Once the controller is gone, the
    // callback reports no fingerprints.
    std::weak_ptr<SendController> weak = controller;
    container.read(discovery::busyPeerSourcesProvider).add([weak]() -> QSet<QString> {
        if (auto sends = weak.lock())
            return sends->busyTargetFingerprints();
        return {};
    });
    return controller;
}

// `sends` must not be null, since it is dereferenced while the context is built. The deleter
// shares its ownership, so the send sessions outlive the receive controller.
std::shared_ptr<protocol::ReceiveController>
makeReceiveSession(core::StateContainer &container,
                   std::shared_ptr<protocol::SendSessionsPort> sends)
{
    using namespace protocol;
    auto serverState = container.readShared(core::serverStateProvider);
    auto networkLog = container.readShared(core::networkLogProvider);
    auto clock = container.readShared(core::clockProvider);
    auto timers = container.readShared(core::timerSourceProvider);
    auto ui = container.readShared(core::uiPortProvider);
    auto favorites = container.readShared(favoriteEndpointsProvider);
    auto fileSaver = container.readShared(fileSaverProvider);
    auto progress = container.readShared(transferProgressProvider);
    auto history = container.readShared(receiveHistoryProvider);
    auto settings = container.readShared(core::settingsProvider);
    auto persistence = container.readShared(core::persistenceProvider);
    auto registrar = container.readShared(deviceRegistrarProvider);
    auto peers = container.readShared(peerClientsProvider);

    // The three callables own what they read, which is why `settings`, `persistence` and
    // `registrar` are not in `keep` below. Each one asks at the time of the call, and the settings
    // come back as a copy.
    ReceiveContext context{
        .serverState = *serverState,
        .networkLog = *networkLog,
        .clock = *clock,
        .timers = *timers,
        .ui = *ui,
        .favorites = *favorites,
        .sendSessions = *sends,
        .fileSaver = *fileSaver,
        .progress = *progress,
        .history = *history,
        .settings = [settings] { return settings->state(); },
        .receiveFolder = [persistence] { return persistence->defaultReceiveFolder(); },
        .isDiscoverable = [registrar] { return registrar->isDiscoverable(); },
        .peers = peers.get(),
    };
    // The server keeps the routes past the container's own slot; the controller keeps
    // everything it refers to alive for as long as it lives.
    auto keep = std::make_tuple(serverState, networkLog, clock, timers, ui, favorites, sends,
                                fileSaver, progress, history, peers);
    return std::shared_ptr<ReceiveController>(
        new ReceiveController(std::move(context)),
        [keep](ReceiveController *controller) { delete controller; });
}

} // namespace zarvelo::peer
