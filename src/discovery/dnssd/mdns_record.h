#pragma once

#include "core/peer_dtos.h"
#include "discovery/dnssd/dns_sd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zarvelo::discovery {

// The DNS-SD service type under which every instance advertises itself and browses.
inline QString mdnsServiceType()
{
    return QStringLiteral("_vondex-kimbrosa._tcp");
}

// A DNS label holds at most 63 bytes.
inline constexpr qsizetype kMdnsMaxInstanceNameBytes = 63;

// A TXT string holds at most 255 bytes; "ip4=" leaves 251 for the addresses.
inline constexpr qsizetype kMdnsMaxIp4TxtLength = 251;

// The IPv4 addresses among `addresses`, in order, joined by ","; stops before the first
// address that would make the text longer than 251 characters. None when none is taken.
std::optional<QString> joinIpv4ForTxt(const QStringList &addresses);

// Cuts a name to at most 63 bytes of UTF-8 without splitting a character.
QString cutToDnsLabel(const QString &name);

// The instance name for an alias: the alias as stored, "Zarvelo" when it is empty after
// trimming, cut to a DNS label.
QString mdnsInstanceName(const QString &alias);

// The record this device advertises: TXT "v", "fp" and, when any local address is
// IPv4, "ip4".
DnsSdService mdnsServiceRecord(const QString &alias, int port, const QString &fingerprint,
                               const QStringList &localIps);

} // namespace zarvelo::discovery
