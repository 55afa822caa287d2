/*
 * Drives the program from outside through named commands (click, find, invoke) and checks both
 * what its window shows and what its settings file holds. Steps wait with runUntil until the
 * expected item or value appears, as the program works on its own time. Each test first enters its
 * own network namespace, and storedSettings reads the file again on every call, so it can be
 * polled too.
 */
#include "app/driven_program.h"
#include "support/async.h"
#include "support/netns.h"
#include "support/test_env.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The settings file of the program started under the test's HOME.
QJsonObject storedSettings()
{
    // The file is looked for anywhere below HOME, and the first match is read. A missing,
    // unreadable or malformed file gives an empty object, so callers cannot tell these from a file
    // with no entries.
    QDirIterator files(testHome(), {QStringLiteral("settings.json")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool startAndConnect(DrivenProgram &program)
{
    // A failed connect ends the start at once, without the wait of up to 60 seconds for the home
    // shell.
    return program.connect()
           && runUntil([&] { return program.isVisible(QStringLiteral("homeShell")); }, 60s);
}

TEST(ProgramPages, AFirstStartWalksTheWelcomePagesAndTheNextStartGoesStraightHome)
{
    QString error;
    // The namespace is entered before the program is made, so that it starts inside it.
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    {
        // The inner scope ends the first program before the second one starts on the same settings
        // file.
        DrivenProgram program;
        ASSERT_TRUE(startAndConnect(program));
        ASSERT_TRUE(runUntil([&] { return program.isVisible("welcome_next_page"); }, 30s));
        // Two presses move the index to 1 and then to 2, where the finish button is expected.
        for (int page = 1; page <= 2; ++page) {
            program.send({{"cmd", "click"}, {"name", "welcome_next_page"}});
            ASSERT_TRUE(runUntil(
                [&] { return program.property("welcomePages", "currentIndex").toInt() == page; },
                10s));
            // The move takes 700 ms; a press during it would be ignored.
            runUntil([] { return false; }, 900ms);
        }
        ASSERT_TRUE(runUntil([&] { return program.isVisible("welcome_get_started"); }, 10s));
        program.send({{"cmd", "click"}, {"name", "welcome_get_started"}});
        ASSERT_TRUE(runUntil(
            [&] { return program.send({{"cmd", "find"}, {"name", "welcome-completed"}})["ok"].toBool(); },
            20s));
        EXPECT_TRUE(storedSettings().value(QStringLiteral("welcome_completed")).toBool());
    }
    DrivenProgram again;
    ASSERT_TRUE(startAndConnect(again));
    EXPECT_TRUE(again.send({{"cmd", "find"}, {"name", "welcome-completed"}})["ok"].toBool());
    EXPECT_FALSE(again.send({{"cmd", "find"}, {"name", "welcome_next_page"}})["ok"].toBool());
}

TEST(ProgramPages, TheDiagnosticsPageCopiesTheRealDetailsAndTheResetWipesTheSettings)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    DrivenProgram program;
    ASSERT_TRUE(startAndConnect(program));
    ASSERT_TRUE(program.closeWelcome());
    // Waiting for the certificate ensures that there is something to wipe; settings still empty
    // from the start would satisfy the reset check below.
    ASSERT_TRUE(runUntil([&] { return storedSettings().contains(QStringLiteral("cert")); }, 20s));

    ASSERT_TRUE(program.send({{"cmd", "invoke"}, {"name", "windowRoot"}, {"property", "pages"},
                              {"method", "openDiagnostics"}})["ok"].toBool());
    ASSERT_TRUE(runUntil([&] { return program.isVisible("diagnosticsPage"); }, 10s));
    program.send({{"cmd", "click"}, {"name", "diagnosticsInfoTab"}});
    ASSERT_TRUE(runUntil([&] { return program.isVisible("infoBlockValue_3"); }, 10s));
    const QString os = program.property("infoBlockValue_3", "text").toString();
    EXPECT_FALSE(os.startsWith(QStringLiteral("Windows"))) << os.toStdString();
    // Two line breaks mean a value of three lines.
    EXPECT_EQ(os.count(QLatin1Char('\n')), 2) << os.toStdString();

    // The buttons sit below the blocks, beyond the window's height: pressed through the page.
    ASSERT_TRUE(program.send({{"cmd", "invoke"}, {"name", "diagnosticsPage"}, {"property", "model"},
                              {"method", "copyDiagnostics"}})["ok"].toBool());
    EXPECT_TRUE(runUntil(
        [&] { return program.property("messageBarText", "text").toString() == "Copied to clipboard"; },
        10s));

    ASSERT_TRUE(program.send({{"cmd", "invoke"}, {"name", "diagnosticsPage"}, {"property", "model"},
                              {"method", "resetAppData"}})["ok"].toBool());
    ASSERT_TRUE(runUntil([&] { return program.isVisible("dialogOk"); }, 10s));
    program.send({{"cmd", "click"}, {"name", "dialogOk"}});
    // Also holds when the file is gone, since storedSettings then returns an empty object.
    ASSERT_TRUE(runUntil([&] { return storedSettings().isEmpty(); }, 20s))
        << QJsonDocument(storedSettings()).toJson().toStdString();
    // The page stays, showing the old values until the program starts again.
    EXPECT_TRUE(program.isVisible("diagnosticsPage"));
}

} // namespace
