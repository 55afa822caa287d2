#pragma once

#include "discovery/dnssd/dns_sd_candidate_sink.h"
#include "discovery/registry/nearby_registry_port.h"

#include <functional>

namespace zarvelo::discovery {

// DNS-SD's candidates handed to the nearby-device registry: look-ups, the hello probe,
// the presence mark and the lost-service suspicion.
class RegistryCandidateSink final : public DnsSdCandidateSink
{
public:
    explicit RegistryCandidateSink(std::function<NearbyRegistryPort &()> registry);

    std::optional<MdnsPeer> deviceByFingerprint(const QString &fingerprint) const override;
    QCoro::Task<std::optional<MdnsPeer>>
    verifyEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint) override;
    void markSeenByMdns(const QString &fingerprint) override;
    void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port) override;

private:
    std::function<NearbyRegistryPort &()> m_registry;
};

} // namespace zarvelo::discovery
