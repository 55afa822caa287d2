/*
 * Adapts the protocol's peer client to the prober interface of discovery, so code that holds the
 * interface can probe peers without depending on the client.
 */
#pragma once

#include "discovery/registry/peer_prober.h"
#include "protocol/peer/peer_client.h"

#include <memory>

namespace zarvelo::peer {

// Discovery's probes as the peer client sends them.
class PeerClientProber final : public discovery::PeerProber
{
public:
    explicit PeerClientProber(std::shared_ptr<protocol::PeerClient> client);

    QCoro::Task<std::optional<core::Device>>
    requestDeviceInfo(bool announce, QString ip, int port,
                      std::optional<QString> expectedFingerprint) override;
    QCoro::Task<std::optional<core::Device>> sendHello(std::optional<QString> expectedFingerprint,
                                                       QString ip, int port) override;

private:
    // Shared, so that a running probe can keep its own hold on the client.
    std::shared_ptr<protocol::PeerClient> m_client;
};

} // namespace zarvelo::peer
