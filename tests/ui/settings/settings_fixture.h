/*
 * Provides the settings page's view model with in-memory storage and fake outside calls for tests.
 * SettingsFixture supplies the fakes to a state container, builds the view model on it, and hands
 * it actions that log to ActionCalls and answer according to a few switches. Writes go through
 * RecordingStore, which notes them and then waits at its StoreGate, so a test can close the gate,
 * act while a write is pending, and open it again.
 */
#pragma once

#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/locale_port.h"
#include "core/persistence_service.h"
#include "core/settings_notifier.h"
#include "core/state_container.h"
#include "core/timer_source.h"
#include "support/manual_timers.h"
#include "support/test_env.h"
#include "ui/common/navigator.h"
#include "ui/settings/settings_view_model.h"

#include <coroutine>

#include <memory>

namespace zarvelo::test {

// Holds store writes back until it is opened, so a test can act while one is in flight.
class StoreGate
{
public:
    // Open by default, so writes pass without suspending until a test sets this to true.
    bool closed = false;

    void open()
    {
        closed = false;
        // The list is detached before anything is resumed. A resumed coroutine may close the gate
        // and wait again, and that must not change the list being walked.
        for (const auto handle : std::exchange(m_waiting, {}))
            handle.resume();
    }

    auto wait()
    {
        struct Awaiter
        {
            StoreGate *gate;
            // Evaluated at the moment of co_await: with the gate open, the coroutine goes on
            // without being queued.
            bool await_ready() const noexcept { return !gate->closed; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                // Handles are resumed in order of arrival. They do not own their coroutines, so a
                // waiting write must still exist when the gate opens.
                gate->m_waiting.push_back(handle);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

// A store in memory that remembers every key written, in order, and can hold writes back.
class RecordingStore final : public core::MemoryKeyValueStore
{
public:
    std::vector<QString> writtenKeys;
    // Runs parallel to writtenKeys: the entry at an index is the value for the key at the same
    // index.
    std::vector<std::optional<core::StoreValue>> writtenValues;
    StoreGate gate;

    QCoro::Task<> apply(std::vector<core::StoreChange> changes) override
    {
        // Recorded before the gate, so a test sees what was asked for while value still returns
        // the old content. The store itself changes only after the wait.
        for (const auto &change : changes) {
            writtenKeys.push_back(change.key);
            writtenValues.push_back(change.value);
        }
        co_await gate.wait();
        applyBlocking(std::move(changes));
    }
    std::optional<core::StoreValue> value(const QString &key) const override
    {
        return MemoryKeyValueStore::value(key);
    }
};

// Records the language switches the settings ask for; one that is told to fail throws.
class ScriptedLocalePort final : public core::LocalePort
{
public:
    std::vector<QString> applied;
    bool fail = false;

    QCoro::Task<> applyLocaleTag(QString tag) override { return applyLocale(std::move(tag)); }
    // Logged under the word "device" in the same list, which keeps its order relative to the
    // tagged switches visible.
    QCoro::Task<> followDeviceLocale() override { return applyLocale(QStringLiteral("device")); }
    QCoro::Task<> applyLocale(QString tag) override
    {
        // Noted before the failure check, so a switch that throws appears in the list as well. The
        // exception reaches whoever awaits the task.
        applied.push_back(tag);
        if (fail)
            throw std::runtime_error("no such catalogue");
        co_return;
    }
};

// What the page called outside the views.
struct ActionCalls
{
    // Alias and port as they were asked for, noted even when the start is refused or the port is
    // replaced.
    std::vector<std::pair<QString, qint64>> restarts;
    int cleared = 0;
    int scans = 0;
    int multicastRestarts = 0;
    std::vector<bool> autostart;
    int trayBuilds = 0;
};

// The settings page's view model over settings in memory, fake outside calls and manual
// timers; the server "runs" with whatever it is restarted with unless told otherwise.
struct SettingsFixture
{
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    core::StateContainer container;
    std::shared_ptr<ScriptedLocalePort> localePort = std::make_shared<ScriptedLocalePort>();
    // Must come before timers, which are constructed from it.
    core::ManualClock clock;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>(clock);
    ui::Navigator navigator;
    ActionCalls calls;
    bool serverStarts = true;
    bool autostartWorks = true;
    // Declared last so that it is destroyed first, while the container, the navigator and the call
    // log it works with are still alive.
    std::unique_ptr<ui::SettingsViewModel> model;

    SettingsFixture()
    {
        // The fakes are supplied before the view model is built on the container, so that it finds
        // them from the start.
        container.supply(core::persistenceProvider,
                         std::make_shared<core::PersistenceService>(store, makeTempDir()));
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(localePort));
        container.supply(core::dynamicColorsProvider, std::optional<core::SystemColors>());
        container.supply(core::timerSourceProvider, std::shared_ptr<core::TimerSource>(timers));
        navigator.setMounted(true);
        model = std::make_unique<ui::SettingsViewModel>(container, &navigator, actions());
    }

    // Most callbacks hold a pointer to the fixture, so it must not be moved or copied once the
    // model exists.
    ui::SettingsActions actions()
    {
        ui::SettingsActions a;
        a.restartServer = [this](QString alias,
                                 qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
            calls.restarts.emplace_back(alias, port);
            auto &server = container.read(core::serverStateProvider);
            if (!serverStarts) {
                // The state in the container and the returned value agree on either path: both
                // empty after a refused start, both the new state after a good one.
                server.setState(std::nullopt);
                co_return std::nullopt;
            }
            core::ServerState state;
            state.alias = alias;
            // The server listens on the default port for one outside the range.
            state.port = port >= 1 && port <= 65535 ? port : 49284;
            server.setState(state);
            co_return state;
        };
        a.clearNearbyDevices = [this] { ++calls.cleared; };
        a.runNetworkChangedScan = [this]() -> QCoro::Task<void> {
            ++calls.scans;
            co_return;
        };
        a.restartMulticastDiscovery = [this]() -> QCoro::Task<bool> {
            ++calls.multicastRestarts;
            co_return true;
        };
        a.setAutostart = [this](bool enable) -> QCoro::Task<bool> {
            calls.autostart.push_back(enable);
            // The request is logged either way; autostartWorks decides only the answer.
            co_return autostartWorks;
        };
        a.initTray = [this] { ++calls.trayBuilds; };
        a.openExternalLink = [](QUrl) {};
        a.firewallOffered = [] { return false; };
        a.updateFirewallRules = [](QString, QString) {};
        // The path is echoed in a small JSON text, so a test can tell which asset was read: "x"
        // gives {"asset":"x"}.
        a.readAsset = [](QString path) {
            return QByteArray("{\"asset\":\"") + path.toUtf8() + "\"}";
        };
        a.chooseSaveLocation = [](QString) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        return a;
    }

    core::SettingsNotifier &settings() { return container.read(core::settingsProvider); }
    std::shared_ptr<core::SettingsNotifier> settingsShared()
    {
        return container.readShared(core::settingsProvider);
    }
    // Sets the running server directly, without passing through restartServer, so calls.restarts
    // stays as it was. The port is taken as given, with no range check.
    void setServerRunning(QString alias, qint64 port)
    {
        core::ServerState state;
        state.alias = std::move(alias);
        state.port = port;
        container.read(core::serverStateProvider).setState(state);
    }
};

} // namespace zarvelo::test
