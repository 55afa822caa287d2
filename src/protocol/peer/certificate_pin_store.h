#pragma once

#include "core/clock.h"

#include <QHash>
#include <QSet>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>

namespace zarvelo::protocol {

// Per peer address (host:port): the fingerprint its last handshake showed, and the
// fingerprints expected from it for 120 s after a pin. The client consults it before any
// request byte is written.
class CertificatePinStore
{
public:
    explicit CertificatePinStore(const core::Clock &clock);

    static QString peerKey(const QString &host, int port);

    void pinPeerFingerprint(const QString &fingerprint, const QString &host, int port);
    void purgeExpiredPins();

    std::optional<QString> observedFingerprint(const QString &host, int port) const;

    // The handshake check: records what the address showed, then accepts when the address
    // has no live pins or one of them matches.
    bool checkPeerCertificate(const QSslCertificate &certificate, const QString &host, int port);
    bool checkPeerFingerprint(const QString &fingerprint, const QString &host, int port);

    // The same decision without recording anything: for a pooled connection about to be
    // reused, and for a reply against the pins it was sent under.
    bool acceptsFingerprint(const QString &fingerprint, const QString &host, int port);

    // The live pins of an address (lower-case).
    QSet<QString> expectedFingerprints(const QString &host, int port);

    // True when no fingerprint was observed for the address or it equals the DTO's; else
    // reports the mismatch line through `peerLog` and answers false.
    bool checkDtoFingerprint(const QString &host, int port, const QString &dtoFingerprint,
                             const std::function<void(const QString &)> &peerLog) const;

    int observedCount() const { return int(m_observed.size()); }

private:
    const core::Clock &m_clock;
    QHash<QString, QString> m_observed;
    QHash<QString, QHash<QString, core::Clock::TimePoint>> m_expected;
};

} // namespace zarvelo::protocol
