// The IP range a user types for scans: any text either fails to parse or gives a range
// whose ends read back as the addresses that were typed, and whose expansion is bounded.
#include "fuzz_support.h"

#include "discovery/scan/ip_ranges.h"

using namespace zarvelo;
using namespace zarvelo::discovery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)isHostAddress(text);
    if (const auto ip = ipToInt(text)) {
        if (ipToInt(intToIp(*ip)) != ip)
            zarvelo::fuzz::broken("an address did not read back as written");
    }
    const auto range = parseIpRange(text);
    if (!range)
        return 0;
    if (range->second < range->first)
        zarvelo::fuzz::broken("a range that ends before it starts");
    const RangeAddresses expanded = expandIpRange(range->first, range->second);
    const std::uint64_t count = std::uint64_t(range->second) - range->first + 1;
    if (std::uint64_t(expanded.addresses.size()) != std::min<std::uint64_t>(count, kMaxIpRangeAddresses) ||
        expanded.cut != (count > kMaxIpRangeAddresses))
        zarvelo::fuzz::broken("a range expanded to another number of addresses");
    if (expanded.addresses.first() != intToIp(range->first))
        zarvelo::fuzz::broken("a range did not start at its first address");
    const QStringList subnets = uniqueSubnets(expanded.addresses);
    if (subnets.isEmpty() || subnets.size() > 257)
        zarvelo::fuzz::broken("a range spanned an impossible number of subnets");
    return 0;
}
