/*
 * Sets up the HTTP clients for peers, which differ only in their time-outs. All of them present
 * the same identity and consult the same pin store, so a pin set for an address applies whichever
 * client connects to it.
 */
#include "protocol/peer/peer_clients.h"

namespace zarvelo::protocol {

using namespace std::chrono_literals;

namespace {
// Serves as a practically unlimited wait. It is 2,592,000,000 ms, more than a signed 32-bit
// integer holds, so keep it in a chrono type.
constexpr std::chrono::milliseconds kThirtyDays = std::chrono::hours(24 * 30);
}

std::unique_ptr<HttpsClient>
createPeerClient(std::chrono::milliseconds connectTimeout, const TlsIdentity &identity,
                 CertificatePinStore *pinStore,
                 std::optional<std::chrono::milliseconds> sendTimeout,
                 std::optional<std::chrono::milliseconds> receiveTimeout,
                 std::optional<std::chrono::milliseconds> idleTimeout)
{
    HttpsClientOptions options;
    options.connectTimeout = connectTimeout;
    options.sendTimeout = sendTimeout.value_or(connectTimeout);
    options.receiveTimeout = receiveTimeout;
    options.idleTimeout = idleTimeout.value_or(15s);
    options.maxConnectionsPerHost = 6;
    return std::make_unique<HttpsClient>(options, identity, pinStore);
}

// After the store come the send, receive and idle limits, in that order. The long client names no
// receive limit, so it waits for a reply indefinitely.
PeerClients::PeerClients(const TlsIdentity &identity, CertificatePinStore &pinStore)
    : m_pins(pinStore)
    , m_short(createPeerClient(2s, identity, &pinStore, 2s, 2s))
    , m_long(createPeerClient(kThirtyDays, identity, &pinStore, kThirtyDays))
    , m_transfer(createPeerClient(10s, identity, &pinStore, kThirtyDays, 120s, 30s))
{}

// Takes ownership of the clients; none may be null, since the accessors dereference them.
PeerClients::PeerClients(CertificatePinStore &pinStore, std::unique_ptr<PeerHttpClient> shortClient,
                         std::unique_ptr<PeerHttpClient> longClient,
                         std::unique_ptr<PeerHttpClient> transferClient)
    : m_pins(pinStore)
    , m_short(std::move(shortClient))
    , m_long(std::move(longClient))
    , m_transfer(std::move(transferClient))
{}

} // namespace zarvelo::protocol
