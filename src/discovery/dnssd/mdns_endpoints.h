#pragma once

#include "discovery/dnssd/dns_sd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zarvelo::discovery {

// A peer endpoint confirmed for a DNS-SD service.
struct MdnsEndpoint
{
    QString ip;
    int port = 0;
    QString fingerprint;

    bool operator==(const MdnsEndpoint &) const = default;
};

// How promising an address of a found service is: the address the peer is known at,
// then addresses on the /24 and then the /16 of a local address (earlier local
// addresses first), then private and link-local ones.
int endpointScore(const QString &ip, const QStringList &locals,
                  const std::optional<QString> &knownIp);

// The IPv4 candidates of a resolved service, best first: the addresses of TXT "ip4",
// then the resolved host addresses, without repeats; equal scores keep this order.
QStringList rankMdnsEndpoints(const DnsSdService &service, const QStringList &locals,
                              const std::optional<QString> &knownIp);

} // namespace zarvelo::discovery
