/*
 * Runs app::appMain on faked steps and checks what start-up does and in which order.
 * RecordingStartup supplies the steps: its lambdas and its nested Desktop append to one journal,
 * which the tests compare once awaitTask has run the start to its end. Flags set on it beforehand
 * make the probe or the tray fail, or let a running copy answer. Two smaller parts stand apart
 * from the sequence: how the arguments choose the log level and a hidden start, and how
 * readSystemColors chooses between a palette and an accent color.
 */
#include "app/launch_arguments.h"
#include "app/startup_sequence.h"
#include "app/system_colors_reader.h"
#include "core/core_providers.h"
#include "core/key_value_store.h"
#include "core/security_context.h"
#include "core/settings_keys.h"
#include "core/settings_fakes.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;
namespace keys = zarvelo::core::settings_keys;

namespace {

// Every outside step of start-up as a line in one journal, so the order is the test.
struct RecordingStartup
{
    // The texts are compared exactly, so a change of wording or number format in a step below
    // changes what the tests must expect.
    QStringList journal;
    bool runningCopyAnswers = false;
    bool probeThrows = false;
    bool trayThrows = false;
    // Kept here as well as handed out, so a test can check that the container holds this very
    // object and not an equal one.
    std::shared_ptr<PersistenceService> persistence;
    std::optional<SystemColors> colors = SystemColors{ColorScheme{0xff112233}};
    std::shared_ptr<LocalePort> localePort = std::make_shared<zarvelo::test::RecordingLocalePort>();

    // The three values are written after the caller's own, so they replace any passed under the
    // same names. The fingerprint "f" comes back as the certificateHash in the journal line "probe
    // 49284 as f".
    explicit RecordingStartup(StoreValue settings = StoreValue::object())
    {
        settings["key"] = "k";
        settings["cert"] = "c";
        settings["fingerprint"] = "f";
        persistence = std::make_shared<PersistenceService>(
            std::make_shared<MemoryKeyValueStore>(std::move(settings)),
            QStringLiteral("/tmp/inbox"));
    }

    struct Desktop final : app::StartupDesktop
    {
        // A reference, so the RecordingStartup has to outlive the desktop that appMain hands back.
        // The tests declare it before the result, which makes it the last to be destroyed.
        RecordingStartup &owner;
        explicit Desktop(RecordingStartup &o)
            : owner(o)
        {}
        void initTray() override
        {
            // Written before the throw, so the attempt stands in the journal even when the tray
            // fails.
            owner.journal << "initTray";
            if (owner.trayThrows)
                throw std::runtime_error("no tray here");
        }
        QCoro::Task<void> setupWindow() override
        {
            owner.journal << "setupWindow";
            co_return;
        }
        void showAppWindow() override { owner.journal << "showAppWindow"; }
    };

