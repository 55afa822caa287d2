/*
 * Pins down the address arithmetic behind network scans: parsing a typed range, converting between
 * text and 32-bit numbers, expanding ranges, and choosing subnets, sweep targets and pool sizes.
 * Ranges are handled as pairs of numbers with both ends included, and are turned back into text
 * for comparison. Input that does not parse gives an empty result.
 */
#include "discovery/scan/ip_ranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo::discovery;

TEST(IpRanges, rangesParseInBothFormsAndEverythingElseGivesNothing)
{
    struct Case
    {
        QString text;
        std::optional<std::pair<QString, QString>> range;
    };
    using R = std::pair<QString, QString>;
    const Case cases[] = {
        {"192.168.1.10-20", R{"192.168.1.10", "192.168.1.20"}},
        {" 192.168.1.10 - 192.168.2.5 ", R{"192.168.1.10", "192.168.2.5"}},
        {"192.168.1.10-300", R{"192.168.1.10", "192.168.1.44"}}, // short end: modulo 256
        {"192.168.1.10-10", R{"192.168.1.10", "192.168.1.10"}},
        {"192.168.1.10-192.168.1.5", std::nullopt}, // end before start
        {"192.168.1.10-5", std::nullopt},
        {"192.168.1-5", std::nullopt},               // start is not a full address
        {"192.168.1.300-192.168.2.1", std::nullopt}, // a part above 255
        {"192.168.1.10-192.168.1.256", std::nullopt},
        {"192.168.1.10", std::nullopt},
        {"192.168.1.10-20-30", std::nullopt},
        {"192.168.1.10-x", std::nullopt},
        {"192.168.1.10--1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = parseIpRange(c.text);
        // Stops the test on a mismatch, because the block below reads the expected range, which
        // would be empty if only the parser had found one.
        ASSERT_EQ(parsed.has_value(), c.range.has_value());
        if (parsed) {
            EXPECT_EQ(intToIp(parsed->first), c.range->first);
            EXPECT_EQ(intToIp(parsed->second), c.range->second);
        }
    }
}

TEST(IpRanges, addressesConvertBothWaysAndOnlyHostAddressesCount)
{
    // The first part is the highest byte: 0a, 00, 01 and ff are 10, 0, 1 and 255. Numeric order is
    // therefore address order.
    EXPECT_EQ(ipToInt("10.0.1.255"), std::optional<std::uint32_t>(0x0a0001ff));
    EXPECT_EQ(intToIp(0xc0a80101), "192.168.1.1");
    EXPECT_TRUE(isHostAddress("10.0.0.1"));
    EXPECT_TRUE(isHostAddress("10.0.0.254"));
    EXPECT_FALSE(isHostAddress("10.0.0.0"));
    EXPECT_FALSE(isHostAddress("10.0.0.255"));
    EXPECT_FALSE(isHostAddress("10.0.0"));
}

TEST(IpRanges, aRangeIsExpandedInOrderAndCutAtItsBound)
{
    // The range runs across a /24 border and includes both ends. Expansion keeps .255 and .0;
    // leaving out addresses that are not hosts is a separate step.
    const auto small = expandIpRange(*ipToInt("10.0.0.254"), *ipToInt("10.0.1.1"));
    EXPECT_THAT(small.addresses,
                ::testing::ElementsAre("10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"));
    EXPECT_FALSE(small.cut);

    // This range spans 2^24 addresses, so the list is cut and the flag tells the caller that it is
    // incomplete.
    const auto whole = expandIpRange(*ipToInt("10.0.0.0"), *ipToInt("10.255.255.255"));
    EXPECT_TRUE(whole.cut);
    EXPECT_EQ(whole.addresses.size(), qsizetype(kMaxIpRangeAddresses));
    EXPECT_EQ(whole.addresses.last(), "10.0.255.255");
}

TEST(IpRanges, subnetsAreTheFirstAddressOfEachDistinctSlash24InOrder)
{
    // The order is that of first appearance, not numeric. The second 192.168.1.x address adds
    // nothing, and the unreadable entry is skipped.
    EXPECT_THAT(uniqueSubnets({"192.168.1.20", "10.0.0.5", "192.168.1.7", "bad", "10.0.1.5"}),
                ::testing::ElementsAre("192.168.1.0", "10.0.0.0", "10.0.1.0"));
}

TEST(IpRanges, aSweepCoversTheHostsOfTheSlash24ExceptItselfTheExcludedAndTheKnown)
{
    const QStringList all = subnetSweepAddresses(
        "192.168.1.20", {"192.168.1.5"}, [](const QString &ip) { return ip == "192.168.1.6"; });
    // 254 hosts less the device itself, the excluded .5 and the known .6.
    EXPECT_EQ(all.size(), 251);
    EXPECT_EQ(all.first(), "192.168.1.1");
    EXPECT_EQ(all.last(), "192.168.1.254");
    EXPECT_FALSE(all.contains("192.168.1.20"));
    EXPECT_FALSE(all.contains("192.168.1.5"));
    EXPECT_FALSE(all.contains("192.168.1.6"));

    // Nothing left: only this device's own address is probed.
    const QStringList none =
        subnetSweepAddresses("192.168.1.20", {}, [](const QString &) { return true; });
    EXPECT_THAT(none, ::testing::ElementsAre("192.168.1.20"));
}

TEST(IpRanges, sideBySideSweepsShareTheirParallelism)
{
    // The pairs fit 256 divided by the number of sweeps, rounded down and kept between 1 and 85:
    // 256 / 3 is 85, 256 / 5 is 51, and 300 sweeps still get one request each.
    const std::pair<int, int> cases[] = {{1, 85}, {3, 85}, {4, 64}, {5, 51}, {300, 1}};
    for (const auto &[subnets, pool] : cases)
        EXPECT_EQ(subnetPoolSize(subnets), pool) << subnets << " subnets";
}
