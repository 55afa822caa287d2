#pragma once

#include "discovery/dnssd/dns_sd_candidate_sink.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <map>

namespace zarvelo::discovery::fakes {

// Holds probes back until the test opens it.
class ProbeGate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// Stands in for the registry: nearby devices by fingerprint, the peers that answer a
// hello probe by address, and a record of every call.
class FakeCandidateSink final : public DnsSdCandidateSink
{
public:
    std::vector<MdnsPeer> devices;
    std::map<QString, MdnsPeer> answers; // by probed ip
    ProbeGate *gate = nullptr;

    QStringList probes;   // "ip:port fingerprint"
    QStringList seen;     // fingerprints marked seen by DNS-SD
    QStringList suspects; // "fingerprint ip:port"

    std::optional<MdnsPeer> deviceByFingerprint(const QString &fingerprint) const override
    {
        for (const MdnsPeer &device : devices) {
            if (!fingerprint.isEmpty() &&
                device.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
                return device;
        }
        return std::nullopt;
    }

    QCoro::Task<std::optional<MdnsPeer>> verifyEndpoint(QString ip, int port,
                                                        std::optional<QString> expected) override
    {
        probes.append(QStringLiteral("%1:%2 %3").arg(ip).arg(port).arg(expected.value_or("-")));
        if (gate)
            co_await qCoro(gate, &ProbeGate::opened);
        const auto it = answers.find(ip);
        if (it == answers.end())
            co_return std::nullopt;
        if (expected && it->second.fingerprint.compare(*expected, Qt::CaseInsensitive) != 0)
            co_return std::nullopt;
        // A copy: QCoro 0.8 moves from an lvalue of another type given to co_return.
        co_return std::optional<MdnsPeer>(it->second);
    }

    void markSeenByMdns(const QString &fingerprint) override { seen.append(fingerprint); }

    void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port) override
    {
        suspects.append(QStringLiteral("%1 %2:%3").arg(fingerprint, ip).arg(port));
    }
};

} // namespace zarvelo::discovery::fakes
