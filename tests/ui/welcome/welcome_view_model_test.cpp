/*
 * Drives WelcomeViewModel through paging, finishing and a language change, with services that only
 * log their calls. The Welcome fixture builds the model and keeps the log, so a test can check
 * which services ran and in what order. Its failures, trayFails and whileFinishing fields steer
 * the services, and can still be changed after the model is made because the lambdas read them at
 * call time.
 */
#include "core/settings_fakes.h"
#include "ui/welcome/welcome_view_model.h"

#include "core/key_value_store.h"
#include "core/persistence_service.h"
#include "core/settings_notifier.h"
#include "core/state_container.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using zarvelo::test::awaitTask;

namespace {

// Must outlive the models it makes, as their callbacks hold its address. Each test therefore
// declares it before the model.
struct Welcome
{
    core::StateContainer container;
    QStringList calls;
    int failures = 0;
    bool trayFails = false;
    // Runs inside the finish callback, the one point where a test can look at or call the model
    // while a finish is under way.
    std::function<void()> whileFinishing;

    Welcome()
    {
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(core::persistenceProvider,
                         std::make_shared<core::PersistenceService>(
                             std::make_shared<core::MemoryKeyValueStore>(), QStringLiteral("/tmp/x")));
    }

    // Without withFinish the function passed on stays empty, which is how the model is told that
    // the pages were opened again.
    std::unique_ptr<WelcomeViewModel> make(bool withFinish = true)
    {
        WelcomeServices services;
        services.setLocale = [this](core::AppLocale locale) -> QCoro::Task<void> {
            calls << QStringLiteral("setLocale ") + core::languageTag(locale);
            co_return;
        };
        services.initTray = [this] {
            calls << QStringLiteral("initTray");
            // The call is logged before the throw, so the log shows the attempt even when it
            // fails.
            if (trayFails)
                throw std::runtime_error("no tray");
        };
        std::function<QCoro::Task<void>()> finish;
        if (withFinish) {
            finish = [this]() -> QCoro::Task<void> {
                calls << QStringLiteral("finish");
                if (whileFinishing)
                    whileFinishing();
                if (failures > 0) {
                    // Counts down, so with failures at 1 the first attempt throws and the next one
                    // succeeds.
                    --failures;
                    throw core::StoreWriteError("disk full");
                }
                co_return;
            };
        }
        return std::make_unique<WelcomeViewModel>(container, std::move(services),
                                                  std::move(finish));
    }
};

TEST(WelcomeViewModel, ASecondNextDuringTheMoveMovesNoFurther)
{
    Welcome w;
    auto model = w.make();
    QSignalSpy moves(model.get(), &WelcomeViewModel::animateToPage);
    model->next();
    // No page has been reported yet, so the first move still runs and this call must not emit a
    // second signal.
    model->next();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0][0].toInt(), 1);
    EXPECT_TRUE(moves[0][1].toBool());

    // The strip reports the page it reached; "Get started" shows on the last one.
    model->reportPage(1);
    // Ends the move; until then next() is held back, so the following next() depends on this call.
    model->pageAnimationDone();
    model->next();
    model->reportPage(2);
    model->pageAnimationDone();
    EXPECT_TRUE(model->onLastPage());
    // There is no page after the last, so the count of moves stays at 2.
    model->next();
    EXPECT_EQ(moves.size(), 2);
}

TEST(WelcomeViewModel, AFinishThatFailsLeavesThePagesUpWithTheControlsEnabledAgain)
{
    Welcome w;
    w.failures = 1;
    auto model = w.make();
    bool finishingDuringCall = false;
    w.whileFinishing = [&] { finishingDuringCall = model->finishing(); };
    awaitTask(model->finish());
    EXPECT_TRUE(finishingDuringCall);
    EXPECT_FALSE(model->finishing());

    // A second "finish" in the log proves that the failed attempt released the guard; otherwise
    // the user could not try again.
    awaitTask(model->finish());
    EXPECT_EQ(w.calls, QStringList({"finish", "finish"}));
}

TEST(WelcomeViewModel, ASecondFinishWhileTheFirstRunsDoesNothing)
{
    Welcome w;
    auto model = w.make();
    // Calls back into the model from within its own finish. Without a guard this would run the
    // callback again and log a second entry.
    w.whileFinishing = [&] { model->finishWelcomePages(); };
    awaitTask(model->finish());
    EXPECT_EQ(w.calls, QStringList({"finish"}));
}

TEST(WelcomeViewModel, OpenedAgainFinishingOnlyAsksForThePageToClose)
{
    Welcome w;
    auto model = w.make(false);
    QSignalSpy closing(model.get(), &WelcomeViewModel::closeRequested);
    model->finishWelcomePages();
    EXPECT_EQ(closing.size(), 1);
    EXPECT_TRUE(w.calls.isEmpty());
}

TEST(WelcomeViewModel, ALanguageIsStoredThenTheTrayFollowsAndATrayFailureIsHarmless)
{
    Welcome w;
    w.trayFails = true;
    auto model = w.make();
    // The log order matters: the tray is set up again after the locale is stored, and its
    // exception must not fail the language change.
    awaitTask(model->applyLanguage(core::AppLocale::zhHant));
    EXPECT_EQ(w.calls, QStringList({"setLocale zh-Hant", "initTray"}));
}

} // namespace
