/*
 * Builds and parses the one-line text datagrams by which an instance says it is present or
 * leaving. Both directions share a layout of fields split by a vertical bar, and neither keeps
 * state. Parsing turns bad input into a kind in the result instead of throwing, so the caller
 * decides what to do with it.
 */
#include "discovery/multicast/announcement.h"

#include <QStringDecoder>
#include <QStringList>

namespace zarvelo::discovery {

QByteArray buildAnnouncement(const QString &fingerprint, std::optional<int> port)
{
    const QString third = port ? QString::number(*port) : QStringLiteral("exit");
    return (QLatin1String(core::kProtocolVersion) + QLatin1Char('|') + fingerprint +
            QLatin1Char('|') + third)
        .toUtf8();
}

namespace {

// Plain decimal digits only: QString::toInt would also take a sign and surrounding blanks.
std::optional<int> parsePort(const QString &text)
{
    // Five characters at most keep the sum below 100000, so it cannot overflow; "70000" gets
    // through here and falls to the range check.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

ParsedAnnouncement parseAnnouncement(const QByteArray &payload)
{
    ParsedAnnouncement parsed;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(payload);
    if (decoder.hasError()) {
        parsed.kind = ParsedAnnouncement::Kind::NotUtf8;
        return parsed;
    }
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() <= 2 || !core::isCompatibleProtocolVersion(parts[0]))
        return parsed;
    // Filled before the third field is judged, so Exit and InvalidPort results carry them too.
    parsed.fingerprint = parts[1];
    parsed.portText = parts[2];
    if (parts[2] == QLatin1String("exit")) {
        parsed.kind = ParsedAnnouncement::Kind::Exit;
        return parsed;
    }
    if (const auto port = parsePort(parts[2])) {
        parsed.kind = ParsedAnnouncement::Kind::Join;
        parsed.port = *port;
    } else {
        parsed.kind = ParsedAnnouncement::Kind::InvalidPort;
    }
    return parsed;
}

} // namespace zarvelo::discovery
