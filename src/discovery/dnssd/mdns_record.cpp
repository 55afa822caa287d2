/*
 * Builds the service record this device advertises and keeps its parts within DNS size limits. The
 * record builder takes its name from the alias, cut to a label, and its "ip4" text from the local
 * addresses.
 */
#include "discovery/dnssd/mdns_record.h"

#include "discovery/network/ipv4_address.h"

namespace zarvelo::discovery {

std::optional<QString> joinIpv4ForTxt(const QStringList &addresses)
{
    QString joined;
    bool any = false;
    for (const QString &address : addresses) {
        if (!isIpv4Address(address))
            continue;
        // Counts the comma before adding it. Addresses of 15 characters take 16n - 1 in all, so 15
        // of them (239) fit and a 16th (255) ends the loop.
        const qsizetype length = joined.size() + (any ? 1 : 0) + address.size();
        if (length > kMdnsMaxIp4TxtLength)
            break;
        if (any)
            joined += QLatin1Char(',');
        joined += address;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return joined;
}

QString cutToDnsLabel(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (utf8.size() <= kMdnsMaxInstanceNameBytes)
        return name;
    // Index 63 is the first byte left out. For 62 ASCII letters and a two-byte character, it holds
    // the continuation byte, so end steps back to 62 and the whole character goes.
    qsizetype end = kMdnsMaxInstanceNameBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the character that
    // does not fit whole.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.constData(), end);
}

QString mdnsInstanceName(const QString &alias)
{
    // Trimming serves only this test; an alias with outer spaces keeps them.
    if (alias.trimmed().isEmpty())
        return QStringLiteral("Zarvelo");
    return cutToDnsLabel(alias);
}

DnsSdService mdnsServiceRecord(const QString &alias, int port, const QString &fingerprint,
                               const QStringList &localIps)
{
    DnsSdService service;
    service.name = mdnsInstanceName(alias);
    service.type = mdnsServiceType();
    service.port = port;
    service.txt.append({QStringLiteral("v"), QString::fromLatin1(core::kProtocolVersion)});
    service.txt.append({QStringLiteral("fp"), fingerprint});
    if (const auto ip4 = joinIpv4ForTxt(localIps))
        service.txt.append({QStringLiteral("ip4"), *ip4});
    return service;
}

} // namespace zarvelo::discovery
