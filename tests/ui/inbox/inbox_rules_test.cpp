/*
 * Checks the inbox's rules as plain functions and values, without a page or a container. History
 * entries are grouped by sender, the chosen group is remembered by fingerprint, and the group
 * index then picks the visible entries, with -1 meaning all of them. Further tests cover label and
 * column limits, row subtitles, file paths, the totals of a receive session and the life of a
 * selection. Several tests carry one object through successive steps, so the order of their lines
 * matters.
 */
#include "inbox_fixture.h"

#include "ui/inbox/inbox_rules.h"
#include "ui/inbox/inbox_selection.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using test::historyEntry;

namespace {

core::FavoriteDevice favorite(QString fingerprint, QString alias,
                              std::optional<QString> editedAlias = std::nullopt)
{
    core::FavoriteDevice device;
    device.fingerprint = std::move(fingerprint);
    device.alias = std::move(alias);
    device.editedAlias = std::move(editedAlias);
    device.deviceType = core::DeviceType::android;
    return device;
}

// Name and unread count are joined, as in "Phone new/1", so one list comparison covers order,
// naming and counting together.
QStringList names(const std::vector<SenderGroup> &groups)
{
    QStringList result;
    for (const auto &group : groups)
        result.append(group.name + QLatin1Char('/') + QString::number(group.unreadCount));
    return result;
}

TEST(SenderGroups, FavouritesLeadThenOtherSendersThenThisDevice)
{
    // The mixed cases of "AAAA" and "aaaa" put entries 1 and 4 in one group, and the first of them
    // supplies its name. Entries 4 and 7 are already read, so their groups count 1 and not 2.
    // Entries 2 and 7 have no fingerprint and make up the group for this device.
    const InboxHistory history{
        historyEntry("1", "a", QStringLiteral("AAAA"), QStringLiteral("Phone new")),
        historyEntry("2", "b"),
        historyEntry("3", "c", QStringLiteral("bbbb"), QStringLiteral("Laptop")),
        historyEntry("4", "d", QStringLiteral("aaaa"), QStringLiteral("Phone old"), false),
        historyEntry("5", "e", QStringLiteral("cccc"), std::nullopt),
        historyEntry("6", "f", QStringLiteral("dddd"), QStringLiteral("Tablet")),
        historyEntry("7", "g", std::nullopt, std::nullopt, false),
    };
    // The favourites' own names win over those in the history: the edited alias where there is
    // one, else the stored alias. The "DDDD" group comes out first although "bbbb" appears earlier
    // in the history.
    const std::vector<core::FavoriteDevice> favorites{
        favorite(QStringLiteral("DDDD"), QStringLiteral("Tab"), QStringLiteral("Kitchen tablet")),
        favorite(QStringLiteral("BBBB"), QStringLiteral("Work laptop")),
    };
    const auto groups = buildSenderGroups(history, favorites, core::DeviceType::linux,
                                          QStringLiteral("This Device"));
    // Fingerprints group without regard to case; a non-favourite is named by its newest
    // entry; no name at all reads "Unknown".
    EXPECT_EQ(names(groups), (QStringList{"Kitchen tablet/1", "Work laptop/1", "Phone new/1",
                                          "Unknown/1", "This Device/1"}));
    EXPECT_EQ(groups[0].deviceType, core::DeviceType::android);
    // A sender that isn't a favourite has no known device type, while the last group takes the
    // type passed in for this device.
    EXPECT_EQ(groups[2].deviceType, std::nullopt);
    EXPECT_EQ(groups.back().fingerprint, std::nullopt);
    EXPECT_EQ(groups.back().deviceType, core::DeviceType::linux);
    // Index -1 adds up all groups: entries 1, 2, 3, 5 and 6 are unread.
    EXPECT_EQ(activeUnreadCount(groups, -1), 5);
    EXPECT_EQ(activeUnreadCount(groups, 2), 1);
    // Favourites alone make no groups; a sender needs at least one entry.
    EXPECT_TRUE(buildSenderGroups({}, favorites, core::DeviceType::linux, "x").empty());
}

TEST(SenderFilter, TheChosenGroupIsFoundAgainByFingerprintOrFallsBackToAll)
{
    std::vector<SenderGroup> groups{{QStringLiteral("aa"), "A", {}, 0},
                                    {QStringLiteral("bb"), "B", {}, 0},
                                    {std::nullopt, "This Device", {}, 0}};
    PendingSenderFilter pending;
    // An empty fingerprint is a real choice here, so the index has to be kept beside it to tell
    // "the group without a sender" from "nothing chosen".
    rememberSenderIndex(pending, groups, 2);
    // The group without a sender is remembered as "none" and found again after a move.
    std::rotate(groups.begin(), groups.begin() + 2, groups.end());
    // The rotation turns A, B, This Device into This Device, A, B, so the remembered group is now
    // at 0 although it was saved at 2.
    EXPECT_EQ(resolveSenderIndex(pending, groups), 0);

    rememberSenderIndex(pending, groups, 2);
    EXPECT_EQ(pending.fingerprint, QStringLiteral("bb"));
    groups.erase(groups.begin() + 2); // all of B's files deleted
    // This Device and A are left. The fingerprint "bb" matches neither, so the result is -1 and
    // not a neighbour that moved into its place.
    EXPECT_EQ(resolveSenderIndex(pending, groups), -1);

    // A single group is always the active one, and nothing is remembered.
    groups.resize(1);
    EXPECT_EQ(resolveSenderIndex(pending, groups), 0);
    EXPECT_EQ(pending.index, -1);
    rememberSenderIndex(pending, groups, 0);
    EXPECT_EQ(pending.index, -1);

    // A remembered index outside the groups (an emptied history) resets.
    pending = {3, QStringLiteral("zz")};
    EXPECT_EQ(resolveSenderIndex(pending, {}), -1);
}

TEST(SenderFilter, AFilteredSenderShowsOnlyItsEntries)
{
    const InboxHistory history{historyEntry("1", "a", QStringLiteral("AA")),
                               historyEntry("2", "b"), historyEntry("3", "c", QStringLiteral("aa"))};
    const auto groups = buildSenderGroups(history, {}, core::DeviceType::linux, "This Device");
    // The indexes point into the history, not into the group: entries 0 and 2 share a fingerprint
    // apart from its case, and entry 1 has none.
    EXPECT_EQ(visibleEntryIndexes(history, groups, 0), (std::vector<int>{0, 2}));
    EXPECT_EQ(visibleEntryIndexes(history, groups, 1), (std::vector<int>{1}));
    EXPECT_EQ(visibleEntryIndexes(history, groups, -1), (std::vector<int>{0, 1, 2}));
}

TEST(InboxLayout, ChipLabelsAndGridColumns)
{
    const QString name32 = QString(32, QLatin1Char('x'));
    // 32 characters still fit. At 33 the label is cut to 29 plus three dots, which is 32 again.
    EXPECT_EQ(senderChipLabel(name32), name32);
    EXPECT_EQ(senderChipLabel(name32 + "y"), QString(29, QLatin1Char('x')) + "...");
    // A character outside the basic plane counts once and is never split.
    const QString wide = QString::fromUtf8("\xF0\x9F\x93\xB1").repeated(33);
    EXPECT_EQ(senderChipLabel(wide), QString::fromUtf8("\xF0\x9F\x93\xB1").repeated(29) + "...");

    const struct
    {
        double width;
        bool compact;
        // Two columns are the least, even at width 0. The compact layout fits more into the same
        // room: 769 gives 4 there, while 770 gives 3 otherwise.
        int columns;
    } cases[] = {{560, false, 2}, {770, false, 3}, {200, false, 2}, {0, false, 2},
                 {1000, false, 4}, {769, true, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(inboxGridColumns(c.width, c.compact), c.columns) << c.width;
}

TEST(InboxRows, SubtitlesUseTheLanguagesOwnDateAndTimePatterns)
{
    const auto entry = historyEntry("1", "a.txt", QStringLiteral("aa"));
    // Some locale data puts a narrow no-break space before "PM". It is turned into a plain space
    // so that the expectation holds with either.
    const auto plain = [](QString text) { return text.replace(QChar(0x202F), QLatin1Char(' ')); };
    EXPECT_EQ(plain(entrySubtitle(entry, QStringLiteral("Phone"), true, "en")),
              QStringLiteral("Phone \u2022 2 KB \u2022 3/5/2026 2:07 PM"));
    // With the flag off the sender is left out even though a name is passed. With the flag on but
    // no name, the text starts at the size, without a stray bullet.
    EXPECT_EQ(plain(entrySubtitle(entry, QStringLiteral("Phone"), false, "de")),
              QStringLiteral("2 KB \u2022 5.3.2026 14:07"));
    EXPECT_EQ(plain(entrySubtitle(entry, std::nullopt, true, "en")),
              QStringLiteral("2 KB \u2022 3/5/2026 2:07 PM"));
}

TEST(InboxRows, AStoredNameThatLeavesTheReceiveFolderHasNoFile)
{
    EXPECT_EQ(receivedFilePath("/r", "sub/a.txt"), QStringLiteral("/r/sub/a.txt"));
    // Going up is refused with backslashes too, and so are an absolute path and an empty name.
    // "a//b" would stay inside the folder, but its empty part is refused as well.
    for (const char *name : {"../a.txt", "sub/../../a", "/etc/passwd", "", "a\\..\\..\\b", "a//b"})
        EXPECT_EQ(receivedFilePath("/r", name), std::nullopt) << name;
}

TEST(SessionCard, SumsTheFilesThatAreNotSkipped)
{
    core::ReceiveSessionState session;
    session.sessionId = "s";
    session.status = core::SessionStatus::sending;
    session.sender.fingerprint = "ABCD";
    session.sender.alias = "Phone";
    session.startTime = 1000;
    // Files are keyed by id, so adding the same id twice would replace the first one.
    const auto add = [&](QString id, qint64 size, core::FileStatus status, QString name) {
        core::ReceivingFile file;
        file.file.id = id;
        file.file.size = size;
        file.status = status;
        file.desiredName = name;
        session.files.insert_or_assign(id, file);
    };
    add("1", 100, core::FileStatus::finished, "a");
    add("2", 200, core::FileStatus::skipped, "b");
    add("3", 300, core::FileStatus::sending, "c");
    add("4", 400, core::FileStatus::failed, "d");
    add("5", 500, core::FileStatus::sending, "e");

    auto summary = summarizeReceiveSession(session, std::nullopt,
                                           {favorite("abcd", "Old", QStringLiteral("Anna's phone"))});
    EXPECT_EQ(summary.senderName, QStringLiteral("Anna's phone"));
    // 100 + 300 + 400 + 500 makes 1300, without the skipped 200. Done counts the finished and the
    // failed file, and the current name is that of the first file being sent. With no progress
    // given, the transferred bytes stay 0 despite the finished file.
    EXPECT_EQ(summary.totalBytes, 1300);
    EXPECT_EQ(summary.transferredBytes, 0);
    EXPECT_EQ(summary.fileCount, 4);
    EXPECT_EQ(summary.doneCount, 2);
    EXPECT_EQ(summary.sendingCount, 2);
    EXPECT_EQ(summary.currentFileName, QStringLiteral("c"));
    EXPECT_TRUE(summary.sending);

    core::TransferProgress progress;
    progress.totalBytes = 1200;
    progress.transferredBytes = 600;
    // Progress figures replace the sum over the files. Without favourites the sender's own alias
    // is used.
    summary = summarizeReceiveSession(session, progress, {});
    EXPECT_EQ(summary.senderName, QStringLiteral("Phone"));
    EXPECT_EQ(summary.totalBytes, 1200);
    EXPECT_EQ(summary.transferredBytes, 600);
}

TEST(InboxSelection, ModeEndsWithTheLastToggleAnEmptyInversionOrExit)
{
    InboxSelection selection;
    selection.addDragged("a"); // only while selecting
    EXPECT_EQ(selection.count(), 0);
    EXPECT_FALSE(selection.exit()) << "nothing to end";

    selection.enter("a");
    selection.toggle("b");
    EXPECT_EQ(selection.ids(), (QStringList{"a", "b"}));
    selection.toggle("a");
    selection.toggle("b");
    EXPECT_FALSE(selection.selecting());

    // Entering without an id starts the mode with nothing selected, so an empty selection alone
    // doesn't mean the mode is off.
    selection.enter(std::nullopt);
    EXPECT_TRUE(selection.selecting());
    selection.selectAll({"a", "b", "c"});
    // Inverting a full selection leaves nothing, which ends the mode.
    selection.invert({"a", "b", "c"});
    EXPECT_FALSE(selection.selecting());

    selection.enter("b");
    selection.invert({"a", "b", "c"});
    EXPECT_EQ(selection.ids(), (QStringList{"a", "c"}));
    // The question is whether a selected id is missing from the list: "d" being unselected doesn't
    // matter, but "c" missing from the second list does.
    EXPECT_FALSE(selection.outsideOf({"a", "c", "d"}));
    EXPECT_TRUE(selection.outsideOf({"a"}));
    selection.addDragged("d");
    EXPECT_EQ(selection.ids(), (QStringList{"a", "c", "d"}));
    EXPECT_TRUE(selection.exit());
    EXPECT_EQ(selection.count(), 0);
}

} // namespace
