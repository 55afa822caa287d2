#pragma once

#include "core/logger.h"
#include "discovery/dnssd/dns_sd.h"
#include "discovery/dnssd/dns_sd_candidate_sink.h"
#include "discovery/dnssd/mdns_endpoints.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarvelo::discovery {

// This device's DNS-SD presence: it advertises this instance, browses for the others and
// hands every resolved service to the registry for a hello probe. A service is only a
// hint; a peer counts as seen by DNS-SD once one of its addresses answered.
//
// The platform's register and browse calls return at once and report the rest as
// events, so a start never waits and there is no "starting" state to join.
class MdnsService : public QObject
{
    Q_OBJECT
public:
    // What the service reads from the rest of the program, each at the moment it needs it.
    struct Inputs
    {
        std::function<QString()> alias;        // the alias of the settings, as stored
        std::function<QString()> fingerprint;  // this device's certificate fingerprint
        std::function<QStringList()> localIps; // the local addresses of the network state
        std::function<bool()> discoverable;    // the registry's discoverable flag
        std::function<void(const QString &)> addNetworkLog; // one line of the peer log
    };

    MdnsService(DnsSd &dnsSd, DnsSdCandidateSink &sink, Inputs inputs, QObject *parent = nullptr);
    ~MdnsService() override;

    // None of these fails: troubles are logged and leave the service ready to start again.
    QCoro::Task<void> startMdnsAdvertise(int port);
    QCoro::Task<void> stopMdnsAdvertise();
    QCoro::Task<void> startMdnsBrowse();
    QCoro::Task<void> stopMdnsBrowse();

    bool isAdvertising() const { return m_broadcast != nullptr; }
    bool isBrowsing() const { return m_discovery != nullptr; }
    // The name currently advertised (it changes after a name conflict).
    QString advertisedName() const;
    // The verified endpoint of a service, by service name.
    std::optional<MdnsEndpoint> endpoint(const QString &serviceName) const;

private:
    void advertiseMdns(const DnsSdService &record);
    void onMdnsBroadcastEvent(quint64 registration, const DnsSdEvent &event);
    void dropBroadcast();
    void browseMdns();
    void onMdnsDiscoveryEvent(quint64 generation, const QString &ownFingerprint,
                              const DnsSdEvent &event);
    QCoro::Task<void> guardMdnsStep(QCoro::Task<void> step, QString name);
    QCoro::Task<void> resolveMdnsService(DnsSdService service);
    QCoro::Task<void> verifyMdnsService(DnsSdService service, quint64 generation,
                                        QString ownFingerprint);
    QCoro::Task<void> verifyMdnsEndpoints(DnsSdService service, std::optional<QString> fp,
                                          quint64 generation);
    void acceptMdnsEndpoint(const DnsSdService &service, const MdnsPeer &device,
                            const std::optional<QString> &fp, bool known);
    void onMdnsServiceLost(const DnsSdService &service, quint64 generation);
    void warnUnexpected(const QString &step, const std::exception &e) const;
    void log(const QString &line) const;

    DnsSd &m_dnsSd;
    DnsSdCandidateSink &m_sink;
    Inputs m_inputs;
    core::Logger m_logger{QStringLiteral("Mdns")};

    std::unique_ptr<DnsSdRegistration> m_broadcast;
    quint64 m_broadcastSerial = 0;
    std::unique_ptr<DnsSdBrowse> m_discovery;
    quint64 m_browseGeneration = 0;
    std::map<QString, MdnsEndpoint> m_endpoints;
    // Keys of the verifications under way, each with the serial of its run.
    QHash<QString, quint64> m_pendingVerifications;
    quint64 m_verificationSerial = 0;
};

} // namespace zarvelo::discovery
