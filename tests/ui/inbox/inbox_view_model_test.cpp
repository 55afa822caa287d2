/*
 * Runs the inbox view model over the fixture's container and compares what the page would show and
 * call. Tests change the history, the session or the home tab through the container, and the open
 * page follows these changes. Page records each switch of the selection mode and each session
 * call, so their order can be compared as well. User actions with dialogs or files are coroutines,
 * which the tests run through awaitTask before they look at the results.
 */
#include "inbox_fixture.h"

#include "core/core_providers.h"
#include "core/server_state.h"
#include "support/await_task.h"
#include "ui/home/home_tab.h"
#include "ui/inbox/inbox_view_model.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using namespace zarvelo::test;

namespace {

// The page over a fixture; the home shell's selection flag and the session's end are
// recorded.
struct Page : InboxFixture
{
    // Each report of the selection mode is kept, so a missing or doubled one shows up in the list.
    QList<bool> modes;
    QStringList sessionCalls;
    bool cancelAnswer = true;
    // Runs after the sheet has been asked for and before it answers, so a test can change the
    // session while the user is still deciding.
    std::function<void()> whileSheetOpen;
    // Declared in the derived struct, so the view model is destroyed before the fixture's
    // container and folder, which it uses.
    std::unique_ptr<InboxViewModel> page;

    Page()
    {
        // The remembered sender lives outside the page and survives it. Without this reset, a
        // choice made in one test would filter the next one.
        pendingSenderFilter() = {};
    }

    InboxViewModel &open()
    {
        InboxViewPorts ports;
        ports.files = InboxFixture::ports();
        ports.setSelectionMode = [this](bool on) { modes.append(on); };
        ports.openCancelSheet = [this](QString title) -> QCoro::Task<bool> {
            sessionCalls.append("sheet " + title);
            if (whileSheetOpen)
                whileSheetOpen();
            co_return cancelAnswer;
        };
        ports.cancelReceiveSession = [this]() -> QCoro::Task<void> {
            sessionCalls.append("cancel");
            co_return;
        };
        ports.endReceiveSession = [this]() -> QCoro::Task<void> {
            sessionCalls.append("end");
            co_return;
        };
        // A new view model replaces the old one, so references from an earlier open() are no
        // longer valid. It is built before the old one is released; a test that wants the old page
        // gone first resets it itself.
        page = std::make_unique<InboxViewModel>(container, std::move(ports));
        return *page;
    }

    // Values are compared as text, so the flags for selected and unread read "true" and "false".
    QStringList rows(int role = InboxEntryModel::IdRole) const
    {
        QStringList values;
        const auto &model = page->entryModel();
        for (int row = 0; row < model.rowCount(); ++row)
            values.append(model.data(model.index(row), role).toString());
        return values;
    }

    // The chips in the order shown, with "*" after the selected one. The All chip comes first when
    // it is shown and counts as selected at index -1.
    QStringList chipLabels() const
    {
        QStringList labels;
        if (page->showAllChip())
            labels.append(page->allChipLabel() + (page->senderIndex() == -1 ? "*" : ""));
        const auto chips = page->chips();
        for (const QVariant &chip : chips) {
            const auto map = chip.toMap();
            labels.append(map["label"].toString() + (map["selected"].toBool() ? "*" : ""));
        }
        return labels;
    }

