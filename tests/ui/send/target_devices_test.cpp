/*
 * Tests which nearby devices are offered as targets, in what order and under what name, and how
 * the type filter and running sends are looked up. The small builders derive everything from a
 * short name, so a device and a favourite of the same name share a fingerprint and belong
 * together. The expected lists can then be written as plain aliases.
 */
#include "ui/send/target_devices.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using core::DeviceType;

namespace {

core::Device device(const QString &name, DeviceType type = DeviceType::linux)
{
    core::Device d;
    // The first character picks the last number of the address, so "a", code 97, gives 10.0.0.97.
    // The name must not be empty, because front needs a character.
    d.ip = "10.0.0." + QString::number(name.front().unicode() % 200);
    d.fingerprint = "fp-" + name;
    d.alias = name;
    d.deviceType = type;
    return d;
}

// The alias gets a prefix so that a test can tell the favourite's name from the device's own. An
// unpaired favourite is one whose pairId is left unset.
core::FavoriteDevice favorite(const QString &name, bool paired = true, bool hide = false)
{
    core::FavoriteDevice f;
    f.fingerprint = "fp-" + name;
    f.alias = "fav-" + name;
    if (paired)
        f.pairId = "pair-" + name;
    f.hideDevice = hide;
    return f;
}

QStringList aliases(const QList<core::Device> &devices)
{
    QStringList names;
    for (const auto &d : devices)
        names << d.alias;
    return names;
}

} // namespace

TEST(TargetDevices, VisibilityAndOrderFollowFavouritesSettingsAndTypes)
{
    struct Case
    {
        const char *story;
        bool hideUnpaired;
        qint64 mask;
        QStringList visible;
        QStringList hidden;
    };
    // Registry order: a, b (not favourites), c (favourite, not paired), d (hidden
    // favourite), e (Windows favourite). Favourites in the order e, c, d.
    const QList<core::Device> devices{device("a"), device("b"), device("c"), device("d"),
                                      device("e", DeviceType::windows)};
    const std::vector<core::FavoriteDevice> favorites{favorite("e"), favorite("c", false),
                                                favorite("d", true, true)};
    // The hidden list is ordered like the visible one, favourites first: hiding Windows gives e
    // before d, although the registry has d first. c stays visible when unpaired devices are
    // hidden, because being a favourite is enough. The linux bit hides all but e, the only Windows
    // device.
    const Case cases[] = {
        {"favourites first in their order, others keep the registry's", false, 0,
         {"e", "c", "a", "b"}, {"d"}},
        {"hiding unpaired hides only devices without favourite", true, 0, {"e", "c"},
         {"d", "a", "b"}},
        {"a hidden type hides a favourite too", false, deviceTypeBit(DeviceType::windows),
         {"c", "a", "b"}, {"e", "d"}},
        {"bits of types the menu does not offer still hide", false,
         deviceTypeBit(DeviceType::linux), {"e"}, {"c", "d", "a", "b"}},
    };
    for (const Case &c : cases) {
        const TargetDevices targets = targetDevicesOf(devices, favorites, c.hideUnpaired, c.mask);
        EXPECT_EQ(aliases(targets.visibleDevices), c.visible) << c.story;
        EXPECT_EQ(aliases(targets.hiddenDevices), c.hidden) << c.story;
    }
}

TEST(TargetDevices, NamesAndPairingComeFromTheFavourite)
{
    const core::Device d = device("a");
    EXPECT_EQ(targetDisplayName(d, std::nullopt), "a");
    auto f = favorite("a", false);
    EXPECT_EQ(targetDisplayName(d, f), "fav-a");
    EXPECT_FALSE(isPairedTarget(f));
    // An edited alias wins over the favourite's alias, which in turn wins over the name the device
    // gives itself.
    f.editedAlias = "Desk";
    f.pairId = "p";
    EXPECT_EQ(targetDisplayName(d, f), "Desk");
    EXPECT_TRUE(isPairedTarget(f));
    EXPECT_FALSE(isPairedTarget(std::nullopt));
}

TEST(TargetDevices, TheFilterMenuTogglesOneTypeAndKeepsTheOthers)
{
    // Bit 9 produces no entry in the decoded list. The types come out in a fixed order, ios before
    // linux, whichever was set first.
    const qint64 mask = deviceTypeBit(DeviceType::linux) | deviceTypeBit(DeviceType::ios)
        | (qint64(1) << 9);
    const auto hidden = hiddenTypesOf(mask);
    EXPECT_EQ(hidden, (std::vector<DeviceType>{DeviceType::ios, DeviceType::linux}));
    // The added type takes its place in that order, so android goes to the front and is not
    // appended.
    EXPECT_EQ(toggleHiddenType(hidden, DeviceType::android),
              (std::vector<DeviceType>{DeviceType::android, DeviceType::ios, DeviceType::linux}));
    EXPECT_EQ(toggleHiddenType(hidden, DeviceType::ios),
              (std::vector<DeviceType>{DeviceType::linux}));
}

TEST(TargetDevices, TheRunningSendIsFoundByFingerprintInAnyCase)
{
    core::OrderedMap<QString, core::SendSessionState> sessions;
    core::SendSessionState first;
    first.sessionId = "s1";
    first.target.fingerprint = "ABCDEF";
    first.target.ip = "10.0.0.9";
    sessions.insert_or_assign("s1", first);
    // The stored fingerprint is in upper case and the search in lower case. The match must still
    // cover the whole string: a prefix such as "abcde" finds nothing, and neither does an empty
    // fingerprint.
    EXPECT_EQ(sendSessionTo(sessions, "abcdef")->sessionId, "s1");
    EXPECT_FALSE(sendSessionTo(sessions, "abcde"));
    EXPECT_FALSE(sendSessionTo(sessions, ""));
}
