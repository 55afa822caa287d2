// The inbox of the real program (offscreen), driven through its test driver, after a
// harness peer on a private network sent it two files.

#include "json_files.h"
#include "peer_process.h"

#include "core/favorite_device.h"
#include "support/driver_client.h"
#include "support/async.h"
#include "support/netns_avahi.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// The settings written below name no port, so the program listens on its default one; its start
// message is checked for the same number.
constexpr int kProgramPort = 49284;

// The stored history: one JSON text per entry.
std::vector<nlohmann::json> storedHistory(const QString &settingsPath)
{
    // Each text is parsed without exceptions: one that is not JSON becomes a discarded value and
    // still counts towards the size, while an entry that is not a string is skipped.
    std::vector<nlohmann::json> entries;
    const auto settings = readJson(settingsPath);
    if (settings.is_object() && settings.contains("files") && settings["files"].is_array())
        for (const auto &text : settings["files"])
            if (text.is_string())
                entries.push_back(nlohmann::json::parse(text.get<std::string>(), nullptr, false));
    return entries;
}

using Driver = DriverClient;

// Takes the same two files through four stages: receive, mark read, save a copy, delete. A click
// only starts the work, so the test then polls the page, the stored settings or the disk until the
// effect shows. Which file is in which row is not fixed, so the names are read from the page
// before the stages that need them.
TEST(InboxOfTheProgram, ReceivedFilesAreShownMarkedReadAndDeleted)
{
    QString why;
    auto net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
    if (!net) {
        if (namespacesRequired())
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const QString senderIp = net->ip(QStringLiteral("a"));
    const QString programIp = net->ip(QStringLiteral("b"));

    // The sender's identity, made by a first start of its own.
    QTemporaryDir senderDir;
    const QStringList senderBase{QStringLiteral(ZARVELO_PEER_BINARY), "--data-dir", senderDir.path(),
                                 "--alias", "Sender", "--port", "53318"};
    // Each run uses the same data directory, so the sender keeps one identity across its starts.
    const auto harness = [&](const QStringList &extra) {
        return std::make_unique<PeerProcess>(net->command(QStringLiteral("a"), senderBase + extra),
                                             QProcessEnvironment::systemEnvironment());
    };
    {
        auto first = harness({});
        ASSERT_TRUE(first->waitForLine(QStringLiteral("receiving:"))) << first->output().toStdString();
        // Stopped before its settings are read: they are rewritten further down, and a peer still
        // running could overwrite that.
        first->terminate();
        ASSERT_EQ(first->waitForExit(), 0);
    }
    const QString senderSettings = QDir(senderDir.path()).filePath(QStringLiteral("settings.json"));
    auto senderStored = readJson(senderSettings);
    const QString senderFingerprint =
        QString::fromStdString(senderStored.at("fingerprint").get<std::string>());

    // Each knows the other as a paired favourite; each side's pair id is the id of the
    // other side's favourite.
    QTemporaryDir home;
    // Has to be the directory that drivenProgramEnvironment gives the program for this home, as
    // the settings are put there before it starts.
    const QString dataDir = home.filePath(QStringLiteral("data/Zarvelo"));
    const QString settingsPath = QDir(dataDir).filePath(QStringLiteral("settings.json"));
    const QString inbox = QDir(dataDir).filePath(QStringLiteral("Inbox"));
    core::FavoriteDevice sender;
    sender.id = QStringLiteral("00000000000000000000000000000001");
    sender.fingerprint = senderFingerprint;
    sender.ip = senderIp;
    sender.port = 53318;
    sender.alias = QStringLiteral("Sender");
    sender.deviceType = core::DeviceType::linux;
    sender.pairId = QStringLiteral("00000000000000000000000000000003");
    // Written before the program starts, so the favourite is there when it loads its settings. No
    // fingerprint is given; the program adds its own, which is read back below. Entries of devices
    // are JSON texts inside the JSON.
    ASSERT_TRUE(writeJson(settingsPath, {{"alias", "Program"},
                             {"grid_view", false},
                             {"devices", nlohmann::json::array({core::favoriteToJson(sender).toStdString()})}}));

    const QString driverPath = makeTempDir(QStringLiteral("driver")) + QStringLiteral("/socket");
    auto program = std::make_unique<PeerProcess>(
        net->command(QStringLiteral("b"), {QStringLiteral(ZARVELO_PROGRAM)}),
        drivenProgramEnvironment(home.path(), driverPath));
    ASSERT_TRUE(program->waitForLine(QStringLiteral("Server started. (Port: 49284"), 60s))
        << program->output().toStdString();
    Driver driver(driverPath);
    ASSERT_TRUE(driver.connect()) << program->output().toStdString();
    ASSERT_TRUE(driver.closeWelcome()) << "the welcome pages did not close";

    core::FavoriteDevice receiver;
    // The ids are crossed: the program files the sender under the id ending in 1 with the pair id
    // ending in 3, and the sender files the program the other way round.
    receiver.id = sender.pairId.value();
    // Exists only once the program has started, which is why the sender's side is written last.
    receiver.fingerprint = QString::fromStdString(readJson(settingsPath).at("fingerprint").get<std::string>());
    receiver.ip = programIp;
    receiver.port = kProgramPort;
    receiver.alias = QStringLiteral("Program");
    receiver.deviceType = core::DeviceType::linux;
    receiver.pairId = sender.id;
    // Only the devices change; the rest of the stored settings, above all the fingerprint the
    // program already knows, has to stay.
    senderStored["devices"] = nlohmann::json::array({core::favoriteToJson(receiver).toStdString()});
    ASSERT_TRUE(writeJson(senderSettings, senderStored));

    QTemporaryDir files;
    // The file is closed on return, so its bytes are written before the peer that sends it starts.
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    auto send = harness({"--send", programIp + ":" + QString::number(kProgramPort),
                         write("first.txt", "first file"), write("second.txt", "second file")});
    ASSERT_EQ(send->waitForExit(120s), 0) << send->output().toStdString();

    // The side panel on a wide window, the bottom bar on a narrow one.
    ASSERT_TRUE(driver.click(driver.visible(QStringLiteral("navDestination_0"))
                                 ? QStringLiteral("navDestination_0")
                                 : QStringLiteral("bottomDestination_0")));
    ASSERT_TRUE(runUntil([&] { return driver.visible(QStringLiteral("inboxPage")); }, 10s));
    // Both at the top of the list, from the sender, unread.
    QStringList names;
    ASSERT_TRUE(runUntil(
        [&] {
            names = {driver.property("inboxRow_0", "name").toString(),
                     driver.property("inboxRow_1", "name").toString()};
            // Either file may be on top, so the names are compared sorted.
            names.sort();
            return names == QStringList{"first.txt", "second.txt"};
        },
        30s))
        << names.join(',').toStdString() << program->output().toStdString();
    for (const QString row : {QStringLiteral("inboxRow_0"), QStringLiteral("inboxRow_1")}) {
        // One sender: the short form, size and time only.
        const QString subtitle = driver.property(row, "subtitleText").toString();
        // The files hold 10 and 11 bytes, so the size is expected in plain B, followed by a
        // bullet.
        EXPECT_TRUE(subtitle.contains(QStringLiteral(" B \u2022 "))) << subtitle.toStdString();
        EXPECT_TRUE(driver.property(row, "isUnread").toBool());
    }
    EXPECT_EQ(driver.property("senderChip_0", "label").toString(), QStringLiteral("Sender"));

    // Mark read: the rows and the stored history follow.
    ASSERT_TRUE(driver.click(QStringLiteral("markAllReadButton")));
    ASSERT_TRUE(runUntil([&] { return !driver.property("inboxRow_0", "isUnread").toBool() &&
                                      !driver.property("inboxRow_1", "isUnread").toBool(); },
                         10s));
    ASSERT_TRUE(runUntil(
        [&] {
            const auto stored = storedHistory(settingsPath);
            // A missing unread key counts as unread and keeps the wait going; the size is tested
            // first so that both indexes exist.
            return stored.size() == 2 && !stored[0].value("unread", true) && !stored[1].value("unread", true);
        },
        10s));

    // Save the first row into a folder picked in the folder dialog.
    const QString saved = driver.property("inboxRow_0", "name").toString();
    QTemporaryDir saveFolder;
    ASSERT_TRUE(driver.click(QStringLiteral("selectButton")));
    ASSERT_TRUE(runUntil([&] { return driver.visible("entryCheck_0"); }, 10s));
    ASSERT_TRUE(driver.click(QStringLiteral("entryCheck_0")));
    // The answer is handed over before the click that opens the dialog, so it is ready when the
    // program asks.
    ASSERT_TRUE(driver.send({{"cmd", "answerDialog"}, {"paths", QJsonArray{saveFolder.path()}}})["ok"]
                    .toBool());
    ASSERT_TRUE(driver.click(QStringLiteral("selectionSave")));
    const QString copy = QDir(saveFolder.path()).filePath(saved);
    ASSERT_TRUE(runUntil([&] { return QFile::exists(copy); }, 20s)) << program->output().toStdString();
    const QByteArray expected =
        saved == QStringLiteral("first.txt") ? QByteArray("first file") : QByteArray("second file");
    QByteArray content;
    // The copy can exist before its content is complete, so the content is polled as well.
    EXPECT_TRUE(runUntil(
        [&] {
            QFile savedFile(copy);
            content = savedFile.open(QIODevice::ReadOnly) ? savedFile.readAll() : QByteArray();
            return content == expected;
        },
        10s))
        << content.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(inbox).filePath(saved))) << "saving keeps the received file";
    // Leaves selection mode; otherwise the first row could still be chosen when the second is
    // deleted.
    driver.send({{"cmd", "invoke"}, {"name", "inboxPage"}, {"property", "inbox"}, {"method", "exitSelection"}});

    // Delete the second row through selection mode and its confirmation.
    const QString deleted = driver.property("inboxRow_1", "name").toString();
    // Both names are taken before the deletion, since afterwards the page no longer has two rows
    // to tell apart.
    const QString kept = driver.property("inboxRow_0", "name").toString();
    ASSERT_TRUE(driver.click(QStringLiteral("selectButton")));
    ASSERT_TRUE(runUntil([&] { return driver.visible("entryCheck_1"); }, 10s));
    ASSERT_TRUE(driver.click(QStringLiteral("entryCheck_1")));
    // Waits until one row counts as selected, so that the delete click cannot run ahead of the
    // selection.
    ASSERT_TRUE(runUntil([&] { return driver.property("inboxSelectionBar", "lastSelected").toInt() == 1; }, 10s));
    ASSERT_TRUE(driver.click(QStringLiteral("selectionDelete")));
    ASSERT_TRUE(runUntil([&] { return driver.visible("dialogOk"); }, 10s));
    ASSERT_TRUE(driver.click(QStringLiteral("dialogOk")));
    // Two entries become one; the name left is compared next, as the count alone would not tell
    // which file went.
    ASSERT_TRUE(runUntil([&] { return storedHistory(settingsPath).size() == 1; }, 10s))
        << program->output().toStdString();
    EXPECT_EQ(QString::fromStdString(storedHistory(settingsPath)[0].value("fileName", "")), kept);
    // The file goes once the history is written.
    EXPECT_TRUE(runUntil([&] { return !QFile::exists(QDir(inbox).filePath(deleted)); }, 10s));
    EXPECT_TRUE(QFile::exists(QDir(inbox).filePath(kept)));
    EXPECT_FALSE(driver.property("inboxSelectionBar", "shown").toBool());

    program->terminate();
    // Terminating has to end in a normal exit with code 0, not in death by the signal.
    EXPECT_EQ(program->waitForExit(), 0) << program->output().toStdString();
}

} // namespace
