#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace zarvelo::discovery {

// The most addresses one range scan probes; a longer range is cut to its first ones.
inline constexpr std::uint32_t kMaxIpRangeAddresses = 65536;

// a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d. None unless there are exactly four decimal
// parts, each 0..255 (a part above 255 would spill into its neighbour).
std::optional<std::uint32_t> ipToInt(const QString &text);
QString intToIp(std::uint32_t value);

// "a.b.c.d-e" (the last part of the start replaced by e modulo 256) or
// "a.b.c.d-w.x.y.z". None when it does not parse or the end lies before the start.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseIpRange(const QString &text);

// A parsed address whose last part is neither 0 nor 255.
bool isHostAddress(const QString &ip);

struct RangeAddresses
{
    QStringList addresses; // start to end, in order
    bool cut = false;      // the range held more than kMaxIpRangeAddresses
};
RangeAddresses expandIpRange(std::uint32_t start, std::uint32_t end);

// The first address (last part 0) of every distinct /24, in order of first appearance.
QStringList uniqueSubnets(const QStringList &addresses);

// The hosts of the /24 of `localIp` (.1 to .254), without the local address, the
// excluded ones and the known ones. When none is left, the local address alone: the
// sweep then probes this device, which registers nothing.
QStringList subnetSweepAddresses(const QString &localIp, const QStringList &excluded,
                                 const std::function<bool(const QString &)> &isKnownIp);

// Parallel probes per sweep when `subnets` sweeps run side by side: they share a budget
// of 256, at least 1 and at most 85 each.
int subnetPoolSize(int subnets);

} // namespace zarvelo::discovery
