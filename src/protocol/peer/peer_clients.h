#pragma once

#include "protocol/peer/certificate_pin_store.h"
#include "protocol/http/https_client.h"
#include "protocol/http/tls_identity.h"

#include <chrono>
#include <memory>
#include <optional>

namespace zarvelo::protocol {

// One client to peers: presents `identity`, checks every peer certificate with `pinStore`
// (none accepts any). The send time-out defaults to the connect time-out, the idle time-out
// of pooled connections to 15 s; without a receive time-out replies are awaited without limit.
std::unique_ptr<HttpsClient>
createPeerClient(std::chrono::milliseconds connectTimeout, const TlsIdentity &identity,
                 CertificatePinStore *pinStore,
                 std::optional<std::chrono::milliseconds> sendTimeout = {},
                 std::optional<std::chrono::milliseconds> receiveTimeout = {},
                 std::optional<std::chrono::milliseconds> idleTimeout = {});

// The three clients every request to a peer goes through.
class PeerClients
{
public:
    PeerClients(const TlsIdentity &identity, CertificatePinStore &pinStore);
    // Given clients, for tests that script the peer's side.
    PeerClients(CertificatePinStore &pinStore, std::unique_ptr<PeerHttpClient> shortClient,
                std::unique_ptr<PeerHttpClient> longClient,
                std::unique_ptr<PeerHttpClient> transferClient);

    // info, hello, cancel: 2 s to connect, to send and to wait for the reply.
    PeerHttpClient &shortClient() { return *m_short; }
    // pair, pre-upload: the peer's user may take as long as they like to answer.
    PeerHttpClient &longClient() { return *m_long; }
    // upload: 10 s to connect, 120 s without reply data, pooled connections kept 30 s.
    PeerHttpClient &transferClient() { return *m_transfer; }

    CertificatePinStore &pinStore() { return m_pins; }

private:
    CertificatePinStore &m_pins;
    std::unique_ptr<PeerHttpClient> m_short;
    std::unique_ptr<PeerHttpClient> m_long;
    std::unique_ptr<PeerHttpClient> m_transfer;
};

} // namespace zarvelo::protocol
