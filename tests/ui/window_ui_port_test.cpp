/*
 * Tests WindowUiPort against a real Navigator, with the test playing the user. A typical test
 * starts a port call, reads the properties of the route it opened, closes that route with a value
 * and checks what the waiting task returns. Pending and start hold such a task while the test goes
 * on, and PortFixture supplies the navigator, the server state and the port. Pairing requests and
 * message bars need no such wait, so they are checked straight on the channel and the navigator.
 */
#include "core/pair_response_channel.h"
#include "support/await_task.h"
#include "ui/common/navigator.h"
#include "ui/window_ui_port.h"
#include "ui/transfer/transfer_session_watch.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;

namespace {

// Holds the result of a task that waits for the user, once it arrives.
template <typename T> struct Pending
{
    // Shared with the coroutine that fills it, so the slot stays valid however Pending is copied.
    // When T is itself an optional, the outer one says whether the task has finished and the inner
    // one whether the user gave an answer.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    // The caller goes on from the event loop.
    bool done() const
    {
        // Closing a route does not resume the waiting caller at once, so events are processed
        // before looking for the result.
        QCoreApplication::processEvents();
        return result->has_value();
    }
    // Call it only after done() has returned true; before that the optional is empty and reading
    // it is undefined.
    T value() const { return **result; }
};

// Runs the task up to its first wait and returns, so the test can act as the user in the meantime.
template <typename T> Pending<T> start(QCoro::Task<T> task)
{
    Pending<T> pending;
    // Task and slot are parameters, not captures: parameters live in the coroutine frame, while
    // captures would die with the temporary lambda at the end of this statement.
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    }(std::move(task), pending.result);
    return pending;
}

// The order of the members matters: port is initialised from navigator and server, so both are
// declared before it. Its callback holds the fixture's address, so the fixture must stay in place.
struct PortFixture
{
    std::unique_ptr<ui::Navigator> navigator = std::make_unique<ui::Navigator>();
    std::shared_ptr<Notifier<std::optional<ServerState>>> server =
        std::make_shared<Notifier<std::optional<ServerState>>>();
    int raised = 0;
    ui::WindowUiPort port{navigator.get(), server, [this] { ++raised; }};

    // The last row is the route on top. Call it with a route open, since an empty navigator would
    // give row -1.
    int topRouteId() const
    {
        return navigator->data(navigator->index(navigator->rowCount() - 1),
                               ui::Navigator::RouteIdRole)
            .toInt();
    }
    QVariantMap topProperties() const
    {
        return navigator
            ->data(navigator->index(navigator->rowCount() - 1), ui::Navigator::PropertiesRole)
            .toMap();
    }
};

TEST(WindowUiPort, APairingRequestIsDeclinedWhileTheWindowHasNoPairingPage)
{
    PortFixture fixture;
    auto channel = std::make_shared<PairResponseChannel>();
    ServerState state;
    state.pairResponseHandler = channel;
    fixture.server->setState(state);

    FavoriteDevice requester;
    requester.alias = QStringLiteral("Phone");
    awaitTask(fixture.port.openPairingRequestPage(requester));
    // The test keeps its own handle on the channel, so it can see that the request was answered
    // with false and closed instead of being left waiting.
    EXPECT_TRUE(channel->isClosed());
    EXPECT_EQ(channel->answer(), std::optional<bool>(false));

    // Without an open prompt there is nothing to answer, and nothing fails.
    fixture.server->setState(std::nullopt);
    EXPECT_NO_THROW(awaitTask(fixture.port.openPairingRequestPage(requester)));
}

TEST(WindowUiPort, TheOverwriteQuestionAnswersWhatTheUserChose)
{
    struct Case
    {
        // An empty QVariant stands for a route closed without a choice. It must come back as no
        // answer, distinct from an explicit false.
        QVariant closedWith;
        std::optional<bool> answer;
    };
    for (const Case &c : {Case{true, true}, Case{false, false}, Case{QVariant(), std::nullopt}}) {
        PortFixture fixture;
        auto pending = start(fixture.port.askMessage(QStringLiteral("a.txt")));
        ASSERT_EQ(fixture.navigator->depth(), 1);
        EXPECT_EQ(fixture.topProperties().value("title").toString(),
                  QStringLiteral("Overwrite file?"));
        EXPECT_EQ(fixture.topProperties().value("message").toString(), QStringLiteral("a.txt"));
        // Still unanswered after the events have run, so the result below can only come from
        // closing the route.
        EXPECT_FALSE(pending.done());
        fixture.navigator->closeRoute(fixture.topRouteId(), c.closedWith);
        ASSERT_TRUE(pending.done());
        EXPECT_EQ(pending.value(), c.answer) << c.closedWith.toString().toStdString();
        EXPECT_EQ(fixture.navigator->depth(), 0);
    }
}

