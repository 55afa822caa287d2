/*
 * Checks the device pages' decision functions as plain values in and out, with no window, store or
 * event loop. The two builders below fill in the fields a rule does not look at, so that a test
 * names just the address, fingerprint or alias it is about. The dialog test drives one edit state
 * through start, optional finish and result.
 */
#include "ui/devices/device_rules.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

core::Device device(const QString &ip, const QString &fingerprint)
{
    return core::Device{ip, 49284, fingerprint, "Peer " + ip, std::nullopt,
                        core::DeviceType::linux};
}

core::FavoriteDevice favorite(const QString &fingerprint, const QString &alias = "Laptop")
{
    core::FavoriteDevice f;
    f.id = "id-" + fingerprint;
    f.fingerprint = fingerprint;
    f.alias = alias;
    return f;
}

} // namespace

TEST(DeviceRules, PairedDevicesLeaveTheNearbyListWhateverTheCaseOfTheirFingerprint)
{
    core::OrderedMap<QString, core::Device> nearby;
    // Inserted as .3, .1, .2, so insertion order can be told from a sorted one; the fingerprints
    // differ in case from the favourites' in both directions.
    nearby.insert_or_assign("10.0.0.3", device("10.0.0.3", "ABCDEF01"));
    nearby.insert_or_assign("10.0.0.1", device("10.0.0.1", "1234"));
    nearby.insert_or_assign("10.0.0.2", device("10.0.0.2", "beef"));
    const auto unpaired = unpairedNearbyDevices(nearby, {favorite("abcdef01"), favorite("BEEF")});
    ASSERT_EQ(unpaired.size(), 1);
    EXPECT_EQ(unpaired[0].ip, "10.0.0.1");

    // Registry order is kept for what is left.
    const auto all = unpairedNearbyDevices(nearby, {});
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].ip, "10.0.0.3");
    EXPECT_EQ(all[2].ip, "10.0.0.2");
}

TEST(DeviceRules, ThePairingPageTurnsCompactBelow606)
{
    EXPECT_TRUE(pairingPageCompact(605));
    EXPECT_FALSE(pairingPageCompact(606));
}

TEST(DeviceRules, ADroppedRowLandsWhereTheSlotSaysCountingItself)
{
    struct Case { int from, slot, to; };
    // A slot is a gap counted with the dragged row still in place. Moving row 0 to slot 3 takes it
    // out first, so it lands at 3 - 1 = 2; moving row 2 up to slot 0 needs no correction. For row
    // 1, slots 1 and 2 are the gaps on either side of it, so both leave it at 1.
    for (const Case &c : {Case{0, 3, 2}, Case{2, 0, 0}, Case{1, 1, 1}, Case{1, 2, 1}, Case{0, 2, 1}})
        EXPECT_EQ(reorderTargetIndex(c.from, c.slot), c.to) << c.from << "->" << c.slot;
}

TEST(DeviceRules, ARenameNeedsANewNonEmptyName)
{
    EXPECT_FALSE(renameChangesName(std::nullopt, "Desk"));
    EXPECT_FALSE(renameChangesName(QString(), "Desk"));
    EXPECT_FALSE(renameChangesName(QString("Desk"), "Desk"));
    EXPECT_TRUE(renameChangesName(QString("Desk 2"), "Desk"));
}

TEST(DeviceRules, TheEditDialogKeepsATypedNameAndDropsABlankOne)
{
    const core::FavoriteDevice stored = [] {
        auto f = favorite("fp", "Laptop");
        f.editedAlias = "Work laptop";
        f.pairId = "pair";
        return f;
    }();
    struct Case
    {
        const char *typed;
        bool pressDoneFirst;
        std::optional<QString> editedAlias;
    };
    const Case cases[] = {
        {"  Office ", true, QString("  Office ")},
        {"  Office ", false, QString("  Office ")}, // "OK" while still typing
        {"   ", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case &c : cases) {
        auto state = FavoriteEditState::of(stored);
        EXPECT_TRUE(state.aliasEdited);
        EXPECT_EQ(state.shownName, "Work laptop");
        state.startEditing();
        state.fieldText = c.typed;
        if (c.pressDoneFirst) {
            state.endEditing(stored.alias);
            // A blank entry falls back to the peer's own alias "Laptop", not to the earlier edit
            // "Work laptop".
            EXPECT_EQ(state.shownName, c.editedAlias.value_or("Laptop"));
            EXPECT_EQ(state.fieldText, c.editedAlias ? QString(c.typed) : QString("Laptop"));
        }
        state.allowUpload = false;
        state.hideDevice = true;
        const auto result = state.result(stored);
        EXPECT_EQ(result.editedAlias, c.editedAlias) << c.typed;
        EXPECT_FALSE(result.allowUpload);
        EXPECT_TRUE(result.allowOverwrite);
        EXPECT_TRUE(result.hideDevice);
        // Undoing the three edits must give back the stored favourite, which shows that the
        // remaining fields, such as the pair id, came through unchanged.
        EXPECT_EQ(result.withEditedAlias(stored.editedAlias).withAllowUpload(true).withHideDevice(false),
                  stored);
    }
}
