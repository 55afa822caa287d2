/*
 * Passes DNS-SD's candidates to the registry port and reduces the devices that come back to
 * address and fingerprint. The registry is looked up through m_registry on every call and no
 * reference is kept between calls.
 */
#include "discovery/registry/registry_candidate_sink.h"

namespace zarvelo::discovery {

namespace {

std::optional<MdnsPeer> peerOf(const std::optional<core::Device> &device)
{
    if (!device)
        return std::nullopt;
    return MdnsPeer{device->ip, device->fingerprint};
}

} // namespace

// The function is stored, not called, so the registry need not exist yet.
RegistryCandidateSink::RegistryCandidateSink(std::function<NearbyRegistryPort &()> registry)
    : m_registry(std::move(registry))
{}

std::optional<MdnsPeer> RegistryCandidateSink::deviceByFingerprint(const QString &fingerprint) const
{
    // An empty fingerprint identifies nobody, so the registry is not even looked up.
    if (fingerprint.isEmpty())
        return std::nullopt;
    return peerOf(m_registry().deviceByFingerprint(fingerprint));
}

QCoro::Task<std::optional<MdnsPeer>>
RegistryCandidateSink::verifyEndpoint(QString ip, int port,
                                      std::optional<QString> expectedFingerprint)
{
    // The registry reference is not used after the wait.
    const std::optional<core::Device> device =
        co_await m_registry().verifyEndpoint(ip, port, expectedFingerprint);
    co_return peerOf(device);
}

void RegistryCandidateSink::markSeenByMdns(const QString &fingerprint)
{
    m_registry().markSeenByMdns(fingerprint);
}

void RegistryCandidateSink::suspectDeviceLost(const QString &fingerprint, const QString &ip,
                                              int port)
{
    m_registry().suspectDeviceLost(fingerprint, ip, port);
}

} // namespace zarvelo::discovery
