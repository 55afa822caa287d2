/*
 * Checks how the program enters itself for start at login: an XdgAutostartEntry knows the desktop
 * file's place and text, setAutostart creates or removes it and answers whether that worked, and
 * applyAutostartSetting does so from the stored setting. The tests read the file back from the
 * folder named by XDG_CONFIG_HOME. That folder is shared between them, so what one leaves behind
 * can be seen by the next.
 */
#include "core/persistence_service.h"
#include "core/platform/autostart.h"
#include "core/settings_keys.h"
#include "settings_fakes.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;

namespace {

// A file that can't be opened reads as an empty string, so a missing entry shows up as a failed
// comparison.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(Autostart, TheEntryLivesInTheAutostartFolderOfTheUsersConfigHome)
{
    XdgAutostartEntry entry(QStringLiteral("Zarvelo"), QStringLiteral("/usr/bin/zarvelo"));
    EXPECT_EQ(entry.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") +
                                    QStringLiteral("/autostart/Zarvelo.desktop"));
}

TEST(Autostart, EnablingCreatesTheEntryDisablingRemovesItAndAnExistingEntryIsLeftAlone)
{
    const auto entry = std::make_shared<XdgAutostartEntry>(QStringLiteral("Zarvelo"),
                                                           QStringLiteral("/opt/Zarvelo App/zarvelo"));

    EXPECT_TRUE(awaitTask(setAutostart(entry, true)));
    // The path holds a space and is therefore quoted. "/startup" is the argument that
    // app::startsHidden recognizes, so a start at login shows no window.
    EXPECT_EQ(readFile(entry->filePath()),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Zarvelo\n"
                             "Exec=\"/opt/Zarvelo App/zarvelo\" /startup\n"));

    // The user's own edits to an existing entry survive enabling again.
    QFile edited(entry->filePath());
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("[Desktop Entry]\nExec=/elsewhere/zarvelo /startup\n");
    // Closing writes out the buffered text, so setAutostart finds the edited file complete.
    edited.close();
    EXPECT_TRUE(awaitTask(setAutostart(entry, true)));
    EXPECT_EQ(readFile(entry->filePath()),
              QStringLiteral("[Desktop Entry]\nExec=/elsewhere/zarvelo /startup\n"));

    EXPECT_TRUE(awaitTask(setAutostart(entry, false)));
    EXPECT_FALSE(QFile::exists(entry->filePath()));
    // Disabling with no entry left still counts as success, so callers need not check first.
    EXPECT_TRUE(awaitTask(setAutostart(entry, false)));
}

// Writing the entry waits for the disk; the thread that asked must not.
TEST(Autostart, TheEntryIsWrittenOffTheCallersThread)
{
    struct ThreadOfChange final : AutostartEntry
    {
        QThread *changedOn = nullptr;
        // Has to be false: an existing entry is left alone, so create() would not be called and no
        // thread would be noted.
        bool exists() const override { return false; }
        void create() override { changedOn = QThread::currentThread(); }
        void remove() override {}
    };
    const auto entry = std::make_shared<ThreadOfChange>();
    EXPECT_TRUE(awaitTask(setAutostart(entry, true)));
    // Checked first because a null pointer also differs from the current thread, and the next line
    // would pass without create() having run.
    ASSERT_NE(entry->changedOn, nullptr);
    EXPECT_NE(entry->changedOn, QThread::currentThread());
}

TEST(Autostart, TheExecLineCarriesAnyProgramPathUnchangedThroughTheDesktopFileEscapes)
{
    // Quoting first (\" \` \$ \\ inside double quotes, %% for %), then the file's own
    // string escapes double every backslash again.
    struct Case
    {
        QString path;
        // Raw strings, so this is the text exactly as it stands in the file. A quote becomes \"
        // and then \\", and one backslash becomes two and then four. The line break takes only the
        // second step and stays \n with a single backslash.
        QString exec;
    } cases[] = {
        {"/usr/bin/zarvelo", R"("/usr/bin/zarvelo" /startup)"},
        {"/home/a b/My Apps/zarvelo", R"("/home/a b/My Apps/zarvelo" /startup)"},
        {R"(/opt/it's "odd"/zarvelo)", R"("/opt/it's \\"odd\\"/zarvelo" /startup)"},
        {R"(/opt/back\slash/zarvelo)", R"("/opt/back\\\\slash/zarvelo" /startup)"},
        {"/opt/100%/$HOME/`x`/zarvelo", R"("/opt/100%%/\\$HOME/\\`x\\`/zarvelo" /startup)"},
        {"/opt/new\nline/zarvelo", R"("/opt/new\nline/zarvelo" /startup)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(desktopExecValue({c.path, QStringLiteral("/startup")}), c.exec)
            << c.path.toStdString();
    }
}

TEST(Autostart, AnEntryThatCannotBeWrittenAnswersFalseAndIsLogged)
{
    // Created before the attempt, so the failure is logged while the capture is listening.
    LogCapture logs;
    // The config home is a plain file: no folder can be made below it.
    const QString blocker = makeTempDir() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The third argument takes the place of the config home. The autostart folder would have to be
    // made inside a plain file, which fails whatever rights the user has.
    const auto entry = std::make_shared<XdgAutostartEntry>(
        QStringLiteral("Zarvelo"), QStringLiteral("/usr/bin/zarvelo"), blocker);

    EXPECT_FALSE(awaitTask(setAutostart(entry, true)));
    EXPECT_TRUE(logs.allText().contains(
        QStringLiteral("[AutoStartHelper] Failed to save auto start entry")));
}

TEST(Autostart, TheSettingIsAppliedToThisProgramsOwnEntry)
{
    // The order matters: the first round leaves an entry for the second to remove. The other way
    // round, the disabled case could pass without anything being done.
    for (const bool enabled : {true, false}) {
        StateContainer container;
        container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
        container.supply(persistenceProvider, std::make_shared<PersistenceService>(
                                                  std::make_shared<MemoryKeyValueStore>(StoreValue{
                                                      {settings_keys::autostart, enabled}}),
                                                  QStringLiteral("/tmp/inbox")));
        awaitTask(applyAutostartSetting(container));
        const QString file =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Zarvelo.desktop");
        EXPECT_EQ(QFile::exists(file), enabled);
        if (enabled) {
            // The entry has to point at the running test binary, escaped in the same way as any
            // other path.
            EXPECT_TRUE(readFile(file).contains(desktopExecValue(
                {QCoreApplication::applicationFilePath(), QStringLiteral("/startup")})));
        }
    }
}

} // namespace
