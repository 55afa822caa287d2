// The real program's window as a person meets it: dialogs that take the keys at once and
// hold the window behind, texts in the catalogue's case, the inbox's wheel, menu and open,
// the send page's filter and a large selection.

#include "core/history_entry.h"
#include "core/record.h"
#include "support/async.h"
#include "support/driven_program.h"
#include "support/netns.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The program's own files under a home of the test's making.
struct ProgramHome
{
    // Members are initialized in the order they are declared, so home has to stay first: the three
    // paths below are built from it.
    QString home = makeTempDir(QStringLiteral("home"));
    // Has to agree with environment(), which sets XDG_DATA_HOME to home + "/data"; otherwise the
    // tests would write and read a settings file the program does not use.
    QString dataDir = home + QStringLiteral("/data/Zarvelo");
    QString settingsPath = dataDir + QStringLiteral("/settings.json");
    QString inbox = dataDir + QStringLiteral("/Inbox");

    // No desktop and no launcher on the path: nothing can open a file.
    QProcessEnvironment environment() const
    {
        // Starts out empty instead of as a copy of this process's environment, so the real home
        // and desktop are not carried over from here.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString());
        environment.insert(QStringLiteral("PATH"), makeTempDir(QStringLiteral("empty-path")));
        return environment;
    }

    // Call it before the program starts, so that the settings are there to be read. It answers
    // false if the file can't be opened or nothing was written; the file is closed on return.
    bool writeSettings(const nlohmann::json &settings) const
    {
        QDir().mkpath(dataDir);
        QFile file(settingsPath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(QByteArray::fromStdString(settings.dump())) > 0;
    }

    nlohmann::json settings() const
    {
        QFile file(settingsPath);
        // With no file yet, the caller gets an empty object, on which value() with a default still
        // works.
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }
};

// One received file from a sender with a long name, its file in the receive folder.
std::string receivedEntry(const ProgramHome &home, int index)
{
    core::HistoryEntry entry;
    // Padded to 32 digits and counted from one: index 0 gives 31 zeros and a 1. Each entry thus
    // has an id of its own.
    entry.id = QStringLiteral("%1").arg(index + 1, 32, 10, QLatin1Char('0'));
    entry.fileName = QStringLiteral("note-%1.txt").arg(index);
    entry.fileType = core::FileType::text;
    // Matches the four bytes of "note" written to the file below.
    entry.fileSize = 4;
    // One millisecond apart, so index 0 is the oldest entry and no two share a time.
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(1765000000000 + index, Qt::UTC);
    // Forty characters filled up with "a": index 3 gives 39 of them and a 3. Different
    // fingerprints make each entry come from a different sender.
    entry.fingerprint = QStringLiteral("%1").arg(index, 40, 16, QLatin1Char('a'));
    entry.alias = QStringLiteral("A sender with a rather long name %1").arg(index);
    QDir().mkpath(home.inbox);
    QFile file(home.inbox + QLatin1Char('/') + entry.fileName);
    file.open(QIODevice::WriteOnly);
    file.write("note");
    // Returned as JSON text, so the "files" setting becomes an array of strings, not of objects.
    return core::jsonText(core::toJsonValue(entry)).toStdString();
}

// Shortens the commands these tests repeat. A field missing from an answer reads as an empty
// string, 0 or false, so the helpers do not fail on an item that isn't there; the caller sees it
// in the value.
struct Program : DrivenProgram
{
    using DrivenProgram::DrivenProgram;

    QJsonValue value(const QString &name, const QString &property)
    {
        return send({{"cmd", "property"}, {"name", name}, {"property", property}})["value"];
    }
    QString focused() { return send({{"cmd", "focused"}})["name"].toString(); }
    QJsonObject found(const QString &name) { return send({{"cmd", "find"}, {"name", name}}); }
    // Asks only whether the item can be found. Where it also has to be on screen, the tests use
    // waitVisible.
    bool exists(const QString &name) { return found(name)["ok"].toBool(); }
    // Clicks the window where the item is, whatever lies on top of it.
    void clickWhere(const QString &name)
    {
        // Aims at the middle: an item at x 100 with a width of 40 is clicked at 120.
        const QJsonObject rect = found(name);
        send({{"cmd", "clickAt"},
              {"x", rect["x"].toDouble() + rect["width"].toDouble() / 2},
              {"y", rect["y"].toDouble() + rect["height"].toDouble() / 2}});
    }
    // The steps stop at the first failure, so closeWelcome is tried only once homeShell is there.
    bool openHome()
    {
        return connect() && runUntil([&] { return exists(QStringLiteral("homeShell")); }, 60s) &&
               closeWelcome();
    }
    // A click can be answered before the tab has changed, so this polls the property and answers
    // false if it doesn't follow within 20 seconds.
    bool showTab(int tab)
    {
        return click(QStringLiteral("navDestination_%1").arg(tab)) &&
               runUntil([&] { return value(QStringLiteral("homeShell"), QStringLiteral("tab")).toInt() == tab; }, 20s);
    }
};

TEST(ProgramWindowInput, DialogsTakeTheKeysAtOnceHoldTheWindowBehindAndKeepTheCataloguesCase)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    ProgramHome home;
    // This name is what the device name field should open with: typing " Two" later has to give
    // "Program Two", which also needs the caret to stand at the end.
    ASSERT_TRUE(home.writeSettings({{"alias", "Program"}}));
    Program program(home.environment());
    ASSERT_TRUE(program.openHome());
    ASSERT_TRUE(program.showTab(3));

