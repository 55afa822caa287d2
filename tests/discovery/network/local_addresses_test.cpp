/*
 * Covers how the device's own addresses are obtained, filtered and ordered. The host is asked
 * first for its interface list, and the system's list steps in when that answer cannot be used.
 * Parsing is all or nothing, so a single bad entry discards the host's answer and triggers the
 * fallback. The remaining tests check the pure helpers that pick private, scannable and Wi-Fi
 * addresses from such lists.
 */
#include "discovery/network/local_addresses.h"
#include "support/await_task.h"
#include "support/fake_host_channel.h"
#include "support/fake_network_interfaces.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zarvelo;
using discovery::InterfaceAddress;
using test::FakeHostChannel;
using test::FakeNetworkInterfaceSource;

namespace {

// A complete, valid entry as the host would send it. Tests damage a copy of it in one place, so a
// rejection can be traced to that place.
QVariantMap addressMap(const QString &address, int prefix = 24)
{
    return QVariantMap{{"address", address},  {"interfaceName", QStringLiteral("eth0")},
                       {"interfaceIndex", 2}, {"prefixLength", prefix},
                       {"isUp", true},        {"isPreferred", true}};
}

} // namespace

TEST(LocalAddresses, onlyDottedPrivateIpv4AddressesArePrivateLanAddresses)
{
    // The 172 block runs from 172.16 to 172.31, so 172.15 and 172.32 mark its outer edges. The
    // short form 10.1 and the IPv6-mapped form are refused, although some address parsers would
    // read both as a private IPv4 address.
    const std::pair<const char *, bool> cases[] = {
        {"10.0.0.1", true},         {"10.255.255.255", true},
        {"192.168.0.10", true},     {"172.16.0.1", true},
        {"172.31.255.1", true},     {"172.15.0.1", false},
        {"172.32.0.1", false},      {"192.169.0.1", false},
        {"8.8.4.4", false},         {"127.0.0.1", false},
        {"169.254.1.1", false},     {"fd00::1", false},
        {"::ffff:10.0.0.1", false}, {"10.1", false},
        {"10.0.0.256", false},      {"", false},
        {"host.lan", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(discovery::isPrivateLanAddress(text), expected) << text;
}

TEST(LocalAddresses, ordersAddressesWithWifiFirstAndDotOneLast)
{
    struct Case
    {
        QStringList addresses;
        std::optional<QString> wifi;
        QStringList expected;
    };
    const Case cases[] = {
        {{"10.0.0.1", "192.168.1.23", "172.20.0.5"},
         "192.168.1.23",
         {"192.168.1.23", "172.20.0.5", "10.0.0.1"}},
        {{"10.0.0.4", "192.168.1.1"}, "192.168.1.1", {"10.0.0.4", "192.168.1.1"}},
        {{"10.0.0.1", "10.0.0.2", "192.168.0.1", "10.0.0.3"},
         std::nullopt,
         {"10.0.0.2", "10.0.0.3", "10.0.0.1", "192.168.0.1"}},
        {{}, "192.168.1.5", {"192.168.1.5"}},
        {{}, std::nullopt, {}},
        {{"10.0.0.1", "10.0.0.7"}, "192.168.1.1", {"10.0.0.7", "192.168.1.1", "10.0.0.1"}},
        {{"10.0.0.9", "10.0.0.9", "192.168.1.5"}, "192.168.1.5", {"192.168.1.5", "10.0.0.9"}},
        {{"10.0.0.11", "10.0.0.21"}, std::nullopt, {"10.0.0.11", "10.0.0.21"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(discovery::orderLocalIps(c.addresses, c.wifi), c.expected)
            << c.addresses.join(",").toStdString() << " wifi "
            << c.wifi.value_or("none").toStdString();
    }
}

TEST(LocalAddresses, scanCandidatesAreUpPreferredAndNoHostRoute)
{
    InterfaceAddress base{"192.168.1.5", "eth0", 2, 24, true, true};
    EXPECT_TRUE(discovery::isScanCandidate(base));
    // Applies one change to a fresh copy, so every check differs from the accepted base in a
    // single field.
    auto with = [&](auto change) {
        InterfaceAddress copy = base;
        change(copy);
        return discovery::isScanCandidate(copy);
    };
    EXPECT_FALSE(with([](auto &a) { a.prefixLength = 32; }));
    // An unknown prefix length does not rule an address out; a known 32 does, as it covers no
    // other host.
    EXPECT_TRUE(with([](auto &a) { a.prefixLength.reset(); }));
    EXPECT_FALSE(with([](auto &a) { a.isUp = false; }));
    EXPECT_FALSE(with([](auto &a) { a.isPreferred = false; }));
}

TEST(LocalAddresses, hostAnswerIsReadWholeAndPrintsInItsTextForm)
{
    // A prefix of -1 is the host's way of saying unknown. It becomes an empty optional and prints
    // as null.
    QVariantMap unknownPrefix = addressMap("10.0.0.5", -1);
    unknownPrefix["isPreferred"] = false;
    const auto parsed = discovery::parseInterfaceAddressMaps(
        QVariantList{addressMap("192.168.1.5"), unknownPrefix});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2);
    EXPECT_EQ(parsed->at(0), (InterfaceAddress{"192.168.1.5", "eth0", 2, 24, true, true}));
    EXPECT_EQ(parsed->at(0).toString(), "192.168.1.5/24 (eth0 #2, up: true, preferred: true)");
    EXPECT_EQ(parsed->at(1).prefixLength, std::nullopt);
    EXPECT_EQ(parsed->at(1).toString(), "10.0.0.5/null (eth0 #2, up: true, preferred: false)");
    // An empty list is a valid answer with no addresses, distinct from the nullopt given for a
    // malformed one.
    EXPECT_EQ(discovery::parseInterfaceAddressMaps(QVariantList{}), QList<InterfaceAddress>{});
}

TEST(LocalAddresses, anyMalformedMapDropsTheWholeHostAnswer)
{
    struct Case
    {
        const char *what;
        QVariant answer;
    };
    // Passing {} gives an invalid QVariant, which removes the key; another value replaces it. The
    // damaged entry follows a good one, so nullopt shows that the good one is discarded as well.
    auto broken = [](const char *key, const QVariant &value) {
        QVariantMap map = addressMap("192.168.1.9");
        if (value.isValid())
            map[key] = value;
        else
            map.remove(key);
        return QVariant(QVariantList{addressMap("192.168.1.5"), map});
    };
    // Types must match exactly. QVariant could convert the text 2, the double 24.0 or the integer
    // 1 to the wanted type, but such values are refused, as is a prefix of 2 to the power of 40,
    // which does not fit an int.
    const Case cases[] = {
        {"no value", QVariant()},
        {"not a list", QVariant(addressMap("192.168.1.5"))},
        {"an item that is no map", QVariant(QVariantList{addressMap("192.168.1.5"), 7})},
        {"missing address", broken("address", {})},
        {"missing isPreferred", broken("isPreferred", {})},
        {"index as text", broken("interfaceIndex", QStringLiteral("2"))},
        {"prefix as double", broken("prefixLength", 24.0)},
        {"prefix beyond int", broken("prefixLength", qlonglong(1) << 40)},
        {"up as integer", broken("isUp", 1)},
        {"name as number", broken("interfaceName", 3)},
        {"address as bytes", broken("address", QByteArray("192.168.1.9"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discovery::parseInterfaceAddressMaps(c.answer), std::nullopt) << c.what;
}

TEST(LocalAddresses, loadingFallsBackToTheSystemListWhenTheHostAnswerIsUnusable)
{
    FakeNetworkInterfaceSource system;
    system.list = {FakeNetworkInterfaceSource::up(
        "wlan0", 3, {FakeNetworkInterfaceSource::address("192.168.1.23", 24, false)})};
    // Differs from the host's entry in address, name and index, so a result shows plainly which
    // source it came from.
    const InterfaceAddress fromSystem{"192.168.1.23", "wlan0", 3, std::nullopt, true, true};

    // A usable host answer is taken alone: wlan0 from the system list is not merged into it.
    FakeHostChannel good;
    good.answers[core::hostMethods::getNetworkInterfaceAddresses] =
        QVariantList{addressMap("10.0.0.5")};
    EXPECT_EQ(test::awaitTask(discovery::loadNetworkInterfaces(good, system)),
              (QList<InterfaceAddress>{{"10.0.0.5", "eth0", 2, 24, true, true}}));

    // Three kinds of unusable answer follow: an entry without isUp, a call that fails, and an
    // empty value. They end in the same fallback, and the failure does not reach the caller.
    FakeHostChannel malformed;
    QVariantMap bad = addressMap("10.0.0.5");
    bad.remove("isUp");
    malformed.answers[core::hostMethods::getNetworkInterfaceAddresses] = QVariantList{bad};
    EXPECT_EQ(test::awaitTask(discovery::loadNetworkInterfaces(malformed, system)),
              QList<InterfaceAddress>{fromSystem});

    FakeHostChannel failing;
    failing.failures[core::hostMethods::getNetworkInterfaceAddresses] = "channel closed";
    EXPECT_EQ(test::awaitTask(discovery::loadNetworkInterfaces(failing, system)),
              QList<InterfaceAddress>{fromSystem});

    FakeHostChannel none;
    none.answers[core::hostMethods::getNetworkInterfaceAddresses] = QVariant();
    EXPECT_EQ(test::awaitTask(discovery::loadNetworkInterfaces(none, system)),
              QList<InterfaceAddress>{fromSystem});
}

TEST(LocalAddresses, wifiAddressComesFromTheFirstRunningWirelessInterface)
{
    using F = FakeNetworkInterfaceSource;
    auto cable = F::up("eth0", 2, {F::address("192.168.1.10")});
    auto downRadio = F::up("wlan0", 3, {F::address("192.168.5.5")}, true);
    // This radio comes before the working one and has an IPv4 address, so it would be chosen if
    // the running state were not checked.
    downRadio.isRunning = false;
    // The IPv6 address comes first on purpose: it has to be passed over in favour of the IPv4 one
    // behind it.
    auto radio = F::up("wlan1", 4, {F::address("fe80::1", 64), F::address("192.168.8.4")}, true);

    EXPECT_EQ(discovery::wifiIpv4Address({cable, downRadio, radio}), QString("192.168.8.4"));
    // Without a running radio there is no result, even though the cable has a private IPv4
    // address.
    EXPECT_EQ(discovery::wifiIpv4Address({cable, downRadio}), std::nullopt);
}
