/*
 * Judges a peer's certificate by comparing its fingerprint with those pinned for the peer's
 * address. Two tables share the key made by peerKey: the fingerprint an address last showed, and
 * the fingerprints expected from it, each with its own expiry. Callers fill the second before
 * connecting; a handshake then writes the first and consults the second. Both tables hold
 * lower-case text, so a comparison only has to fold the other side.
 */
#include "protocol/peer/certificate_pin_store.h"

#include "protocol/http/tls_identity.h"

namespace zarvelo::protocol {

namespace {
constexpr auto kPinLifetime = std::chrono::seconds(120);
constexpr int kObservedBound = 256;
} // namespace

CertificatePinStore::CertificatePinStore(const core::Clock &clock)
    : m_clock(clock)
{}

QString CertificatePinStore::peerKey(const QString &host, int port)
{
    return host.toLower() + QLatin1Char(':') + QString::number(port);
}

// Pins add up: a second fingerprint joins the first for that address, and pinning the same one
// again restarts its lifetime.
void CertificatePinStore::pinPeerFingerprint(const QString &fingerprint, const QString &host,
                                             int port)
{
    // A look-up drops old pins only for the address it asks about, so addresses nobody asks about
    // again are cleared here.
    purgeExpiredPins();
    m_expected[peerKey(host, port)].insert(fingerprint.toLower(), m_clock.now() + kPinLifetime);
}

void CertificatePinStore::purgeExpiredPins()
{
    const auto now = m_clock.now();
    for (auto it = m_expected.begin(); it != m_expected.end();) {
        // A pin made at second 10 expires at 130: it still counts at exactly 130 and goes just
        // after.
        it->removeIf([&](const auto &pin) { return pin.value() < now; });
        // erase already returns the following entry, so the loop steps on by itself only when the
        // address stays.
        it = it->isEmpty() ? m_expected.erase(it) : std::next(it);
    }
}

std::optional<QString> CertificatePinStore::observedFingerprint(const QString &host, int port) const
{
    const auto found = m_observed.constFind(peerKey(host, port));
    return found == m_observed.cend() ? std::nullopt : std::optional<QString>(*found);
}

bool CertificatePinStore::checkPeerCertificate(const QSslCertificate &certificate,
                                               const QString &host, int port)
{
    return checkPeerFingerprint(sha1Fingerprint(certificate), host, port);
}

bool CertificatePinStore::checkPeerFingerprint(const QString &fingerprint, const QString &host,
                                               int port)
{
    const QString key = peerKey(host, port);
    // With 256 addresses stored, the next handshake empties the table first and leaves just its
    // own entry, even if its address was already among them.
    if (m_observed.size() >= kObservedBound)
        m_observed.clear();
    // Recorded before the decision, so a refused certificate can still be looked up afterwards.
    m_observed.insert(key, fingerprint.toLower());
    return acceptsFingerprint(fingerprint, host, port);
}

bool CertificatePinStore::acceptsFingerprint(const QString &fingerprint, const QString &host,
                                             int port)
{
    const QSet<QString> pins = expectedFingerprints(host, port);
    return pins.isEmpty() || pins.contains(fingerprint.toLower());
}

QSet<QString> CertificatePinStore::expectedFingerprints(const QString &host, int port)
{
    const QString key = peerKey(host, port);
    auto found = m_expected.find(key);
    if (found == m_expected.end())
        return {};
    const auto now = m_clock.now();
    found->removeIf([&](const auto &pin) { return pin.value() < now; });
    if (found->isEmpty()) {
        // Erasing invalidates the iterator, so the method returns without touching it again.
        m_expected.erase(found);
        return {};
    }
    QSet<QString> pins;
    for (auto it = found->cbegin(); it != found->cend(); ++it)
        pins.insert(it.key());
    return pins;
}

bool CertificatePinStore::checkDtoFingerprint(
    const QString &host, int port, const QString &dtoFingerprint,
    const std::function<void(const QString &)> &peerLog) const
{
    const auto observed = observedFingerprint(host, port);
    if (!observed || *observed == dtoFingerprint.toLower())
        return true;
    if (peerLog)
        peerLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from %1: expected DTO %2, "
                               "observed TLS %3")
                    .arg(host, dtoFingerprint, *observed));
    return false;
}

} // namespace zarvelo::protocol
