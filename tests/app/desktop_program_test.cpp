/*
 * Starts the real desktop program inside the test process, with settings kept in memory, and
 * checks its window, server and language switching. startProgram takes the real start-up steps and
 * replaces two of them: the loading of settings and the probe for a running copy. The tests then
 * look at the live objects through the returned program, and wait with runUntil or awaitTask where
 * the work finishes in the event loop.
 */
#include "app/desktop_program.h"
#include "app/launch_arguments.h"
#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/security_context.h"
#include "core/settings_keys.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "support/async.h"
#include "support/await_task.h"
#include "ui/desktop_shell.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;
namespace keys = zarvelo::core::settings_keys;

namespace {

quint16 freePort()
{
    // listen() without a port lets the system pick a free one. The probe closes its socket on
    // return, which leaves the number for the program to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The real start-up with the settings in memory and no other copy running.
std::unique_ptr<app::DesktopProgram> startProgram(const QStringList &arguments, quint16 port)
{
    const StoredSecurityContext identity = generateSecurityContext();
    StoreValue settings{{keys::port, port},
                        {"key", identity.privateKey.toStdString()},
                        {"cert", identity.certificate.toStdString()},
                        {"fingerprint", identity.certificateHash.toStdString()}};
    auto persistence = std::make_shared<PersistenceService>(
        std::make_shared<MemoryKeyValueStore>(std::move(settings)), QStringLiteral("/tmp/inbox"));
    app::StartupSteps steps = app::desktopStartupSteps();
    steps.loadSettings = [persistence]() -> QCoro::Task<std::shared_ptr<PersistenceService>> {
        co_return persistence;
    };
    // Answering no without touching the network lets start-up carry on even if a copy is running
    // on this machine.
    steps.probeRunningInstance = [](StoredSecurityContext, int) -> QCoro::Task<bool> {
        co_return false;
    };
    auto started = awaitTask(app::appMain(arguments, std::move(steps)));
    if (!started)
        return nullptr;
    return std::make_unique<app::DesktopProgram>(std::move(*started), app::startsHidden(arguments));
}

TEST(DesktopProgram, AHiddenStartKeepsTheWindowHiddenAndStillStartsTheServer)
{
    const quint16 port = freePort();
    auto program = startProgram({QStringLiteral("/startup")}, port);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->shell().window().isVisible());

    auto &server = program->container().read(serverStateProvider);
    // The server comes up asynchronously, so its state is awaited first; comparing the port then
    // shows that the stored setting was used.
    ASSERT_TRUE(runUntil([&] { return server.state().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(server.state()->port, int(port));
}

TEST(DesktopProgram, TheShownWindowCarriesTheRootWithItsWelcomeSwitch)
{
    auto program = startProgram({}, freePort());
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->shell().window().isVisible());
    auto *view = qobject_cast<QQuickView *>(program->shell().window().quickWindow());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->rootObject(), nullptr);
    EXPECT_EQ(view->rootObject()->property("app").value<QObject *>(), &program->root());
    EXPECT_NE(view->rootObject()->findChild<QQuickItem *>(QStringLiteral("welcome")), nullptr);

    // Ends the welcome without walking its pages; the root must bring in the completed item at
    // once, since nothing is awaited before the lookup.
    program->root().body()->finishWelcome();
    EXPECT_NE(view->rootObject()->findChild<QQuickItem *>(QStringLiteral("welcome-completed")),
              nullptr);
}

// The settings that the window reads while start-up is still running are the ones whose
// language setter works: the notifier got the catalogue's port when it was made.
TEST(DesktopProgram, TheLanguageChangesWhileTheProgramRuns)
{
    auto program = startProgram({}, freePort());
    ASSERT_NE(program, nullptr);
    SettingsNotifier &settings = program->container().read(settingsProvider);
    awaitTask(settings.setLocale(AppLocale::ar));
    EXPECT_EQ(i18n::currentLocale(), AppLocale::ar);
    EXPECT_EQ(settings.state().locale, AppLocale::ar);
    // A null locale takes back the explicit choice, and the state must then hold nullopt rather
    // than the last language, ar.
    awaitTask(settings.setLocale(std::nullopt));
    EXPECT_EQ(settings.state().locale, std::nullopt);
}

} // namespace