    // Each call builds a fresh server state, so the earlier session is replaced as a whole.
    void setSession(core::SessionStatus status)
    {
        core::ServerState server;
        core::ReceiveSessionState session;
        session.sessionId = "s1";
        session.status = status;
        session.sender.alias = "Anna's phone";
        session.sender.fingerprint = "ff";
        server.session = session;
        container.read(core::serverStateProvider).setState(server);
    }
};

TEST(InboxPage, HeaderStatesForNoneOneAndManySenders)
{
    Page inbox;
    auto &page = inbox.open();
    EXPECT_EQ(inbox.chipLabels(), (QStringList{"Empty*"}));
    EXPECT_FALSE(page.markReadEnabled());
    EXPECT_EQ(page.visibleCount(), 0);

    // "aa" and "AA" are one sender, so there is nothing to filter between and its chip is the
    // selected one.
    inbox.receive({historyEntry("1", "a", QStringLiteral("aa"), QStringLiteral("Phone")),
                   historyEntry("2", "b", QStringLiteral("AA"), QStringLiteral("Phone"), false)});
    EXPECT_EQ(inbox.chipLabels(), (QStringList{"Phone*"})) << "one sender: no All chip";
    EXPECT_TRUE(page.markReadEnabled());
    // With a single sender the name would be the same on each row and is left out. Once a second
    // group exists, the subtitles begin with it.
    EXPECT_FALSE(inbox.rows(InboxEntryModel::SubtitleRole)[0].contains("Phone")) << "short form";

    inbox.receive({historyEntry("3", "c"), historyEntry("1", "a", QStringLiteral("aa"), QStringLiteral("Phone")),
                   historyEntry("2", "b", QStringLiteral("AA"), QStringLiteral("Phone"), false)});
    EXPECT_EQ(inbox.chipLabels(), (QStringList{"All*", "Phone", "This Device"}));
    EXPECT_TRUE(inbox.rows(InboxEntryModel::SubtitleRole)[1].startsWith("Phone \u2022 "));
    EXPECT_EQ(inbox.rows(), (QStringList{"3", "1", "2"}));
}

TEST(InboxPage, TheFilterFallsBackToAllWhenItsSenderIsGone)
{
    Page inbox;
    inbox.receive({historyEntry("1", "a", QStringLiteral("aa"), QStringLiteral("A")),
                   historyEntry("2", "b", QStringLiteral("bb"), QStringLiteral("B")),
                   historyEntry("3", "c", QStringLiteral("cc"), QStringLiteral("C"))});
    auto &page = inbox.open();
    page.selectSender(1);
    EXPECT_EQ(inbox.rows(), (QStringList{"2"}));
    // The row number counts visible rows: under the filter for B, row 0 is entry 2. It was B's
    // last file, so the filter goes back to all.
    awaitTask(page.runDeleteEntry(0));
    EXPECT_EQ(inbox.chipLabels(), (QStringList{"All*", "A", "C"}));
    EXPECT_EQ(inbox.rows(), (QStringList{"1", "3"}));
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"Deleted permanently"}));

    // The filter outlives the page.
    page.selectSender(1);
    // The page is destroyed before a new one opens, so the index 1 found below can only come from
    // the remembered filter. It now stands for C, since B is gone.
    inbox.page.reset();
    EXPECT_EQ(inbox.open().senderIndex(), 1);
    EXPECT_EQ(inbox.rows(), (QStringList{"3"}));
}

TEST(InboxPage, SelectionModeEndsOnEveryWayOut)
{
    Page inbox;
    inbox.receive({historyEntry("1", "a", QStringLiteral("aa")), historyEntry("2", "b", QStringLiteral("bb")),
                   historyEntry("3", "c", QStringLiteral("bb"))});
    auto &page = inbox.open();

    // A long press starts the mode with its entry. While the mode is on, a tap toggles an entry
    // and doesn't open it.
    page.onEntryLongPress(0);
    page.onEntryTap(1);
    EXPECT_EQ(page.selection().ids(), (QStringList{"1", "2"}));
    EXPECT_EQ(inbox.rows(InboxEntryModel::SelectedRole), (QStringList{"true", "true", "false"}));
    page.toggleEntry(0);
    page.toggleEntry(1);
    EXPECT_FALSE(page.selecting()) << "the last toggle ends it";

    page.enterSelection();
    // The first inversion goes from nothing to all three entries, the second back to nothing.
    page.invertSelection();
    page.invertSelection();
    EXPECT_FALSE(page.selecting()) << "inverting everything away ends it";

    page.enterSelection("1");
    page.selectSender(2);
    EXPECT_FALSE(page.selecting()) << "a chip tap ends it";

    page.enterSelection("2");
    // Entry 2, the selected one, is dropped from the history. The page checks this later from the
    // event loop, so events must be processed before the mode is seen to end.
    inbox.history().setState({inbox.history().state()[0], inbox.history().state()[2]});
    EXPECT_TRUE(page.selecting()) << "ends after the frame, not during the change";
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.selecting()) << "a selected entry that is gone ends it";

    page.enterSelection("3");
    // The tab is set to the inbox first, so that the next line is a real departure from it.
    inbox.container.read(homeTabProvider).setState(core::HomeTab::inbox);
    inbox.container.read(homeTabProvider).setState(core::HomeTab::send);
    EXPECT_FALSE(page.selecting()) << "leaving the tab ends it";

    // Five ways out give five pairs. Each end is reported once, also where the page ended the mode
    // by itself.
    EXPECT_EQ(inbox.modes, (QList<bool>{true, false, true, false, true, false, true, false, true, false}));
}

