/*
 * Drives the settings page model and the forms behind its dialogs through SettingsFixture, which
 * supplies settings over a recording store, fake timers, and actions that count their calls. A
 * test sets up state, calls the model or a form, then checks the settings state, the store and the
 * call counters together. Tasks are run with awaitTask; forms that write in the background are
 * waited for with runUntil. Closing the store's gate holds a write open, which lets a test act
 * while a form is still busy. Write counts are cumulative, so tests that write during set-up take
 * a starting mark first.
 */
#include "settings_fixture.h"

#include "core/password_hash.h"
#include "core/settings_keys.h"
#include "support/async.h"
#include "support/await_task.h"
#include "ui/settings/color_form.h"
#include "ui/settings/language_form.h"
#include "ui/settings/network_settings_form.h"
#include "ui/settings/password_form.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace zarvelo::ui;
using namespace std::chrono_literals;

namespace {

// Copies the tail of the recorded keys, so that a test can leave out what its own set-up wrote. A
// start equal to the size gives an empty list; a larger one is out of range.
std::vector<QString> keysFrom(const std::vector<QString> &keys, std::size_t start)
{
    return {keys.begin() + std::ptrdiff_t(start), keys.end()};
}

TEST(SettingsPage, FlippingGridViewSwitchesTheInboxAndTheSendSelectionTogether)
{
    SettingsFixture f;
    awaitTask(f.model->writeSwitch("gridView", false));
    // Compares the whole write log, so this also requires that building the fixture writes
    // nothing. One switch produces two writes, in this order.
    EXPECT_EQ(f.store->writtenKeys, (std::vector<QString>{"grid_view", "upload_grid_view"}));
    EXPECT_FALSE(f.settings().state().gridView);
    EXPECT_FALSE(f.settings().state().uploadGridView);
    EXPECT_FALSE(f.model->gridView());
}

TEST(SettingsPage, TheSameDeviceNameRestartsNothingWhileTheServerRunsButStartsAStoppedOne)
{
    SettingsFixture f;
    awaitTask(f.settings().setDeviceName("Desk"));
    // The running server carries the same name and port as the settings, so the first call below
    // has nothing to change. The second passes a null name, which is ignored too.
    f.setServerRunning("Desk", 49284);
    awaitTask(f.model->applyDeviceName(QStringLiteral("Desk")));
    awaitTask(f.model->applyDeviceName(QString()));
    EXPECT_TRUE(f.calls.restarts.empty());

    // With no server state the unchanged name counts as a request to start. The restart then gets
    // the stored port, 49284, since there is no running server to take one from.
    f.container.read(core::serverStateProvider).setState(std::nullopt);
    awaitTask(f.model->applyDeviceName(QStringLiteral("Desk")));
    ASSERT_EQ(f.calls.restarts.size(), 1u);
    EXPECT_EQ(f.calls.restarts[0], (std::pair<QString, qint64>{"Desk", 49284}));
    EXPECT_EQ(f.calls.cleared, 1);
    EXPECT_EQ(f.calls.scans, 1);
}

TEST(SettingsPage, ARestartWritesBackWhatTheServerReportsThenEmptiesTheListAndScans)
{
    SettingsFixture f;
    // Port 0 differs from the port the fixture's server reports. The request carries 0 and the
    // settings end on 49284, so the final value can only come from the server's answer.
    awaitTask(f.settings().setPort(0));
    awaitTask(f.model->restartAndRescan(QStringLiteral("Laptop")));
    ASSERT_EQ(f.calls.restarts.size(), 1u);
    EXPECT_EQ(f.calls.restarts[0], (std::pair<QString, qint64>{"Laptop", 0}));
    // The server fell back to the default port, and the settings follow it.
    EXPECT_EQ(f.settings().state().deviceName, "Laptop");
    EXPECT_EQ(f.settings().state().port, 49284);
    EXPECT_EQ(f.calls.cleared, 1);
    EXPECT_EQ(f.calls.scans, 1);
}

TEST(SettingsPage, ARestartThatFailsShowsItsErrorAndKeepsTheNameAlreadyStored)
{
    SettingsFixture f;
    auto actions = f.actions();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and rethrown where the task is awaited, not thrown
    // by the plain call.
    actions.restartServer = [](QString, qint64) -> QCoro::Task<std::optional<core::ServerState>> {
        throw std::runtime_error("Address already in use");
        co_return std::nullopt;
    };
    f.model->setActions(actions);
    awaitTask(f.model->applyDeviceName(QStringLiteral("Laptop")));
    // The name is stored before the restart is tried, so it stays "Laptop" when the restart
    // throws.
    EXPECT_EQ(f.settings().state().deviceName, "Laptop");
    EXPECT_TRUE(f.navigator.toastError());
    EXPECT_TRUE(f.navigator.toastMessage().contains("Address already in use"));
    // The list is emptied only after a restart that succeeded; after a failure the old entries
    // remain.
    EXPECT_EQ(f.calls.cleared, 0);
}

TEST(SettingsPage, ConfirmingTheNetworkDialogRestartsAndRestartsMulticastOneSecondLater)
{
    SettingsFixture f;
    // Also when nothing changed: the dialog hands back the stored port.
    awaitTask(f.model->applyNetworkDialogResult(qint64(49284)));
    ASSERT_EQ(f.calls.restarts.size(), 1u);
    EXPECT_EQ(f.calls.restarts[0].second, 49284);
    EXPECT_EQ(f.calls.cleared, 1);
    EXPECT_EQ(f.calls.scans, 1);
    // The fake clock stops one millisecond short of the second and then completes it, which pins
    // the delay exactly without real waiting.
    f.timers->advance(999ms);
    EXPECT_EQ(f.calls.multicastRestarts, 0);
    f.timers->advance(1ms);
    EXPECT_EQ(f.calls.multicastRestarts, 1);

    // A cancelled dialog does nothing at all.
    awaitTask(f.model->applyNetworkDialogResult(std::nullopt));
    // Advances well past the one-second delay, so a multicast restart wrongly scheduled by the
    // cancelled dialog would show in the count.
    f.timers->advance(2s);
    EXPECT_EQ(f.calls.restarts.size(), 1u);
    EXPECT_EQ(f.calls.multicastRestarts, 1);
}

TEST(SettingsPage, AFailedAutostartChangeKeepsTheSwitchAndSaysSo)
{
    SettingsFixture f;
    f.autostartWorks = false;
    // Starts from off, so that the true seen below is the result of the failed change and not a
    // leftover default.
    awaitTask(f.settings().setAutostartSetting(false));
    awaitTask(f.model->applyAutostart(true));
    EXPECT_EQ(f.calls.autostart, std::vector<bool>{true});
    // The wish is stored even though applying it failed; the failure is reported by the toast and
    // does not roll the setting back.
    EXPECT_TRUE(f.settings().state().autostart);
    EXPECT_TRUE(f.model->autostart());
    EXPECT_EQ(f.navigator.toastMessage(), "Failed to edit autostart");
    EXPECT_TRUE(f.navigator.toastError());

    // The earlier toast has to go first, or the last check could not tell an old error from a new
    // one.
    f.navigator.closeToast();
    f.autostartWorks = true;
    awaitTask(f.model->applyAutostart(false));
    EXPECT_FALSE(f.navigator.toastVisible());
}

TEST(SettingsPage, ChoosingAThemeStoresItsName)
{
    SettingsFixture f;
    awaitTask(f.model->applyThemeMode(core::ThemeMode::dark));
    EXPECT_EQ(f.store->value(core::settings_keys::themeMode), core::StoreValue("dark"));
    EXPECT_EQ(f.model->themeLabel(), "Dark");
    f.timers->advance(500ms);
}

TEST(NetworkDialog, OkWritesEveryValueInOrderAndKeepsARejectedRange)
{
    SettingsFixture f;
    awaitTask(f.settings().setScanIpRange(QStringLiteral("10.0.0.1-20")));
    // Marks the end of the set-up writes, because storing the range above is already in the log.
    const std::size_t start = f.store->writtenKeys.size();
    int rejected = 0;
    NetworkSettingsInput input;
    // A mixed input: 53317 is a valid port, 99999 is above the highest port 65535 and so counts as
    // no multicast port, and the range runs backwards from 50 to 10 and is rejected.
    input.portText = "53317";
    input.multicastText = "224.0.0.192:99999";
    input.rangeText = "192.168.0.50-10";
    input.multicastScan = false;
    input.mdnsScan = true;
    input.fullNetScan = false;
    const qint64 port =
        awaitTask(saveNetworkSettings(f.settingsShared(), input, [&] { ++rejected; }));

    EXPECT_EQ(port, 53317);
    EXPECT_EQ(rejected, 1);
    // Clearing a value is logged like a write, which is why multicast_port is listed although it
    // ends up absent from the store. The rejected range is not written at all, so its key is
    // missing here.
    EXPECT_EQ(keysFrom(f.store->writtenKeys, start),
              (std::vector<QString>{"port", "multicast_group", "multicast_port", "multicast_scan",
                                    "mdns_scan", "full_net_scan"}));
    const auto &state = f.settings().state();
    EXPECT_EQ(state.port, 53317);
    EXPECT_EQ(state.multicastPort, std::nullopt);
    EXPECT_FALSE(f.store->contains("multicast_port"));
    EXPECT_FALSE(state.multicastScan);
    // A rejected range leaves the earlier one in place instead of clearing it.
    EXPECT_EQ(state.scanIpRange, QStringLiteral("10.0.0.1-20"));

    // An empty range removes the stored one.
    input.rangeText = "  ";
    awaitTask(saveNetworkSettings(f.settingsShared(), input, [&] { ++rejected; }));
    // The range comes last in the write order, and its removal is logged under its key. Blank text
    // is a valid way to clear it, so the rejection count stays at 1.
    EXPECT_EQ(f.store->writtenKeys.back(), "scan_ip_range");
    EXPECT_FALSE(f.store->contains("scan_ip_range"));
    EXPECT_EQ(rejected, 1);
}

TEST(NetworkDialog, TheFormCannotBeDismissedWhileItWritesAndClosesWithThePort)
{
    SettingsFixture f;
    NetworkSettingsInput initial;
    NetworkSettingsForm form(f.settingsShared(), &f.navigator, f.actions(), initial);
    std::optional<qint64> saved;
    QObject::connect(&form, &NetworkSettingsForm::saved, [&](qint64 port) { saved = port; });

    // The closed gate keeps the first write pending, so save() returns with the form still busy.
    f.store->gate.closed = true;
    form.save("0", "224.0.0.192", "192.168.0.1-99", true, true, true);
    EXPECT_TRUE(form.busy());
    form.save("1234", "", "", true, true, true); // a second press while writing is ignored
    f.store->gate.open();
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }, 5s));
    // The result also shows which press won: the ignored one would have given 1234.
    EXPECT_EQ(*saved, 0); // "0" is stored as typed
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(f.settings().state().port, 0);
    EXPECT_EQ(f.settings().state().scanIpRange, QStringLiteral("192.168.0.1-99"));
    EXPECT_FALSE(form.firewallOffered());
}

