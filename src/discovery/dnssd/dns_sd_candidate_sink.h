#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::discovery {

// What DNS-SD needs to know of a nearby device.
struct MdnsPeer
{
    QString ip;
    QString fingerprint;

    bool operator==(const MdnsPeer &) const = default;
};

// Where DNS-SD hands its candidates: the registry of nearby devices, which probes them
// and keeps their presence. DNS-SD never registers a device itself.
class DnsSdCandidateSink
{
public:
    virtual ~DnsSdCandidateSink() = default;

    // The nearby device with this fingerprint (compared without regard to case), if any.
    virtual std::optional<MdnsPeer> deviceByFingerprint(const QString &fingerprint) const = 0;

    // The hello probe of one address: the device that answered with the expected
    // fingerprint (any when none is expected), or none. Never throws.
    virtual QCoro::Task<std::optional<MdnsPeer>>
    verifyEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint) = 0;

    // DNS-SD has just confirmed this fingerprint.
    virtual void markSeenByMdns(const QString &fingerprint) = 0;

    // The service of this peer went away: check it soon.
    virtual void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port) = 0;
};

} // namespace zarvelo::discovery
