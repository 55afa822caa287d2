#pragma once

#include "core/device.h"
#include "core/state_container.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zarvelo::discovery {

// The two requests through which discovery asks a peer who it is. The peer client
// implements them (pinning the expected fingerprint and checking it against the
// certificate); both never fail: every failure gives none.
class PeerProber
{
public:
    virtual ~PeerProber() = default;

    // GET info. `announce` asks the peer to look this device up in return.
    virtual QCoro::Task<std::optional<core::Device>>
    requestDeviceInfo(bool announce, QString ip, int port,
                      std::optional<QString> expectedFingerprint) = 0;

    // POST hello with this device's own description.
    virtual QCoro::Task<std::optional<core::Device>>
    sendHello(std::optional<QString> expectedFingerprint, QString ip, int port) = 0;
};

// The peer client's requests; supplied by whoever builds the peer.
extern const core::Provider<PeerProber> peerProberProvider;

} // namespace zarvelo::discovery
