/*
 * Drives the program's window through DrivenProgram, which sends JSON commands and returns JSON
 * answers. Each test first enters a network namespace of its own, then connects and waits until
 * homeShell can be found, because commands to items that do not exist yet would fail. After an
 * action that takes effect later, runUntil repeats a question until the answer fits or the time
 * runs out. One test drops a folder and reads the selection, the other changes a quick option and
 * opens the sheet again.
 */
#include "support/async.h"
#include "support/driven_program.h"
#include "support/netns.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// Makes the parent folders too. A failed ASSERT returns only from this helper, so the test is
// marked as failed but carries on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("zarvelo");
}

TEST(ProgramWindow, AFolderDroppedOnTheWindowLandsInTheSendSelection)
{
    QString error;
    // Comes before the program is started, because a child process inherits the network namespace
    // its parent is in.
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);

    const QString folder = makeTempDir() + QStringLiteral("/holiday");
    // Of these three files two are expected: the walk goes down into "day two" and leaves out the
    // name that begins with a dot.
    touch(folder + QStringLiteral("/beach.jpg"));
    touch(folder + QStringLiteral("/.hidden"));
    touch(folder + QStringLiteral("/day two/notes.txt"));

    DrivenProgram program;
    ASSERT_TRUE(program.connect()) << "the driver never listened";
    ASSERT_TRUE(runUntil(
        [&] { return program.send({{"cmd", "find"}, {"name", "homeShell"}})["ok"].toBool(); }, 60s));
    // Start from another tab, so the drop visibly moves to the send tab.
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "navDestination_0"}})["ok"].toBool());
    EXPECT_EQ(program.send({{"cmd", "property"}, {"name", "homeShell"}, {"property", "tab"}})["value"]
                  .toInt(),
              0);

    const QJsonObject dropped = program.send({{"cmd", "drop"}, {"paths", QJsonArray{folder}}});
    ASSERT_TRUE(dropped["ok"].toBool());
    EXPECT_TRUE(dropped["accepted"].toBool());

    QStringList names;
    ASSERT_TRUE(runUntil(
        [&] {
            // Emptied on each poll; otherwise two polls that each saw one name would add up to the
            // two waited for.
            names.clear();
            for (const auto &name : program.send({{"cmd", "selection"}})["names"].toArray())
                names << name.toString();
            return names.size() == 2;
        },
        20s));
    // The order in which the folder was read is not part of the expectation.
    names.sort();
    EXPECT_EQ(names, (QStringList{"beach.jpg", "notes.txt"}));
    // The drop itself has to move the window from tab 0 to tab 1, as no click on the navigation
    // comes between.
    EXPECT_EQ(program.send({{"cmd", "property"}, {"name", "homeShell"}, {"property", "tab"}})["value"]
                  .toInt(),
              1);
    EXPECT_FALSE(program.send({{"cmd", "find"}, {"name", "dropOverlay"}})["visible"].toBool());
}

TEST(ProgramWindow, TheSendTabsFloatingButtonOpensTheQuickOptionsWhichStoreAtOnce)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);

    DrivenProgram program;
    ASSERT_TRUE(program.connect()) << "the driver never listened";
    const auto property = [&](const char *name, const char *property) {
        return program.send({{"cmd", "property"}, {"name", name}, {"property", property}})["value"];
    };
    ASSERT_TRUE(runUntil(
        [&] { return program.send({{"cmd", "find"}, {"name", "homeShell"}})["ok"].toBool(); }, 60s));
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "navDestination_1"}})["ok"].toBool());
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "floatingButton"}})["ok"].toBool());
    ASSERT_TRUE(runUntil(
        [&] { return program.send({{"cmd", "find"}, {"name", "quickOptionsSheet"}})["visible"].toBool(); },
        20s));
    // The state before any tap: overwriting is off and the upload information is on. The later
    // check proves something only because the first switch starts out off.
    EXPECT_FALSE(property("quickOverwriteSwitch", "checked").toBool());
    EXPECT_TRUE(property("quickUploadInfoSwitch", "checked").toBool());
    // Let the sheet finish rising before tapping its rows.
    runUntil([] { return false; }, 500ms);
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "quickOverwrite"}})["ok"].toBool());
    EXPECT_TRUE(runUntil([&] { return property("quickOverwriteSwitch", "checked").toBool(); }, 10s));

    // Closed and opened again, it shows what was stored.
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "quickOptionsClose"}})["ok"].toBool());
    // Waits until the sheet is gone, not merely closing. If the old one were still there, the wait
    // for a visible sheet below could be met by it, and its switch would say nothing about what
    // was stored.
    ASSERT_TRUE(runUntil(
        [&] { return !program.send({{"cmd", "find"}, {"name", "quickOptionsSheet"}})["ok"].toBool(); },
        10s));
    ASSERT_TRUE(program.send({{"cmd", "click"}, {"name", "floatingButton"}})["ok"].toBool());
    ASSERT_TRUE(runUntil(
        [&] { return program.send({{"cmd", "find"}, {"name", "quickOptionsSheet"}})["visible"].toBool(); },
        20s));
    EXPECT_TRUE(property("quickOverwriteSwitch", "checked").toBool());
}

} // namespace