TEST(WindowUiPort, TheOverwriteTitleIsPluralForSeveralOrUnnamedFiles)
{
    EXPECT_EQ(ui::overwriteQuestionTitle(QStringLiteral("a.txt")), QStringLiteral("Overwrite file?"));
    // The names arrive as one string separated by line breaks, so a break means more than one
    // file. Without a string the number is unknown and the plural is used.
    EXPECT_EQ(ui::overwriteQuestionTitle(QStringLiteral("a.txt\nb.txt")),
              QStringLiteral("Overwrite files?"));
    EXPECT_EQ(ui::overwriteQuestionTitle(std::nullopt), QStringLiteral("Overwrite files?"));
}

TEST(WindowUiPort, ANoticeSheetGivesTrueForItsButtonAndNoneWhenTheWindowGoes)
{
    PortFixture fixture;
    auto pressed = start(fixture.port.showNoticeSheet("Pair?", "Soon", "Send"));
    EXPECT_EQ(fixture.topProperties().value("buttonLabel").toString(), QStringLiteral("Send"));
    fixture.navigator->closeRoute(fixture.topRouteId(), true);
    ASSERT_TRUE(pressed.done());
    EXPECT_EQ(pressed.value(), std::optional<bool>(true));

    // A sheet still open when the navigator goes completes with nothing, not never.
    auto orphan = start(fixture.port.showNoticeSheet("Pair?", "Soon", "Send"));
    // Destroying the navigator has to complete the open sheet, or the coroutine awaiting it would
    // stay suspended.
    fixture.navigator.reset();
    ASSERT_TRUE(orphan.done());
    EXPECT_EQ(orphan.value(), std::nullopt);
    EXPECT_FALSE(fixture.port.navigatorMounted());
    // With no navigator left a new question can open nothing, so it returns none at once instead
    // of waiting.
    EXPECT_EQ(awaitTask(fixture.port.askMessage(std::nullopt)), std::nullopt);
}

TEST(WindowUiPort, ThePasswordPromptGivesTheTextEvenWhenEmptyAndNoneWhenDismissed)
{
    struct Case
    {
        QVariant closedWith;
        std::optional<QString> answer;
    };
    // Empty text is an answer and differs from a dismissed prompt. The spaces around 12 must
    // survive, as trimming would change the password.
    for (const Case &c : {Case{QString(""), QString("")}, Case{QString(" 12 "), QString(" 12 ")},
                          Case{QVariant(), std::nullopt}}) {
        PortFixture fixture;
        auto pending = start(fixture.port.askPassword(QStringLiteral("Incorrect password. Try again."),
                                                      true, true));
        ASSERT_EQ(fixture.navigator->depth(), 1);
        const QVariantMap properties = fixture.topProperties();
        EXPECT_EQ(properties.value("message").toString(),
                  QStringLiteral("Incorrect password. Try again."));
        EXPECT_TRUE(properties.value("showAsError").toBool());
        EXPECT_TRUE(properties.value("numericOnly").toBool());
        fixture.navigator->closeRoute(fixture.topRouteId(), c.closedWith);
        ASSERT_TRUE(pending.done());
        EXPECT_EQ(pending.value(), c.answer) << c.closedWith.toString().toStdString();
    }
}

