/*
 * Advertises this device over DNS-SD and browses for others, turning found services into confirmed
 * endpoints. A Found event asks for a resolve, a Resolved event starts a verification through the
 * candidate sink, and a Lost event reports a confirmed endpoint as suspect. Registrations and
 * browses each carry a number that moves on when they are dropped, so late events, timers and
 * resumed coroutines can tell that they are outdated. Failures end in warnings and network log
 * lines rather than reaching the caller of a start. Advertising and browsing keep separate state
 * and can be started and stopped independently.
 */
#include "discovery/dnssd/mdns_service.h"

#include "discovery/dnssd/mdns_record.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <utility>

namespace zarvelo::discovery {
namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Service names come from the network: keep them from breaking or forging log lines.
QString shown(const QString &name)
{
    return core::escapeForLog(name);
}

} // namespace

MdnsService::MdnsService(DnsSd &dnsSd, DnsSdCandidateSink &sink, Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_dnsSd(dnsSd)
    , m_sink(sink)
    , m_inputs(std::move(inputs))
{}

MdnsService::~MdnsService() = default;

QString MdnsService::advertisedName() const
{
    // The name is asked of the registration, not of the alias, so it follows a rename after a
    // conflict. While a retry is waiting, the old registration still answers.
    return m_broadcast ? m_broadcast->service().name : QString();
}

std::optional<MdnsEndpoint> MdnsService::endpoint(const QString &serviceName) const
{
    const auto it = m_endpoints.find(serviceName);
    if (it == m_endpoints.end())
        return std::nullopt;
    return it->second;
}

void MdnsService::log(const QString &line) const
{
    // This callback may be left unset, as may discoverable; alias, fingerprint and localIps are
    // called without such a check.
    if (m_inputs.addNetworkLog)
        m_inputs.addNetworkLog(line);
}

// Awaits one event-driven step and turns its exception into a warning. The event handler drops the
// returned task, so nobody further out would receive the exception. Both parameters are taken by
// value because the coroutine can outlive the event that started it.
QCoro::Task<void> MdnsService::guardMdnsStep(QCoro::Task<void> step, QString name)
{
    QPointer<MdnsService> self(this);
    try {
        co_await std::move(step);
    } catch (const std::exception &e) {
        // The service may have been destroyed while the step was suspended; the logger is a member
        // and must not be touched then.
        if (self)
            warnUnexpected(name, e);
    }
}

void MdnsService::warnUnexpected(const QString &step, const std::exception &e) const
{
    m_logger.warning(QStringLiteral("Unexpected mDNS %1 failure").arg(shown(step)), errorText(e));
}

// Advertising ----------------------------------------------------------------------------

QCoro::Task<void> MdnsService::startMdnsAdvertise(int port)
{
    if (m_broadcast)
        co_return;
    // Covers what fails while the record is being built; advertiseMdns handles a refused
    // registration itself.
    try {
        advertiseMdns(
            mdnsServiceRecord(m_inputs.alias(), port, m_inputs.fingerprint(), m_inputs.localIps()));
    } catch (const std::exception &e) {
        warnUnexpected(QStringLiteral("advertise startup"), e);
    }
}

void MdnsService::advertiseMdns(const DnsSdService &record)
{
    // The new number is taken before registering and captured by the handler, so events of an
    // earlier registration no longer match.
    const quint64 serial = ++m_broadcastSerial;
    QPointer<MdnsService> self(this);
    try {
        m_broadcast = m_dnsSd.registerService(record, [self, serial](const DnsSdEvent &event) {
            if (self)
                self->onMdnsBroadcastEvent(serial, event);
        });
    } catch (const std::exception &e) {
        m_logger.warning(QStringLiteral("Failed to advertise mDNS service"), errorText(e));
        log(QStringLiteral("[mDNS] Advertise failed: %1").arg(errorText(e)));
        dropBroadcast();
        return;
    }
    log(QStringLiteral("[mDNS] Advertising \"%1\" on %2 port %3")
            .arg(shown(record.name), mdnsServiceType(), QString::number(record.port)));
}

void MdnsService::dropBroadcast()
{
    // Moving the number on also disarms a pending rename timer, which compares it before acting.
    ++m_broadcastSerial;
    m_broadcast.reset();
}

void MdnsService::onMdnsBroadcastEvent(quint64 registration, const DnsSdEvent &event)
{
    // Drops events of a registration that has since been replaced or withdrawn.
    if (registration != m_broadcastSerial || !m_broadcast)
        return;
    switch (event.type) {
    case DnsSdEventType::NameConflict: {
        DnsSdService record = m_broadcast->service();
        log(QStringLiteral("[mDNS] Advertise name already exists: %1").arg(shown(record.name)));
        // The proposal may exceed 63 bytes, for example when a suffix was added to a name already
        // at the limit. Cutting can give back the very name that conflicted, and publishing that
        // again would only repeat the conflict.
        const QString alternative = cutToDnsLabel(event.alternativeName);
        if (alternative.isEmpty() || alternative == record.name)
            return;
        // Another host holds the name: carry on under the platform's proposal rather
        // than stay unpublished. The withdrawn registration stands in until then, so a
        // start meanwhile does nothing and a stop ends it all.
        record.name = alternative;
        // The timer works on copies, as the event is gone when it fires. Having this object as
        // context cancels it if the service is destroyed first.
        QTimer::singleShot(nameConflictRetryDelay(), this, [this, registration, record] {
            if (registration != m_broadcastSerial || !m_broadcast)
                return;
            // The old registration goes before the new one is made; advertiseMdns then takes a
            // fresh number.
            dropBroadcast();
            advertiseMdns(record);
        });
        return;
    }
    case DnsSdEventType::Failed:
        m_logger.warning(QStringLiteral("Failed to advertise mDNS service"), event.error);
        log(QStringLiteral("[mDNS] Advertise failed: %1").arg(event.error));
        // Comes after the last use of the event, since this destroys the registration whose
        // handler is still running.
        dropBroadcast();
        return;
    default:
        return;
    }
}

QCoro::Task<void> MdnsService::stopMdnsAdvertise()
{
    if (!m_broadcast)
        co_return;
    // Read the name first: dropBroadcast destroys the registration that supplies it.
    const QString name = m_broadcast->service().name;
    dropBroadcast();
    log(QStringLiteral("[mDNS] Stopped advertising \"%1\"").arg(shown(name)));
}

// Browsing -------------------------------------------------------------------------------

QCoro::Task<void> MdnsService::startMdnsBrowse()
{
    if (m_discovery)
        co_return;
    try {
        browseMdns();
    } catch (const std::exception &e) {
        warnUnexpected(QStringLiteral("browse startup"), e);
    }
}

void MdnsService::browseMdns()
{
    // Captured once per browse, so a changed fingerprint takes effect only when browsing starts
    // anew.
    const QString ownFingerprint = m_inputs.fingerprint();
    const quint64 generation = ++m_browseGeneration;
    QPointer<MdnsService> self(this);
    try {
        m_discovery = m_dnsSd.browse(
            mdnsServiceType(), [self, generation, ownFingerprint](const DnsSdEvent &event) {
                if (self)
                    self->onMdnsDiscoveryEvent(generation, ownFingerprint, event);
            });
    } catch (const std::exception &e) {
        m_logger.warning(QStringLiteral("Failed to start mDNS browse"), errorText(e));
        log(QStringLiteral("[mDNS] Browse failed: %1").arg(errorText(e)));
        m_discovery.reset();
        return;
    }
    log(QStringLiteral("[mDNS] Browsing %1").arg(mdnsServiceType()));
}

QCoro::Task<void> MdnsService::stopMdnsBrowse()
{
    const bool existed = m_discovery != nullptr;
    // Verifications waiting for a probe see the new generation when they resume and quit without
    // recording an endpoint in the cleared map.
    ++m_browseGeneration;
    m_endpoints.clear();
    m_pendingVerifications.clear();
    m_discovery.reset();
    if (existed)
        log(QStringLiteral("[mDNS] Stopped browsing %1").arg(mdnsServiceType()));
    co_return;
}

void MdnsService::onMdnsDiscoveryEvent(quint64 generation, const QString &ownFingerprint,
                                       const DnsSdEvent &event)
{
    const QString &name = event.service.name;
    switch (event.type) {
    case DnsSdEventType::Found:
        // An unset callback counts as discoverable. Lost events below skip this test, so endpoints
        // already confirmed are still withdrawn while the device is hidden.
        if (m_inputs.discoverable && !m_inputs.discoverable())
            return;
        guardMdnsStep(resolveMdnsService(event.service), QStringLiteral("resolve ") + name);
        return;
    case DnsSdEventType::Resolved:
        if (m_inputs.discoverable && !m_inputs.discoverable())
            return;
        guardMdnsStep(verifyMdnsService(event.service, generation, ownFingerprint),
                      QStringLiteral("verify ") + name);
        return;
    case DnsSdEventType::Lost:
        onMdnsServiceLost(event.service, generation);
        return;
    case DnsSdEventType::ResolveFailed:
        log(QStringLiteral("[mDNS] Resolve failed for %1").arg(shown(name)));
        return;
    case DnsSdEventType::Failed:
        // The platform ended the browse; clear it so that the next start browses again.
        if (generation != m_browseGeneration)
            return;
        m_logger.warning(QStringLiteral("Failed to start mDNS browse"), event.error);
        log(QStringLiteral("[mDNS] Browse failed: %1").arg(event.error));
        ++m_browseGeneration;
        m_endpoints.clear();
        m_pendingVerifications.clear();
        // Reset last: event and ownFingerprint are references that may belong to the browse being
        // destroyed.
        m_discovery.reset();
        return;
    default:
        return;
    }
}

QCoro::Task<void> MdnsService::resolveMdnsService(DnsSdService service)
{
    if (!service.hostAddresses.isEmpty() || !m_discovery)
        co_return;
    try {
        m_discovery->resolve(service);
    } catch (const std::exception &e) {
        m_logger.warning(
            QStringLiteral("Failed to resolve mDNS service %1").arg(shown(service.name)),
            errorText(e));
        log(QStringLiteral("[mDNS] Resolve failed for %1: %2")
                .arg(shown(service.name), errorText(e)));
    }
}

// Filters a resolved service and lets one verification per peer run at a time. This device's own
// service and incompatible versions are passed over; a missing or empty "v" is let through.
QCoro::Task<void> MdnsService::verifyMdnsService(DnsSdService service, quint64 generation,
                                                 QString ownFingerprint)
{
    if (generation != m_browseGeneration)
        co_return;
    const std::optional<QString> fp = txtValue(service.txt, u"fp");
    if (fp && *fp == ownFingerprint)
        co_return;
    const std::optional<QString> version = txtValue(service.txt, u"v");
    if (version && !version->isEmpty() && !core::isCompatibleProtocolVersion(*version))
        co_return;
    // An empty "fp" names no peer: two such services must not share one verification.
    const std::optional<QString> expected = fp && !fp->isEmpty() ? fp : std::nullopt;
    // Lower case makes "AB12" and "ab12" one peer, in line with the sink's comparison. Without a
    // fingerprint, the service name has to serve as key.
    const QString key = expected ? expected->toLower() : service.name;
    // A verification of this peer is already under way; it covers this event too.
    if (m_pendingVerifications.contains(key))
        co_return;
    const quint64 serial = ++m_verificationSerial;
    m_pendingVerifications.insert(key, serial);

    QPointer<MdnsService> self(this);
    // The exception is held back so that the pending entry is removed first; otherwise a failed
    // verification would block later ones for this peer until the browse ends.
    std::exception_ptr failure;
    try {
        co_await verifyMdnsEndpoints(std::move(service), expected, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A stop clears the map, and a new browse may already have entered the same key. If this run
    // holds serial 5 and the entry now says 8, the entry belongs to the newer run and must stay.
    if (m_pendingVerifications.value(key) == serial)
        m_pendingVerifications.remove(key);
    if (failure)
        std::rethrow_exception(failure);
}

// Tries the ranked addresses one after another and stops at the first that answers. A peer the
// sink already knows at one of these addresses is accepted without a probe.
QCoro::Task<void> MdnsService::verifyMdnsEndpoints(DnsSdService service, std::optional<QString> fp,
                                                   quint64 generation)
{
    if (generation != m_browseGeneration)
        co_return;
    const std::optional<MdnsPeer> known = fp ? m_sink.deviceByFingerprint(*fp) : std::nullopt;
    const std::optional<QString> knownIp = known ? std::optional<QString>(known->ip) : std::nullopt;
    const QStringList candidates = rankMdnsEndpoints(service, m_inputs.localIps(), knownIp);
    if (candidates.isEmpty())
        co_return;
    if (known && candidates.contains(known->ip)) {
        acceptMdnsEndpoint(service, *known, fp, true);
        co_return;
    }

    QPointer<MdnsService> self(this);
    for (const QString &candidate : candidates) {
        if (generation != m_browseGeneration)
            co_return;
        const std::optional<MdnsPeer> answer =
            co_await m_sink.verifyEndpoint(candidate, service.port, fp);
        // Test self first: after the wait, reading m_browseGeneration is valid only if the service
        // still exists.
        if (!self || generation != m_browseGeneration)
            co_return;
        if (answer) {
            acceptMdnsEndpoint(service, *answer, fp, false);
            co_return;
        }
        // Another discovery path may have confirmed the peer meanwhile.
        if (fp) {
            const std::optional<MdnsPeer> device = m_sink.deviceByFingerprint(*fp);
            if (device && candidates.contains(device->ip)) {
                acceptMdnsEndpoint(service, *device, fp, true);
                co_return;
            }
        }
    }
    log(QStringLiteral("[mDNS] Could not verify any endpoint for %1 in %2")
            .arg(shown(service.name), candidates.join(QLatin1Char(','))));
}

void MdnsService::acceptMdnsEndpoint(const DnsSdService &service, const MdnsPeer &device,
                                     const std::optional<QString> &fp, bool known)
{
    // The advertised fingerprint takes precedence; the device's own is used only when the service
    // named none. The port comes from the service, as MdnsPeer carries none.
    const MdnsEndpoint endpoint{device.ip, service.port, fp ? *fp : device.fingerprint};
    m_endpoints[service.name] = endpoint;
    log(QStringLiteral("[mDNS] %1 %2 at %3:%4")
            .arg(known ? QStringLiteral("Using known endpoint") : QStringLiteral("Verified"),
                 shown(service.name), endpoint.ip, QString::number(endpoint.port)));
    m_sink.markSeenByMdns(endpoint.fingerprint);
}

void MdnsService::onMdnsServiceLost(const DnsSdService &service, quint64 generation)
{
    if (generation != m_browseGeneration)
        return;
    const auto it = m_endpoints.find(service.name);
    // A service that never got a confirmed endpoint has nothing to report.
    if (it == m_endpoints.end())
        return;
    // Copied because erasing the entry invalidates the iterator, while the sink call below still
    // needs the values.
    const MdnsEndpoint endpoint = it->second;
    m_endpoints.erase(it);
    log(QStringLiteral("[mDNS] Lost %1 at %2").arg(shown(service.name), endpoint.ip));
    m_sink.suspectDeviceLost(endpoint.fingerprint, endpoint.ip, endpoint.port);
}

} // namespace zarvelo::discovery