TEST(PasswordDialog, KeepsStoresOrRemovesThePassword)
{
    SettingsFixture f;
    {
        PasswordForm form(f.settingsShared(), &f.navigator);
        EXPECT_FALSE(form.passwordSet());
        // The arguments are the lock switch, the typed text and whether to keep a stored password.
        // Locking with no text and nothing to keep is refused, and the form reports false.
        EXPECT_FALSE(awaitTask(form.submitPassword(true, QString(), false)));
        EXPECT_TRUE(awaitTask(form.submitPassword(true, QStringLiteral("4711"), false)));
    }
    EXPECT_EQ(f.settings().state().passwordHash, core::hashPassword("4711"));
    // The flag is set for a password of digits only: true for "4711", false for " secret " further
    // down.
    EXPECT_TRUE(f.settings().state().passwordNum);

    const std::size_t writes = f.store->writtenKeys.size();
    {
        // Opened with a stored password and confirmed at once: nothing is written.
        PasswordForm form(f.settingsShared(), &f.navigator);
        EXPECT_TRUE(form.passwordSet());
        EXPECT_TRUE(awaitTask(form.submitPassword(true, QString(), true)));
        EXPECT_EQ(f.store->writtenKeys.size(), writes);
        EXPECT_TRUE(awaitTask(form.submitPassword(true, QStringLiteral(" secret "), true)));
    }
    // The hash covers the text with its outer spaces, so the password must not be trimmed before
    // hashing.
    EXPECT_EQ(f.settings().state().passwordHash, core::hashPassword(" secret "));
    EXPECT_FALSE(f.settings().state().passwordNum);
    {
        PasswordForm form(f.settingsShared(), &f.navigator);
        // Switching the lock off removes the password whatever the text and the keep flag say.
        EXPECT_TRUE(awaitTask(form.submitPassword(false, QStringLiteral("ignored"), true)));
    }
    EXPECT_FALSE(f.settings().state().passwordHash.has_value());
    EXPECT_FALSE(f.store->contains("password_hash"));
}

