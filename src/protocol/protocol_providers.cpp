/*
 * Wires the peer-facing objects together out of the state container. The pin store is built on the
 * clock, the clients on the pin store, and the peer client on the clients. These objects hold
 * plain references to one another, so each shared pointer's deleter captures the object below it.
 * That keeps the lower object alive until the upper one has been deleted.
 */
#include "protocol/protocol_providers.h"

#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/security_context.h"
#include "core/settings_loader.h"
#include "core/settings_notifier.h"
#include "protocol/receive/receive_controller.h"
#include "protocol/send/send_controller.h"

namespace zarvelo::protocol {

TlsIdentity identityOf(core::StateContainer &container)
{
    const auto &context = container.read(core::securityContextProvider);
    return TlsIdentity{core::sslKeyOf(context), core::sslCertificateOf(context)};
}

std::function<void(const QString &)> peerLogOf(core::StateContainer &container)
{
    // The function shares ownership of the log, so it can be called for as long as anyone holds
    // it.
    auto log = container.readShared(core::networkLogProvider);
    return [log](const QString &line) { core::addNetworkLog(*log, line); };
}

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
        // The captured pins are released only after the delete has run, so the clients never
        // outlive the store they refer to.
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
        // The server and settings are captured as shared objects and their state is read on each
        // call, so a changed alias or port shows in the next hello. The device info and the
        // fingerprint are copies fixed at this point.
        auto ownDto = [server, settings, info, fingerprint] {
            return buildOwnRegisterDto(server->state(), settings->state(), info, fingerprint);
        };
        // Holding the clients is enough for both references: their own deleter holds the pin store
        // that pinStore() returns. The fingerprint given here is the one inside the description,
        // so info and hello name this device alike.
        return std::shared_ptr<PeerClient>(new PeerClient(clients->shortClient(),
                                                          clients->pinStore(), fingerprint,
                                                          std::move(ownDto), peerLogOf(container)),
                                           [clients](PeerClient *client) { delete client; });
    },
};

// With nullptr in place of a builder, these cannot be created on demand as the providers above
// are.
const core::Provider<DeviceRegistrar> deviceRegistrarProvider{"deviceRegistrarProvider", nullptr};
const core::Provider<FavoriteEndpoints> favoriteEndpointsProvider{"favoriteEndpointsProvider",
                                                                  nullptr};
const core::Provider<AppWindowPort> appWindowPortProvider{"appWindowPortProvider", nullptr};
const core::Provider<ServerNotifier> serverProvider{"serverProvider", nullptr};
const core::Provider<SendController> sendControllerProvider{"sendControllerProvider", nullptr};
const core::Provider<ReceiveController> receiveControllerProvider{"receiveControllerProvider",
                                                                  nullptr};

} // namespace zarvelo::protocol
