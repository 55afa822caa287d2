#pragma once

#include "core/device.h"
#include "core/enums.h"
#include "core/peer_dtos.h"
#include "core/server_state.h"
#include "core/settings_state.h"

#include "protocol/peer/certificate_pin_store.h"
#include "protocol/http/https_client.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zarvelo::protocol {

// "https://<host>:<port>/vondex/talvic/<route>". Hosts are IPv4 texts, written unchanged.
QString buildPeerUrl(core::ApiRoute route, const QString &host, int port);

// The same for a device's ip and port, with the query pairs in order. Nothing is encoded:
// every value sent this way is hexadecimal or "true".
QString buildPeerUrlWithQuery(core::ApiRoute route, const core::Device &device,
                              const std::vector<std::pair<QString, QString>> &query = {});

// How this device describes itself to peers: the running server's alias and port, else
// those of the settings (the port through the settings' port rule, so a stored 0 never
// reaches a peer).
core::RegisterDto buildOwnRegisterDto(const std::optional<core::ServerState> &server,
                                      const core::SettingsState &settings,
                                      const core::DeviceRawInfo &info, const QString &fingerprint);

// The two small requests that identify a peer. A peer is believed only when the fingerprint
// in its answer equals the certificate of the connection that answered (and the one the
// caller expected, when it named one).
class PeerClient
{
public:
    using PeerLog = std::function<void(const QString &line)>;

    PeerClient(PeerHttpClient &shortClient, CertificatePinStore &pins, QString ownFingerprint,
               std::function<core::RegisterDto()> ownRegisterDto, PeerLog peerLog);

    const QString &ownFingerprint() const { return m_fingerprint; }
    CertificatePinStore &pins() { return m_pins; }

    // Expect `device`'s certificate at its address for the next 120 s.
    void pinTargetFingerprint(const core::Device &device);

    // GET info; the peer, or none on any failure (never throws).
    QCoro::Task<std::optional<core::Device>>
    requestDeviceInfo(bool announce, QString ip, int port,
                      std::optional<QString> expectedFingerprint = std::nullopt);

    // POST hello with this device's description; the peer, or none on any failure.
    QCoro::Task<std::optional<core::Device>> sendHello(std::optional<QString> expectedFingerprint,
                                                       QString ip, int port);

private:
    // Steps shared by both requests once a reply arrived: the peer, or none with the
    // matching mismatch line. Throws on a failed status or a malformed body.
    std::optional<core::Device> deviceFromReply(const ClientReply &reply, const QString &ip,
                                                int port,
                                                const std::optional<QString> &expected) const;

    PeerHttpClient &m_client;
    CertificatePinStore &m_pins;
    QString m_fingerprint;
    std::function<core::RegisterDto()> m_ownRegisterDto;
    PeerLog m_peerLog;
};

} // namespace zarvelo::protocol
