/*
 * Forwards discovery's two probes to the peer client and returns its answers unchanged.
 */
#include "peer/peer_client_prober.h"

namespace zarvelo::peer {

PeerClientProber::PeerClientProber(std::shared_ptr<protocol::PeerClient> client)
    : m_client(std::move(client))
{}

QCoro::Task<std::optional<core::Device>>
PeerClientProber::requestDeviceInfo(bool announce, QString ip, int port,
                                    std::optional<QString> expectedFingerprint)
{
    // The client outlives this request even if the registry lets the prober go meanwhile.
    auto client = m_client;
    co_return co_await client->requestDeviceInfo(announce, ip, port,
                                                 std::move(expectedFingerprint));
}

QCoro::Task<std::optional<core::Device>>
PeerClientProber::sendHello(std::optional<QString> expectedFingerprint, QString ip, int port)
{
    // The local copy keeps the client alive through the wait, as in the request above; after that
    // copy the coroutine no longer touches the prober.
    auto client = m_client;
    co_return co_await client->sendHello(std::move(expectedFingerprint), ip, port);
}

} // namespace zarvelo::peer