    ASSERT_TRUE(program.click("settingsRow_deviceName"));
    ASSERT_TRUE(program.waitVisible("textInputField", 20s));
    EXPECT_TRUE(runUntil([&] { return program.focused() == "textInputField"; }, 10s))
        << "focused: " << program.focused().toStdString();
    EXPECT_EQ(program.value("dialogCancel", "text").toString(), "Cancel");
    // MixedCase draws the text as it is written, so "Cancel" is not turned into capitals by the
    // button's style.
    EXPECT_EQ(program.value("dialogCancel", "font.capitalization").toInt(), int(QFont::MixedCase));

    // A click on the navigation behind the dialog reaches only the dim barrier, which
    // closes the dialog with nothing.
    program.clickWhere("navDestination_0");
    EXPECT_TRUE(runUntil([&] { return !program.exists("textInputField"); }, 10s));
    // Had the click gone through to navDestination_0, the tab would now be 0.
    EXPECT_EQ(program.value("homeShell", "tab").toInt(), 3);

    ASSERT_TRUE(program.click("settingsRow_deviceName"));
    ASSERT_TRUE(program.waitVisible("textInputField", 20s));
    // typeFocused goes to whatever holds the focus, so typing any earlier could lose the text.
    ASSERT_TRUE(runUntil([&] { return program.focused() == "textInputField"; }, 10s));
    ASSERT_TRUE(program.send({{"cmd", "typeFocused"}, {"text", " Two"}})["ok"].toBool());
    ASSERT_TRUE(program.key("textInputField", "Return"));
    // Polls the file itself, since the name is saved some time after the key is handled.
    EXPECT_TRUE(runUntil([&] { return home.settings().value("alias", "") == "Program Two"; }, 20s))
        << home.settings().dump();

    // "Look up IP address" behind the devices tab's "Add".
    ASSERT_TRUE(program.showTab(2));
    ASSERT_TRUE(program.click("floatingButton"));
    ASSERT_TRUE(program.waitVisible("lookUpAddress", 20s));
    // The condition is never true, so this is a plain wait of 400 ms that lets the opened menu
    // settle before the click.
    runUntil([] { return false; }, 400ms);
    ASSERT_TRUE(program.click("lookUpAddress"));
    ASSERT_TRUE(program.waitVisible("addressField", 20s));
    EXPECT_TRUE(runUntil([&] { return program.focused() == "addressField"; }, 10s))
        << "focused: " << program.focused().toStdString();
    ASSERT_TRUE(program.send({{"cmd", "typeFocused"}, {"text", "10.0.0.9"}})["ok"].toBool());
    EXPECT_EQ(program.value("addressField", "text").toString(), "10.0.0.9");
}