TEST(InboxPage, DraggingAnUnselectedEntryCarriesASelectionOfTwoOrMoreAndJoinsIt)
{
    Page inbox;
    inbox.receive({historyEntry("1", "a"), historyEntry("2", "b"), historyEntry("3", "c"),
                   historyEntry("4", "d")});
    auto &page = inbox.open();
    const auto file = [&](const char *name) { return QUrl::fromLocalFile(inbox.receiveFolder + "/" + name); };
    // Outside the selection mode a drag carries just its own entry.
    EXPECT_EQ(page.beginDrag(2), (QList<QUrl>{file("c")}));

    page.enterSelection("1");
    // Only entry 1 was selected when the drag began, which is too few to be carried along. The
    // dragged entry still joins, so the selection then holds two.
    EXPECT_EQ(page.beginDrag(2), (QList<QUrl>{file("c")})) << "one other selected entry stays behind";
    EXPECT_EQ(page.selection().ids(), (QStringList{"1", "3"}));

    // Now two others are selected and go along. The dragged file leads the list and the others
    // follow in the order a, c, while the selection itself puts the new id last.
    EXPECT_EQ(page.beginDrag(3), (QList<QUrl>{file("d"), file("a"), file("c")}));
    EXPECT_EQ(page.selection().ids(), (QStringList{"1", "3", "4"}));
}

TEST(InboxPage, ATapOpensTheFileThenMarksItRead)
{
    Page inbox;
    inbox.receive({historyEntry("1", "a", QStringLiteral("aa")), historyEntry("2", "b", QStringLiteral("bb"))});
    auto &page = inbox.open();
    // A tap outside the selection mode opens the file. Entry 2 turns read and entry 1 stays
    // unread; success shows no toast.
    awaitTask(page.runEntryTap(1));
    EXPECT_EQ(inbox.opened, (QList<QUrl>{QUrl::fromLocalFile(inbox.receiveFolder + "/b")}));
    EXPECT_EQ(inbox.rows(InboxEntryModel::UnreadRole), (QStringList{"true", "false"}));
    EXPECT_TRUE(inbox.toasts.empty());

    page.selectSender(0);
    awaitTask(page.runMarkAllRead());
    EXPECT_EQ(inbox.rows(InboxEntryModel::UnreadRole), (QStringList{"false"}));
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"Marked as read"}));
    // Entry 2 was read by the tap and entry 1 just now, so nothing is left to mark.
    EXPECT_FALSE(page.markReadEnabled());
}

TEST(InboxPage, CancellingTheSessionFollowsItsStatusAfterTheSheetCloses)
{
    const struct
    {
        core::SessionStatus before;
        // What the session has become when the sheet answers decides the call. A session that
        // began waiting but is sending by then is cancelled, not ended, and one that has gone gets
        // no call even though the user confirmed.
        std::optional<core::SessionStatus> after; // none: the session ended meanwhile
        bool confirm;
        QStringList calls;
    } cases[] = {
        {core::SessionStatus::waiting, core::SessionStatus::waiting, true, {"sheet Anna's phone", "end"}},
        {core::SessionStatus::waiting, core::SessionStatus::sending, true, {"sheet Anna's phone", "cancel"}},
        {core::SessionStatus::sending, core::SessionStatus::sending, false, {"sheet Anna's phone"}},
        {core::SessionStatus::sending, std::nullopt, true, {"sheet Anna's phone"}},
    };
    for (const auto &c : cases) {
        // A new page for each case keeps calls and toasts from adding up across cases.
        Page inbox;
        inbox.cancelAnswer = c.confirm;
        auto &page = inbox.open();
        inbox.setSession(c.before);
        ASSERT_TRUE(page.hasSession());
        EXPECT_EQ(page.sessionName(), QStringLiteral("Anna's phone"));
        inbox.whileSheetOpen = [&] {
            if (c.after)
                inbox.setSession(*c.after);
            else
                inbox.container.read(core::serverStateProvider).setState(core::ServerState{});
        };
        awaitTask(page.runSessionCancel());
        EXPECT_EQ(inbox.sessionCalls, c.calls);
        // Two calls mean that the session was really stopped, and just then one toast appears.
        EXPECT_EQ(inbox.toastTexts().size(), c.calls.size() == 2 ? 1 : 0);
    }
}

} // namespace
