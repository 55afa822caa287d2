/*
 * Checks the interface source that is built on Qt against real kernel interfaces and against a
 * made-up sysfs folder. The first test creates a linked veth pair in a network namespace of its
 * own and reads it before and after the second end comes up. The other only needs files, so it
 * passes its own folder to the source.
 */
#include "core/platform/network_interface_source.h"
#include "support/async.h"
#include "support/netns.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo;

namespace {

// An unknown name gives a default entry, so the caller asserts the name before trusting the other
// fields.
core::SystemNetworkInterface byName(const QList<core::SystemNetworkInterface> &list,
                                    const QString &name)
{
    for (const auto &iface : list) {
        if (iface.name == name)
            return iface;
    }
    return {};
}

} // namespace

TEST(QtNetworkInterfaceSource, reportsRealPrefixesCarrierAndDeprecatedAddresses)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(test::enterOwnNetworkNamespace(&error), error);
    // The chain stops at the first command that fails, leaving its message in error. A preferred
    // lifetime of 0 with a valid one of 600 seconds makes the second address deprecated but still
    // present.
    const bool made =
        test::ip({"link", "add", "zva", "type", "veth", "peer", "name", "zvb"}, &error) &&
        test::ip({"link", "set", "zva", "up"}, &error) &&
        test::ip({"addr", "add", "10.78.0.1/24", "dev", "zva"}, &error) &&
        test::ip(
            {"addr", "add", "10.78.1.1/16", "dev", "zva", "valid_lft", "600", "preferred_lft", "0"},
            &error) &&
        test::ip({"addr", "add", "10.79.0.1/24", "dev", "zvb"}, &error);
    ZARVELO_REQUIRE_NETNS(made, error);

    // zvb stays down, so zva has no carrier yet.
    core::QtNetworkInterfaceSource source;
    auto list = source.interfaces();
    const auto zva = byName(list, "zva");
    ASSERT_EQ(zva.name, "zva");
    EXPECT_TRUE(zva.isUp);
    EXPECT_FALSE(zva.isRunning);
    EXPECT_FALSE(zva.isLoopback);
    ASSERT_EQ(zva.addresses.size(), 2) << "IPv6 link-local appears only once the link runs";
    EXPECT_EQ(zva.addresses[0],
              (core::SystemInterfaceAddress{QHostAddress("10.78.0.1"), 24, true}));
    EXPECT_EQ(zva.addresses[1],
              (core::SystemInterfaceAddress{QHostAddress("10.78.1.1"), 16, false}));
    EXPECT_FALSE(byName(list, "zvb").isUp);

    ASSERT_TRUE(test::ip({"link", "set", "zvb", "up"}, &error)) << error.toStdString();
    // The kernel reports the carrier a moment after the link comes up.
    EXPECT_TRUE(test::runUntil([&] { return byName(source.interfaces(), "zva").isRunning; }));
    EXPECT_TRUE(byName(source.interfaces(), "lo").isLoopback);
}

TEST(QtNetworkInterfaceSource, interfacesWithWirelessEntriesInSysfsAreWireless)
{
    const QString sysfs = test::makeTempDir("net");
    QDir dir(sysfs);
    dir.mkpath("wlan0/wireless");
    dir.mkpath("wlp2s0");
    // This marker is a plain file while the other is a folder, so the kind of entry must not
    // matter.
    QFile phy(sysfs + "/wlp2s0/phy80211");
    ASSERT_TRUE(phy.open(QIODevice::WriteOnly));
    dir.mkpath("eth0/statistics");
    // Lies directly in the root, so that joining the root with "." or an empty name would find it
    // and wrongly report wireless.
    dir.mkpath("wireless");

    core::QtNetworkInterfaceSource source(sysfs);
    EXPECT_TRUE(source.isWireless("wlan0"));
    EXPECT_TRUE(source.isWireless("wlp2s0"));
    EXPECT_FALSE(source.isWireless("eth0"));
    EXPECT_FALSE(source.isWireless("missing0"));
    EXPECT_FALSE(source.isWireless(".")) << "a name must not reach the folder itself";
    EXPECT_FALSE(source.isWireless(""));
}