TEST(ColorDialog, CancelAfterThreePicksRestoresTheColourOfTheOpening)
{
    // Runs once with no stored colour and once with one, because "none" must come back as none and
    // not as some default.
    for (const std::optional<core::ArgbColor> initial :
         {std::optional<core::ArgbColor>(), std::optional(core::ArgbColor{0xFF123456})}) {
        SettingsFixture f;
        awaitTask(f.settings().setPrimaryColor(initial));
        ColorForm form(f.settingsShared(), std::nullopt);
        for (const QColor picked : {QColor(0xF44336), QColor(0x2196F3), QColor(0x4CAF50)})
            form.pick(picked);
        // pick() starts its write and returns, so the state may be read only once the form is
        // idle.
        ASSERT_TRUE(runUntil([&] { return form.idle(); }, 5s));
        EXPECT_EQ(f.settings().state().primaryColor, core::ArgbColor{0xFF4CAF50});
        // The target is the colour found when the form was built, not the pick before the last.
        form.revertAccentColor();
        ASSERT_TRUE(runUntil([&] { return form.idle(); }, 5s));
        EXPECT_EQ(f.settings().state().primaryColor, initial);
    }
}

TEST(ColorDialog, PicksWhileAWriteIsInFlightWriteOnlyTheLatestAndEndAsShown)
{
    SettingsFixture f;
    ColorForm form(f.settingsShared(), std::nullopt);
    f.store->gate.closed = true;
    form.pick(QColor(0xF44336)); // in flight
    form.pick(QColor(0x2196F3)); // replaced before it is written
    form.pick(QColor(0x4CAF50));
    // The form shows the latest pick at once, while the store still waits on the first.
    EXPECT_EQ(form.color(), QColor(0x4CAF50));
    // The blocked write is already in the log, so its index is this count minus one.
    const std::size_t inFlight = f.store->writtenValues.size();
    f.store->gate.open();
    ASSERT_TRUE(runUntil([&] { return form.idle(); }, 5s));
    std::vector<core::StoreValue> colours;
    for (std::size_t i = inFlight - 1; i < f.store->writtenValues.size(); ++i) {
        // Keys and values are logged in parallel, so one index serves both. The filter leaves out
        // writes to other settings.
        if (f.store->writtenKeys[i] == "primary_color")
            colours.push_back(*f.store->writtenValues[i]);
    }
    // The middle pick, 2196F3, is missing: a newer pick replaces the waiting one instead of
    // joining a queue.
    EXPECT_EQ(colours, (std::vector<core::StoreValue>{0xFFF44336u, 0xFF4CAF50u}));
    EXPECT_EQ(f.settings().state().primaryColor, core::ArgbColor{0xFF4CAF50});

    // While a pick is written, Cancel drops the waiting one and restores the opening's.
    f.store->gate.closed = true;
    form.pick(QColor(Qt::black));
    form.pick(QColor(0xFFFFFF));
    form.revertAccentColor();
    f.store->gate.open();
    ASSERT_TRUE(runUntil([&] { return form.idle(); }, 5s));
    // The form was opened with no colour stored, so Cancel goes back to that, even though two
    // picks were completed in between.
    EXPECT_EQ(f.settings().state().primaryColor, std::nullopt);
}