    // The lambdas capture this, so the object must neither move nor die while the start runs.
    // createDesktop is filled in even when desktop is false; a journal without its line then shows
    // that appMain did not call it.
    app::StartupSteps steps(bool desktop = true)
    {
        app::StartupSteps s;
        s.localePort = localePort;
        s.setLogLevel = [this](LogLevel level) {
            journal << QStringLiteral("logLevel %1").arg(int(level));
        };
        s.loadSettings = [this]() -> QCoro::Task<std::shared_ptr<PersistenceService>> {
            journal << "loadSettings";
            co_return std::shared_ptr<PersistenceService>(persistence);
        };
        s.bindPluralRules = [this]() -> QCoro::Task<void> {
            journal << "pluralRules";
            co_return;
        };
        s.desktop = desktop;
        s.probeRunningInstance = [this](StoredSecurityContext identity,
                                        int port) -> QCoro::Task<bool> {
            journal << QStringLiteral("probe %1 as %2").arg(port).arg(identity.certificateHash);
            // Thrown inside a coroutine, so the caller meets the failure when it awaits the task,
            // not when it calls the step.
            if (probeThrows)
                throw std::runtime_error("refused");
            co_return runningCopyAnswers;
        };
        s.createDesktop =
            [this](StateContainer &container) -> std::unique_ptr<app::StartupDesktop> {
            // Notes what the container holds at this moment. If the desktop were created before
            // the settings or the locale port were supplied, the line would say "missing" and the
            // comparison would fail.
            journal << QStringLiteral("createDesktop (settings %1, locale port %2)")
                           .arg(container.has(persistenceProvider) ? "supplied" : "missing",
                                container.has(localePortProvider) ? "supplied" : "missing");
            return std::make_unique<Desktop>(*this);
        };
        s.deviceRawInfo = [this]() -> QCoro::Task<DeviceRawInfo> {
            journal << "deviceRawInfo";
            co_return DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux")};
        };
        s.readSystemColors = [this]() -> QCoro::Task<std::optional<SystemColors>> {
            journal << "systemColors";
            co_return colors;
        };
        return s;
    }
};

TEST(StartupArguments, VerboseAndHiddenStartAreWholeCaseSensitiveArgumentsAnywhere)
{
    struct Case
    {
        QStringList arguments;
        LogLevel level;
        bool hidden;
    };
    // The fourth row asks for both things at once, so neither argument may hide the other. The
    // last two rows are near misses: "--verbose=1" and "-startup " with its trailing space must
    // change nothing.
    const std::vector<Case> cases{
        {{}, LogLevel::Info, false},
        {{"-v"}, LogLevel::All, false},
        {{"x", "--verbose"}, LogLevel::All, false},
        {{"/startup", "-v"}, LogLevel::All, true},
        {{"-startup"}, LogLevel::Info, true},
        {{"-V", "-verbose", "--Verbose", "--verbose=1", "v"}, LogLevel::Info, false},
        {{"/Startup", "--startup", "startup", "-startup "}, LogLevel::Info, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(app::logLevelFor(c.arguments), c.level) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(app::startsHidden(c.arguments), c.hidden) << c.arguments.join(' ').toStdString();
    }
}

TEST(StartupSequence, RunsEachStepInOrderAndSuppliesTheFourOutsideValues)
{
    RecordingStartup startup;
    const QStringList arguments{"--verbose", "extra"};
    auto started = awaitTask(app::appMain(arguments, startup.steps()));

    ASSERT_TRUE(started.has_value());
    // "--verbose" selects LogLevel::All, which prints as 0. These settings name no port, so the
    // probe goes to 49284.
    EXPECT_EQ(startup.journal,
              (QStringList{"logLevel 0", "loadSettings", "pluralRules", "probe 49284 as f",
                           "createDesktop (settings supplied, locale port supplied)", "initTray", "setupWindow",
                           "showAppWindow", "deviceRawInfo", "systemColors"}));
    StateContainer &container = *started->container;
    // Shared pointers compare by address, so this holds only if the container gives out the same
    // object that loadSettings returned.
    EXPECT_EQ(container.readShared(persistenceProvider), startup.persistence);
    EXPECT_EQ(container.readShared(localePortProvider), startup.localePort);
    EXPECT_EQ(container.read(deviceRawInfoProvider),
              (DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux")}));
    EXPECT_EQ(container.read(launchArgumentsProvider), arguments);
    EXPECT_EQ(container.read(dynamicColorsProvider), startup.colors);
    EXPECT_NE(started->desktop, nullptr);
}

TEST(StartupSequence, ARunningCopyThatAnswersEndsTheStartBeforeTrayWindowAndContainer)
{
    // The stored port takes the place of 49284, which is why the journal below reads "probe 53317
    // as f".
    RecordingStartup startup(StoreValue{{keys::port, 53317}});
    startup.runningCopyAnswers = true;
    const auto started = awaitTask(app::appMain({"/startup"}, startup.steps()));
    EXPECT_FALSE(started.has_value());
    // The journal has to stop at the probe: a createDesktop line would mean a second copy had
    // begun to build its own tray and window.
    EXPECT_EQ(startup.journal,
              (QStringList{"logLevel 800", "loadSettings", "pluralRules", "probe 53317 as f"}));
}

TEST(StartupSequence, AHiddenStartSetsUpTrayAndWindowButDoesNotShowTheWindow)
{
    for (const QString &argument : {QStringLiteral("/startup"), QStringLiteral("-startup")}) {
        // A fresh recorder for each spelling; with a shared one, the lines of the first start
        // could satisfy the checks on the second.
        RecordingStartup startup;
        ASSERT_TRUE(awaitTask(app::appMain({argument}, startup.steps())).has_value());
        EXPECT_TRUE(startup.journal.contains("setupWindow"));
        EXPECT_TRUE(startup.journal.contains("initTray"));
        EXPECT_FALSE(startup.journal.contains("showAppWindow")) << argument.toStdString();
    }
}

TEST(StartupSequence, AFailingProbeOrTrayNeverStopsTheStart)
{
    RecordingStartup startup;
    startup.probeThrows = true;
    startup.trayThrows = true;
    std::vector<LogRecord> records;
    // The listener refers to the local records, so the previous one goes back before the first
    // ASSERT, which could otherwise leave the test with a dangling listener in place.
    auto previous = Logger::setRootListener([&](const LogRecord &r) { records.push_back(r); });
    const auto started = awaitTask(app::appMain({}, startup.steps()));
    Logger::setRootListener(std::move(previous));

    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(startup.journal.contains("showAppWindow"));
    // Exactly one record: a refused probe counts as no running copy and is not logged here, while
    // the tray's failure gives a warning that carries the exception's text.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].loggerName, QStringLiteral("Init"));
    EXPECT_EQ(records[0].level, LogLevel::Warning);
    EXPECT_EQ(records[0].message, QStringLiteral("Initializing tray failed: no tray here"));
}

TEST(StartupSequence, WithoutADesktopThereIsNoProbeTrayOrWindow)
{
    RecordingStartup startup;
    // The color step still runs without an answer, and the container must then give an empty value
    // instead of failing on a missing one.
    startup.colors.reset();
    const auto started = awaitTask(app::appMain({}, startup.steps(false)));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->desktop, nullptr);
    EXPECT_EQ(startup.journal, (QStringList{"logLevel 800", "loadSettings", "pluralRules",
                                            "deviceRawInfo", "systemColors"}));
    EXPECT_EQ(started->container->read(dynamicColorsProvider), std::nullopt);
}

TEST(StartupSequence, AFailingSettingsStepEndsTheStartWithItsFailure)
{
    RecordingStartup startup;
    auto steps = startup.steps();
    // Replaces a single step and keeps the rest, so the failure can come from nowhere but the
    // settings.
    steps.loadSettings = []() -> QCoro::Task<std::shared_ptr<PersistenceService>> {
        throw std::runtime_error("settings unreadable");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling through the task.
        co_return std::shared_ptr<PersistenceService>{};
    };
    EXPECT_THROW(awaitTask(app::appMain({}, std::move(steps))), std::runtime_error);
}

// A platform whose answers a test chooses; "throw" makes that query fail.
struct ScriptedColors final : app::SystemColorSource
{
    std::optional<ColorScheme> palette;
    std::optional<quint32> accent;
    // Each flag is looked at before the value it belongs to, so a source set to fail does so even
    // if it also holds an answer.
    bool paletteThrows = false;
    bool accentThrows = false;
    std::optional<ColorScheme> corePalette() override
    {
        if (paletteThrows)
            throw std::runtime_error("no palette");
        return palette;
    }
    std::optional<quint32> accentColor() override
    {
        if (accentThrows)
            throw std::runtime_error("no accent");
        return accent;
    }
};

TEST(SystemColors, PaletteWinsOverAccentAndFailedQueriesAreToldButNeverThrown)
{
    struct Case
    {
        const char *name;
        ScriptedColors source;
        std::optional<SystemColors> expected;
        QStringList lines;
    };
    // A struct with virtual functions can't be filled from a braced list, so this sets the fields
    // one by one. The two flags stand for a failing palette and a failing accent, in that order.
    auto source = [](std::optional<ColorScheme> p, std::optional<quint32> a, bool pt, bool at) {
        ScriptedColors s;
        s.palette = p;
        s.accent = a;
        s.paletteThrows = pt;
        s.accentThrows = at;
        return s;
    };
    // The first row offers both 0xff0000ff as palette and 0xffff0000 as accent. Only the palette
    // may come back, with a single line, so the accent is not even reported. In the last row the
    // failed palette query is told first and the accent is still asked.
    std::vector<Case> cases{
        {"palette",
         source(ColorScheme{0xff0000ff}, 0xffff0000, false, false),
         SystemColors{ColorScheme{0xff0000ff}},
         {"dynamic_color: Core palette detected."}},
        {"accent only",
         source(std::nullopt, 0xffff0000, false, false),
         SystemColors{ColorScheme{0xffff0000}},
         {"dynamic_color: Accent color detected."}},
        {"nothing (Linux)", source(std::nullopt, std::nullopt, false, false), std::nullopt, {}},
        {"both fail",
         source(std::nullopt, std::nullopt, true, true),
         std::nullopt,
         {"dynamic_color: Failed to obtain core palette.",
          "dynamic_color: Failed to obtain accent color."}},
        {"palette fails, accent found",
         source(std::nullopt, 0xff00ff00, true, false),
         SystemColors{ColorScheme{0xff00ff00}},
         {"dynamic_color: Failed to obtain core palette.",
          "dynamic_color: Accent color detected."}},
    };
    for (Case &c : cases) {
        QStringList lines;
        EXPECT_EQ(app::readSystemColors(c.source, [&](QString l) { lines << l; }), c.expected)
            << c.name;
        // Compares the whole list, so an extra line, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    app::NoSystemColors none;
    EXPECT_EQ(app::readSystemColors(none, [](QString) {}), std::nullopt);
}

} // namespace
