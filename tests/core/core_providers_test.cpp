/*
 * Checks the providers that hold start-up values, the device record derived from them, and the
 * small helpers for platform, file size, file name, delay and id. Each provider test builds its
 * own StateContainer, so nothing supplied in one is seen by another. Values go in with supply and
 * come out with read; the tests of the derived device supply the identity and the raw device info
 * first, because reading either of them unsupplied throws. The remaining tests call free functions
 * and share no state.
 */
#include "core/core_providers.h"
#include "core/identifiers.h"
#include "core/platform_checks.h"
#include "core/small_utils.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

// The third text of the context comes back as the device's fingerprint, and the text beside the
// device type as its model.
void supplyIdentityAndDevice(StateContainer &container)
{
    container.supply(securityContextProvider,
                     StoredSecurityContext{QStringLiteral("key"), QStringLiteral("cert"),
                                           QStringLiteral("abcdef")});
    container.supply(deviceRawInfoProvider,
                     DeviceRawInfo{DeviceType::windows, QStringLiteral("Linux")});
}

// Only exceptions derived from std::exception are turned into text; anything else leaves the
// helper and fails the test. A read that succeeds gives "no failure", so a comparison with an
// expected message fails with a readable difference.
std::string failureOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "no failure";
}

} // namespace

TEST(CoreProviders, valuesSuppliedAtStartFailWithFixedMessagesWhenMissing)
{
    StateContainer container;
    // Launch arguments have a default, the empty list, so this read works before anything is
    // supplied, unlike the three below.
    EXPECT_TRUE(container.read(launchArgumentsProvider).isEmpty());
    EXPECT_EQ(failureOf([&] { container.read(dynamicColorsProvider); }), "not initialized");
    EXPECT_EQ(failureOf([&] { container.read(deviceRawInfoProvider); }),
              "deviceRawInfoProvider not initialized");
    EXPECT_EQ(failureOf([&] { container.read(securityContextProvider); }),
              "securityContextProvider not initialized");
    EXPECT_FALSE(container.read(appVersionProvider).isEmpty());

    // Supplying after an earlier read still takes effect, whether that read gave the default or
    // threw.
    container.supply(launchArgumentsProvider, QStringList{QStringLiteral("-v")});
    // An empty optional is a supplied value: the read now gives nullopt where it threw before.
    // Having no colours and not having been told about colours stay distinct.
    container.supply(dynamicColorsProvider, std::optional<SystemColors>{});
    EXPECT_EQ(container.read(launchArgumentsProvider), QStringList{QStringLiteral("-v")});
    EXPECT_EQ(container.read(dynamicColorsProvider), std::nullopt);
}

TEST(ThisDevice, withoutAddressOrServerShowsPlaceholders)
{
    StateContainer container;
    supplyIdentityAndDevice(container);
    const Device device = container.read(thisDeviceProvider).state();
    EXPECT_EQ(device.ip, QStringLiteral("-"));
    EXPECT_EQ(device.port, -1);
    EXPECT_EQ(device.alias, QStringLiteral("-"));
    EXPECT_EQ(device.fingerprint, QStringLiteral("abcdef"));
    EXPECT_EQ(device.deviceModel, QStringLiteral("Linux"));
    // The raw info supplied above says windows, so this holds only if the type is not taken from
    // that field.
    EXPECT_EQ(device.deviceType, DeviceType::linux);
}

TEST(ThisDevice, followsTheNetworkAndServerStates)
{
    StateContainer container;
    supplyIdentityAndDevice(container);
    auto &thisDevice = container.read(thisDeviceProvider);
    std::vector<Device> seen;
    auto subscription = thisDevice.listen([&](const Device &d) { seen.push_back(d); });

    container.read(networkStateProvider)
        .setState(NetworkState{{QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.3")}, true});
    ServerState server;
    server.alias = QStringLiteral("Desk");
    server.port = 53317;
    container.read(serverStateProvider).setState(server);

    // Two changes give two entries: subscribing does not report the current state, and setting
    // alias and port in one ServerState counts as one change.
    ASSERT_EQ(seen.size(), 2u);
    // With several local addresses the first in the list is shown.
    EXPECT_EQ(seen[0].ip, QStringLiteral("192.168.1.4"));
    EXPECT_EQ(seen[1].port, 53317);
    EXPECT_EQ(seen[1].alias, QStringLiteral("Desk"));

    container.read(serverStateProvider).setState(std::nullopt);
    EXPECT_EQ(thisDevice.state().port, -1);
}

// These expectations hold for a Linux build only.
TEST(PlatformChecks, thisBuildIsADesktop)
{
    EXPECT_TRUE(isDesktop());
    EXPECT_TRUE(isDesktopPlatform());
    EXPECT_FALSE(isMobile());
    EXPECT_TRUE(isPlatformIn({Platform::linux}));
    EXPECT_FALSE(isPlatformIn({Platform::android, Platform::windows}));
}

// The unit is chosen from the byte count before rounding, so 1048575 stays in KB and reads "1024
// KB" instead of moving up to "1.0 MB". GB is the largest unit, which is why the greatest qint64
// gives 2^63 / 2^30 = 8589934592.0.
TEST(FormatFileSize, usesUnitsOf1024AndRoundsHalvesUp)
{
    // KB has no decimals: 2560 / 1024 = 2.5 gives 3, where rounding halves to even would give 2.
    // MB and GB have one: 0.05 MB is 52428.8 bytes, so 52428 extra bytes still round down to 1.0
    // and 52429 round up to 1.1.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {2560, "3 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1048576 + 52428, "1.0 MB"},
        {1048576 + 52429, "1.1 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5LL * 1073741824 + 536870912, "5.5 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.0 GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(FileNameOf, takesTheLastSegmentOfEitherKindOfPath)
{
    // Both separators count on every platform, even mixed in one path. A path that ends in a
    // separator has an empty last segment, not the folder's name.
    const std::pair<const char *, const char *> cases[] = {
        {R"(C:\Users\me\Pictures\cat.png)", "cat.png"},
        {"/home/me/notes.txt", "notes.txt"},
        {"mixed\\dir/file", "file"},
        {"plain", "plain"},
        {"/home/me/", ""},
        {"", ""},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(fileNameOf(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
}

TEST(DelayMilliseconds, completesAfterTheDelayOnTheEventLoop)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::waitFor(delayMilliseconds(30));
    // One millisecond of slack, since both the timer and elapsed() work in whole milliseconds.
    EXPECT_GE(elapsed.elapsed(), 29);
    // An optional holding 0 is not null: presence is tested, not the truth of the value.
    EXPECT_TRUE(isNotNull(std::optional<int>(0)));
    EXPECT_FALSE(isNotNull(std::optional<int>()));
}

TEST(Identifiers, areFreshVersionFourUuidsOf32LowerCaseHexDigits)
{
    const QString a = newRandomId();
    const QString b = newRandomId();
    EXPECT_NE(a, b);
    for (const QString &id : {a, b}) {
        // The groups add up to 12 + 1 + 3 + 1 + 15 = 32 digits. Digit 13 is the version, 4, and
        // digit 17 carries the variant bits, which leave only 8, 9, a or b.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"))
                        .match(id)
                        .hasMatch())
            << id.toStdString();
    }
}