TEST(ColorDialog, DynamicColourPressedTwiceFromAStoredColourEndsOnTheDefault)
{
    SettingsFixture f;
    awaitTask(f.settings().setPrimaryColor(core::ArgbColor{0xFF123456}));
    ColorForm form(f.settingsShared(), std::nullopt);
    form.toggleDynamicColor();
    EXPECT_TRUE(form.dynamicColor());
    // Pressed again without waiting for the first change to be written. Leaving dynamic colour
    // selects the default; the 123456 stored before is not brought back.
    form.toggleDynamicColor();
    ASSERT_TRUE(runUntil([&] { return form.idle(); }, 5s));
    EXPECT_EQ(f.settings().state().primaryColor, core::kDefaultPrimaryColor);
}

TEST(LanguageDialog, ExportCopiesTheDeliveredSourceWhereTheUserSaysAndReportsAWriteError)
{
    SettingsFixture f;
    const QString dir = makeTempDir();
    QString proposed;
    auto actions = f.actions();
    // The captures live in the closure and not in the coroutine frame, so the form holding these
    // actions must outlive the task. The name is taken by value, which gives the frame its own
    // copy.
    actions.chooseSaveLocation = [&](QString name) -> QCoro::Task<std::optional<QString>> {
        proposed = name;
        co_return dir + "/" + name;
    };
    {
        LanguageForm form(f.settingsShared(), &f.navigator, actions);
        EXPECT_EQ(form.selectedIndex(), 0);
        EXPECT_EQ(form.labels().size(), 23);
        EXPECT_EQ(form.labels().first(), "System");
        awaitTask(form.exportTranslationFile());
    }
    EXPECT_EQ(proposed, "Zarvelo (en).json");
    QFile exported(dir + "/Zarvelo (en).json");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The fixture's asset reader answers with the path it was asked for, so the content shows that
    // "System" exports the English source.
    EXPECT_EQ(exported.readAll(), "{\"asset\":\"assets/i18n/en.json\"}");
    EXPECT_FALSE(f.navigator.toastVisible());

    // The parent folders do not exist, so opening the target for writing fails.
    actions.chooseSaveLocation = [&](QString) -> QCoro::Task<std::optional<QString>> {
        co_return dir + "/missing/folder/file.json";
    };
    LanguageForm failing(f.settingsShared(), &f.navigator, actions);
    awaitTask(failing.exportTranslationFile());
    EXPECT_TRUE(f.navigator.toastError());
}

