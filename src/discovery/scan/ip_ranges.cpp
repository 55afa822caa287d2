/*
 * Does the IPv4 arithmetic for scans: addresses become 32-bit numbers, ranges and /24 subnets are
 * worked out on those, and the results are turned back into text. Text that does not parse yields
 * none, false or an empty list, or is skipped within a list.
 */
#include "discovery/scan/ip_ranges.h"

#include "discovery/network/ipv4_address.h"

#include <QSet>

#include <algorithm>

namespace zarvelo::discovery {

std::optional<std::uint32_t> ipToInt(const QString &text)
{
    return parseIpv4(text);
}

QString intToIp(std::uint32_t value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xff)
        .arg((value >> 16) & 0xff)
        .arg((value >> 8) & 0xff)
        .arg(value & 0xff);
}

namespace {

std::optional<std::uint32_t> parseDecimal(const QString &text)
{
    // Nine digits give at most 999999999, which fits 32 bits, so the loop cannot overflow.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + std::uint32_t(c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> parseIpRange(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2 || parts[0].split(QLatin1Char('.')).size() != 4)
        return std::nullopt;
    const auto start = ipToInt(parts[0].trimmed());
    if (!start)
        return std::nullopt;
    const QString endText = parts[1].trimmed();
    std::optional<std::uint32_t> end;
    if (!endText.contains(QLatin1Char('.'))) {
        const auto last = parseDecimal(endText);
        if (!last)
            return std::nullopt;
        // With a start ending in .10, "-20" ends at .20. "-300" ends at .44, since 300 % 256 is
        // 44, and "-256" gives .0, which lies before the start and is refused below.
        end = (*start & 0xffffff00u) | (*last % 256);
    } else {
        end = ipToInt(endText);
    }
    if (!end || *end < *start)
        return std::nullopt;
    return std::make_pair(*start, *end);
}

bool isHostAddress(const QString &ip)
{
    const auto value = ipToInt(ip);
    if (!value)
        return false;
    const std::uint32_t last = *value & 0xff;
    return last != 0 && last != 255;
}

RangeAddresses expandIpRange(std::uint32_t start, std::uint32_t end)
{
    RangeAddresses result;
    if (end < start)
        return result;
    // Counted in 64 bits: the range from 0 to 0xffffffff holds 2^32 addresses, which would wrap to
    // 0 in 32.
    const std::uint64_t count = std::uint64_t(end) - start + 1;
    result.cut = count > kMaxIpRangeAddresses;
    const std::uint32_t taken = std::uint32_t(std::min<std::uint64_t>(count, kMaxIpRangeAddresses));
    result.addresses.reserve(taken);
    for (std::uint32_t i = 0; i < taken; ++i)
        result.addresses.append(intToIp(start + i));
    return result;
}

QStringList uniqueSubnets(const QStringList &addresses)
{
    QStringList subnets;
    QSet<std::uint32_t> seen;
    for (const QString &address : addresses) {
        const auto value = ipToInt(address);
        if (!value)
            continue;
        // Clearing the low 8 bits gives hosts .7 and .200 of one /24 the same base, so the second
        // is dropped.
        const std::uint32_t base = *value & 0xffffff00u;
        if (seen.contains(base))
            continue;
        seen.insert(base);
        subnets.append(intToIp(base));
    }
    return subnets;
}

QStringList subnetSweepAddresses(const QString &localIp, const QStringList &excluded,
                                 const std::function<bool(const QString &)> &isKnownIp)
{
    const auto local = ipToInt(localIp);
    if (!local)
        return {};
    const std::uint32_t base = *local & 0xffffff00u;
    const QSet<QString> skip(excluded.begin(), excluded.end());
    QStringList addresses;
    for (std::uint32_t host = 1; host <= 254; ++host) {
        const QString ip = intToIp(base + host);
        // Compared as text, so excluded addresses must be written the way intToIp writes them. An
        // empty isKnownIp means that none is known.
        if (ip == localIp || skip.contains(ip) || (isKnownIp && isKnownIp(ip)))
            continue;
        addresses.append(ip);
    }
    if (addresses.isEmpty())
        addresses.append(localIp);
    return addresses;
}

int subnetPoolSize(int subnets)
{
    // One subnet gets 85 (256 capped), four get 64 each, and 300 get 1 each, as 256 / 300 is 0.
    // The inner max keeps a count of 0 from dividing by zero.
    return std::min(85, std::max(1, 256 / std::max(1, subnets)));
}

} // namespace zarvelo::discovery