TEST(ProgramWindowInput, TheInboxScrollsItsChipsAloneShowsMenuIconsAndSaysWhenNothingOpensAFile)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    ProgramHome home;
    nlohmann::json files = nlohmann::json::array();
    for (int i = 0; i < 5; ++i)
        files.push_back(receivedEntry(home, i));
    // With the grid off, the inbox shows rows, which the test looks up as inboxRow_0 and so on.
    ASSERT_TRUE(home.writeSettings({{"alias", "Program"}, {"grid_view", false}, {"files", files}}));
    Program program(home.environment());
    ASSERT_TRUE(program.openHome());
    ASSERT_TRUE(program.send({{"cmd", "resize"}, {"width", 800}, {"height", 420}})["ok"].toBool());
    ASSERT_TRUE(program.showTab(0));
    ASSERT_TRUE(program.waitVisible("inboxRow_0", 20s));

    // Remembered before the wheel turns, to compare with afterwards.
    const double pageBefore = program.value("inboxList", "contentY").toDouble();
    // The wheel turns vertically by one notch, 120 units, but over the header it has to move the
    // chips sideways.
    ASSERT_TRUE(program.send({{"cmd", "wheel"}, {"name", "inboxHeader"}, {"dy", -120}})["ok"].toBool());
    EXPECT_TRUE(runUntil([&] { return program.value("inboxHeader", "contentX").toDouble() > 0; }, 10s));
    // Read only after the chips have moved, when the wheel has surely been handled; an unmoved
    // list then means that the header kept the event to itself.
    EXPECT_EQ(program.value("inboxList", "contentY").toDouble(), pageBefore);

    ASSERT_TRUE(program.send({{"cmd", "tap"}, {"name", "entryMenuButton_0"}})["ok"].toBool());
    ASSERT_TRUE(program.waitVisible("entryMenuSaveIcon", 20s));
    // Checks that each icon has some text to draw, not which.
    for (const char *icon : {"entryMenuSaveIcon", "entryMenuShareIcon", "entryMenuDeleteIcon"})
        EXPECT_FALSE(program.value(icon, "text").toString().isEmpty()) << icon;
    // A press beside the menu closes it.
    program.send({{"cmd", "clickAt"}, {"x", 1}, {"y", 1}});
    ASSERT_TRUE(runUntil([&] { return !program.visible("entryMenuSaveIcon"); }, 10s));

    // The message is expected to name the full path. Row 0 has to be note-0.txt, the first entry
    // stored, although its time is the oldest.
    const QString file = QFileInfo(home.inbox + "/note-0.txt").absoluteFilePath();
    ASSERT_TRUE(program.send({{"cmd", "tap"}, {"name", "inboxRow_0"}})["ok"].toBool());
    EXPECT_TRUE(runUntil([&] {
        return program.value("messageBarText", "text").toString() == "No application could open " + file;
    }, 20s)) << program.value("messageBarText", "text").toString().toStdString();
}

TEST(ProgramWindowInput, TheSendPageFilterCountsQuickTogglesAndALargeSelectionBuildsOnlyWhatShows)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    ProgramHome home;
    ASSERT_TRUE(home.writeSettings({{"alias", "Program"}, {"upload_grid_view", true}}));
    const QString photos = makeTempDir(QStringLiteral("photos"));
    // Two thousand empty files, IMG_0000.jpg to IMG_1999.jpg; only their number and names matter
    // here.
    for (int i = 0; i < 2000; ++i) {
        QFile photo(photos + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    }
    Program program(home.environment());
    ASSERT_TRUE(program.openHome());
    ASSERT_TRUE(program.showTab(1));

    ASSERT_TRUE(program.click("deviceTypeFilterButton"));
    ASSERT_TRUE(program.waitVisible("filterEntry_1", 20s));
    runUntil([] { return false; }, 400ms);
    ASSERT_TRUE(program.click("filterEntry_0"));
    // Clicked straight after the first entry, without waiting for that to be saved. The stored
    // value must be 3, 1 for entry 0 plus 2 for entry 1; a lost click would leave only one of
    // them.
    ASSERT_TRUE(program.click("filterEntry_1"));
    EXPECT_EQ(program.value("filterEntry_1", "hiddenType").toBool(), true);
    EXPECT_TRUE(runUntil([&] { return home.settings().value("hide_device_types", 0) == 3; }, 20s))
        << home.settings().dump();
    // Closes the filter menu, so it no longer lies over the page when the files are dropped.
    ASSERT_TRUE(program.key("filterEntry_1", "Escape"));

    ASSERT_TRUE(program.send({{"cmd", "drop"}, {"paths", QJsonArray{photos}}})["ok"].toBool());
    // The whole folder has to be in the selection first; a small number of tiles would prove
    // little while files were still arriving.
    ASSERT_TRUE(runUntil([&] { return program.selection().size() == 2000; }, 60s));
    ASSERT_TRUE(program.click("selectionHeader"));
    ASSERT_TRUE(program.waitVisible("selectionTile_0", 20s));
    // Tiles count from 0, so with a shownCount of 20, selectionTile_19 must exist and
    // selectionTile_20 must not. The bounds keep the count far below the 2000 selected files.
    const int shown = program.value("selectedFilesPanel", "shownCount").toInt();
    EXPECT_GE(shown, 2);
    EXPECT_LE(shown, 40) << "two rows of tiles";
    EXPECT_TRUE(program.exists(QStringLiteral("selectionTile_%1").arg(shown - 1)));
    EXPECT_FALSE(program.exists(QStringLiteral("selectionTile_%1").arg(shown)))
        << "no tile beyond the shown ones";
    // Once the panel shows tiles, the strip's items must not be built beside them.
    EXPECT_FALSE(program.exists("selectionStripItem_0"));
}

} // namespace