TEST(LanguageDialog, AChoiceSwitchesAndStoresTheLanguageRebuildsTheTrayAndCloses)
{
    SettingsFixture f;
    LanguageForm form(f.settingsShared(), &f.navigator, f.model->actions());
    int closed = 0;
    QObject::connect(&form, &LanguageForm::done, [&] { ++closed; });
    awaitTask(form.chooseLanguage(core::AppLocale::de));
    EXPECT_EQ(f.localePort->applied, std::vector<QString>{"de"});
    EXPECT_EQ(f.store->value(core::settings_keys::locale), core::StoreValue("de"));
    EXPECT_EQ(f.calls.trayBuilds, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(form.selectedIndex(), 4);

    // A tray that cannot be rebuilt changes nothing; a failed switch shows its error.
    auto actions = f.model->actions();
    // A throwing tray build is swallowed: the language change still completes and no toast
    // appears.
    actions.initTray = [] { throw std::runtime_error("no tray"); };
    LanguageForm second(f.settingsShared(), &f.navigator, actions);
    awaitTask(second.chooseLanguage(std::nullopt));
    // Choosing the system language removes the key instead of storing a value for it.
    EXPECT_FALSE(f.store->contains(core::settings_keys::locale));
    EXPECT_FALSE(f.navigator.toastVisible());
    f.localePort->fail = true;
    awaitTask(second.chooseLanguage(core::AppLocale::ja));
    EXPECT_TRUE(f.navigator.toastError());
    // The previous choice already removed the key, so its absence shows that a failed switch
    // stores nothing.
    EXPECT_FALSE(f.store->contains(core::settings_keys::locale));
}

TEST(LanguageDialog, TheRealProgramShipsEveryTranslationSource)
{
    SettingsFixture f;
    // Uses the program's own actions in place of the fixture's, so the assets are really read. The
    // system entry is included and resolves to the English file.
    const SettingsActions real = settingsActionsOf(f.container, [] {});
    for (const auto &entry : languageEntries())
        EXPECT_FALSE(real.readAsset(translationAssetPath(entry)).isEmpty());
}

} // namespace
