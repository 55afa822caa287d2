/*
 * Turns the addresses a DNS-SD service offers into an ordered list of IPv4 addresses to try.
 * Candidates are gathered without repeats, each gets a score from its closeness to this device's
 * own addresses, and a stable sort puts the highest first. Nothing is dropped for a low score, so
 * an address that scores 0 is still tried, only last.
 */
#include "discovery/dnssd/mdns_endpoints.h"

#include "discovery/network/ipv4_address.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zarvelo::discovery {
namespace {

bool inBlock(std::uint32_t address, std::uint32_t base, int prefix)
{
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for prefix 0.
    // Prefix 24 gives the mask 0xFFFFFF00.
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - prefix);
    return (address & mask) == (base & mask);
}

} // namespace

int endpointScore(const QString &ip, const QStringList &locals,
                  const std::optional<QString> &knownIp)
{
    if (knownIp && ip == *knownIp)
        return 1000;
    const auto address = parseIpv4(ip);
    if (!address)
        return 0;
    for (qsizetype j = 0; j < locals.size(); ++j) {
        const auto local = parseIpv4(locals[j]);
        if (local && inBlock(*address, *local, 24))
            return 900 - int(j);
    }
    for (qsizetype j = 0; j < locals.size(); ++j) {
        const auto local = parseIpv4(locals[j]);
        if (local && inBlock(*address, *local, 16))
            return 700 - int(j);
    }
    // The private blocks 10/8, 172.16/12 and 192.168/16; 169.254/16 below is link-local.
    if (inBlock(*address, 0x0A000000, 8) || inBlock(*address, 0xAC100000, 12) ||
        inBlock(*address, 0xC0A80000, 16))
        return 300;
    if (inBlock(*address, 0xA9FE0000, 16))
        return 100;
    return 0;
}

QStringList rankMdnsEndpoints(const DnsSdService &service, const QStringList &locals,
                              const std::optional<QString> &knownIp)
{
    QStringList candidates;
    const auto add = [&candidates](const QString &address) {
        if (isIpv4Address(address) && !candidates.contains(address))
            candidates.append(address);
    };
    if (const auto ip4 = txtValue(service.txt, u"ip4")) {
        for (const QString &part : ip4->split(QLatin1Char(',')))
            add(part.trimmed());
    }
    for (const QString &address : service.hostAddresses)
        add(address);

    std::vector<std::pair<int, QString>> scored;
    scored.reserve(candidates.size());
    for (const QString &candidate : std::as_const(candidates))
        scored.emplace_back(endpointScore(candidate, locals, knownIp), candidate);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList ranked;
    for (auto &[score, candidate] : scored)
        ranked.append(std::move(candidate));
    return ranked;
}

} // namespace zarvelo::discovery