TEST(WindowUiPort, TheCancelSheetConfirmsOnlyASendThatIsStillRunning)
{
    auto sends = std::make_shared<Notifier<ui::transfer::SendSessionMap>>();
    // Replaces the whole map instead of editing it: an empty map stands for a send that has ended.
    const auto running = [&](bool on) {
        ui::transfer::SendSessionMap map;
        if (on) {
            SendSessionState session;
            session.sessionId = QStringLiteral("s1");
            map.insert_or_assign(session.sessionId, session);
        }
        sends->setState(map);
    };
    struct Case
    {
        // Applied while the sheet is open and before it closes, to imitate a send that ends under
        // the user's hand.
        bool runningAtTheEnd;
        QVariant closedWith;
        std::optional<bool> answer;
    };
    for (const Case &c : {Case{true, true, true}, Case{true, QVariant(), std::nullopt},
                          // Confirmed in the same moment as the send ended: nothing to cancel.
                          Case{false, true, std::nullopt}}) {
        PortFixture fixture;
        fixture.port.setSendSessions(sends);
        // The session has to exist before the sheet opens, as the watch is expected to report it
        // present from the start.
        running(true);
        auto pending = start(fixture.port.openCancelTransferSheet(QStringLiteral("Phone"),
                                                                  QStringLiteral("s1")));
        ASSERT_EQ(fixture.navigator->depth(), 1);
        // The sheet gets a live object rather than a copied flag, so its "present" property
        // follows the session map while the sheet is open.
        auto *watch = fixture.topProperties().value("session").value<QObject *>();
        ASSERT_NE(watch, nullptr);
        EXPECT_TRUE(watch->property("present").toBool());
        running(c.runningAtTheEnd);
        EXPECT_EQ(watch->property("present").toBool(), c.runningAtTheEnd);
        fixture.navigator->closeRoute(fixture.topRouteId(), c.closedWith);
        ASSERT_TRUE(pending.done());
        // In the third case the sheet closes with true, yet the answer is none because s1 has left
        // the map by then.
        EXPECT_EQ(pending.value(), c.answer);
    }
}

TEST(WindowUiPort, TheSummaryCarriesItsLinesAndGivesTrueForItsButton)
{
    PortFixture fixture;
    // No file sent and 3 failed, so the uploaded line stays empty and only the failure line has
    // text.
    auto pending = start(
        fixture.port.showSendSummary(SendSummary{QStringLiteral("Phone"), 0, 3, 3000, 1500}));
    const QVariantMap properties = fixture.topProperties();
    EXPECT_EQ(properties.value("title").toString(), QStringLiteral("Phone"));
    EXPECT_EQ(properties.value("uploadedText").toString(), QString());
    EXPECT_EQ(properties.value("failedText").toString(), QStringLiteral("3 files failed to upload"));
    fixture.navigator->closeRoute(fixture.topRouteId(), true);
    ASSERT_TRUE(pending.done());
    EXPECT_EQ(pending.value(), std::optional<bool>(true));
}

TEST(WindowUiPort, MessageBarsReplaceEachOtherWithTheirOwnStyle)
{
    PortFixture fixture;
    // The port reports a mounted navigator only after this, and the message bars below are shown
    // in that state.
    fixture.navigator->setMounted(true);
    ASSERT_TRUE(fixture.port.navigatorMounted());

    fixture.port.showInfoToast(QStringLiteral("Paired"));
    EXPECT_TRUE(fixture.navigator->toastShowClose());
    EXPECT_FALSE(fixture.navigator->toastError());
    EXPECT_EQ(fixture.navigator->toastIcon(), ui::kInfoToastIcon);

    int added = 0;
    fixture.port.showInfoToast(QStringLiteral("No files selected"),
                               ToastAction{QStringLiteral("Add"), [&added] { ++added; }});
    EXPECT_EQ(fixture.navigator->toastMessage(), QStringLiteral("No files selected"));
    EXPECT_EQ(fixture.navigator->toastActionLabel(), QStringLiteral("Add"));
    // An action takes the place of the close button; the plain toast above had one.
    EXPECT_FALSE(fixture.navigator->toastShowClose());
    // Triggering the action runs its callback once and also hides the bar.
    fixture.navigator->triggerToastAction();
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(fixture.navigator->toastVisible());

    fixture.port.showErrorToast(QStringLiteral("<b>Address in use</b>"));
    // The markup comes through unchanged: the port neither strips nor escapes the text.
    EXPECT_EQ(fixture.navigator->toastMessage(), QStringLiteral("<b>Address in use</b>"));
    EXPECT_TRUE(fixture.navigator->toastError());
    EXPECT_TRUE(fixture.navigator->toastShowClose());
    EXPECT_EQ(fixture.navigator->toastIcon(), ui::kErrorToastIcon);

    fixture.port.raiseAppWindow();
    // The port does not raise a window itself but calls the function given to it, which here
    // counts.
    EXPECT_EQ(fixture.raised, 1);
}

} // namespace
