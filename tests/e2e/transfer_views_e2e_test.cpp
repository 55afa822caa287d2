// The program itself (offscreen) sends to a harness peer through its window: the password
// prompt, the summary and the cancel sheet, driven by objectName through the test driver.

#include "json_files.h"
#include "peer_process.h"

#include "core/favorite_device.h"
#include "support/driver_client.h"
#include "support/async.h"
#include "support/netns_avahi.h"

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

// The settings written in start() name no port, so this must equal the one the program chooses by
// itself. The log line awaited there repeats it as text.
constexpr int kProgramPort = 49284;
constexpr int kPeerPort = 53318;

core::FavoriteDevice pairedFavorite(const QString &id, const QString &pairId, const QString &alias,
                                    const QString &fingerprint, const QString &ip, int port)
{
    core::FavoriteDevice device;
    device.id = id;
    // The two sides hold mirrored values: the program stores the peer's id with its own as pairId,
    // and the peer stores the reverse.
    device.pairId = pairId;
    device.alias = alias;
    device.fingerprint = fingerprint;
    device.ip = ip;
    device.port = port;
    device.deviceType = core::DeviceType::linux;
    return device;
}

// A file of `size` bytes whose content depends on its position, written in pieces.
QString writePatterned(const QString &path, qint64 size, int seed)
{
    QFile file(path);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Only 1 MiB is held at a time, so the 200 MiB file goes out in 200 writes.
    QByteArray block(1 << 20, '\0');
    for (qint64 at = 0; at < size; at += block.size()) {
        // The last piece may be shorter: a file of 71000 bytes is one write of 71000, not a full
        // block.
        const qint64 n = std::min<qint64>(block.size(), size - at);
        // The shifted position changes the pattern every 512 bytes, so misplaced chunks show up.
        // With seed 1, byte 0 is 7 and byte 512 is 6, since (512 * 131 + 7) ^ 1 ends in 6 modulo
        // 256.
        for (qint64 i = 0; i < n; ++i)
            block[i] = char(((at + i) * 131 + seed * 7) ^ ((at + i) >> 9));
        file.write(block.constData(), n);
    }
    return path;
}

QByteArray contentOf(const QString &path)
{
    // A file that cannot be opened gives an empty array, which does not equal any of the non-empty
    // sources it is compared with.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program and a harness peer on two hosts, each knowing the other as a paired
// favourite; the program's window answers on the driver socket.
struct SendingProgramHome
{
    QTemporaryDir m_home;
};

// Bases are constructed in the order listed and before members. The home directory therefore sits
// in the first base, so that its path exists when DriverClient receives the socket name.
class SendingProgram : private SendingProgramHome, public DriverClient
{
public:
    SendingProgram()
        : DriverClient(m_home.filePath(QStringLiteral("driver")))
    {}

    // Each side must know the other's fingerprint, which a process writes to its settings on its
    // first start. So the peer runs once for its identity, the program starts with the peer as a
    // favourite, and the peer starts again knowing the program. On failure the result is false and
    // why holds the reason; logs(), program and peer are for use after success.
    bool start(const QStringList &peerArguments, QString *why)
    {
        m_net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, why);
        // Lets a test tell a machine without the needed network support from a real failure.
        netMissing = !m_net;
        if (!m_net)
            return false;
        const QString programIp = m_net->ip(QStringLiteral("a"));
        const QString peerIp = m_net->ip(QStringLiteral("b"));
        const QStringList peerBase{"--data-dir", m_peerDir.path(), "--alias", "Peer", "--port",
                                   QString::number(kPeerPort)};

        // The peer's identity, from a first start of its own.
        {
            PeerProcess first(peerCommand(peerBase), QProcessEnvironment::systemEnvironment());
            if (!first.waitForLine(QStringLiteral("receiving:"))) {
                *why = first.output();
                return false;
            }
            // The first peer must be gone before its settings are edited and before the second
            // start takes the same port and directory.
            first.terminate();
            first.waitForExit();
        }
        // Kept whole and only extended further down, so the peer retains its fingerprint when the
        // file is written back.
        auto peerSettings = readJson(peerSettingsPath());
        const QString peerFingerprint =
            QString::fromStdString(peerSettings.at("fingerprint").get<std::string>());

        const QString programId = QStringLiteral("00000000000000000000000000000001");
        const QString peerId = QStringLiteral("00000000000000000000000000000003");
        // Each favourite is stored as a string holding JSON, not as a nested object.
        if (!writeJson(programSettingsPath(),
                       {{"alias", "Program"},
                        {"devices", nlohmann::json::array({core::favoriteToJson(pairedFavorite(
                                        peerId, programId, QStringLiteral("Peer"), peerFingerprint,
                                        peerIp, kPeerPort)).toStdString()})}})) {
            *why = QStringLiteral("the program's settings could not be written");
            return false;
        }
        program = std::make_unique<PeerProcess>(
            m_net->command(QStringLiteral("a"), {QStringLiteral(ZARVELO_PROGRAM)}),
            drivenProgramEnvironment(m_home.path(), socketPath()));
        // Also guards the read below: the program's fingerprint is taken from its settings only
        // once its server is up.
        if (!program->waitForLine(QStringLiteral("Server started. (Port: 49284"), 60s)) {
            *why = program->output();
            return false;
        }
        const QString programFingerprint = QString::fromStdString(
            readJson(programSettingsPath()).at("fingerprint").get<std::string>());
        peerSettings["devices"] = nlohmann::json::array({core::favoriteToJson(pairedFavorite(
            programId, peerId, QStringLiteral("Program"), programFingerprint, programIp,
            kProgramPort)).toStdString()});
        if (!writeJson(peerSettingsPath(), peerSettings)) {
            *why = QStringLiteral("the peer's settings could not be written");
            return false;
        }
        peer = std::make_unique<PeerProcess>(peerCommand(peerBase + peerArguments),
                                             QProcessEnvironment::systemEnvironment());
        if (!peer->waitForLine(QStringLiteral("receiving:"))) {
            *why = peer->output();
            return false;
        }
        // The order matters: the window can be asked for homeShell only over a connected socket.
        // The settings do not mark the welcome pages as completed, so they are closed before a
        // test clicks anything.
        const bool connected = connect();
        if (!connected || !runUntil([&] { return visible(QStringLiteral("homeShell")); }, 60s) ||
            !closeWelcome()) {
            *why = QStringLiteral("the window never answered");
            return false;
        }
        return true;
    }

    QString peerInbox() const { return QDir(m_peerDir.path()).filePath(QStringLiteral("Inbox")); }
    QString logs() const
    {
        // Dereferences both processes, so it must not be called before start() has succeeded.
        return QStringLiteral("--- program\n") + program->output() + QStringLiteral("\n--- peer\n") +
               peer->output();
    }

    std::unique_ptr<PeerProcess> program;
    std::unique_ptr<PeerProcess> peer;
    bool netMissing = false;

private:
    QStringList peerCommand(const QStringList &arguments) const
    {
        return m_net->command(QStringLiteral("b"),
                              QStringList{QStringLiteral(ZARVELO_PEER_BINARY)} + arguments);
    }
    QString peerSettingsPath() const
    {
        return QDir(m_peerDir.path()).filePath(QStringLiteral("settings.json"));
    }
    QString programSettingsPath() const
    {
        // Has to match the place where the program looks for its data under the environment built
        // from m_home.
        return m_home.filePath(QStringLiteral("data/Zarvelo/settings.json"));
    }
    std::unique_ptr<NetnsAvahi> m_net;
    QTemporaryDir m_peerDir;
};

TEST(ProgramTransferViews, TheReceiversPasswordIsAskedForUntilRightAndTheSummaryCountsTheFiles)
{
    SendingProgram run;
    QString why;
    const bool started = run.start({"--inbox-password", "4711"}, &why);
    // Checked before the assertion, so missing network support is handled by the macro and not
    // reported as a failed start.
    if (run.netMissing)
        ZARVELO_SKIP_OR_FAIL(why);
    ASSERT_TRUE(started) << why.toStdString();

    QTemporaryDir files;
    QStringList paths;
    // The sizes are 1000, 71000 and 141000 bytes, 213000 in all. Divided by 1024 that is just over
    // 208, the figure the summary is checked for.
    for (int i = 0; i < 3; ++i)
        paths << writePatterned(files.filePath(QStringLiteral("part-%1.bin").arg(i)),
                                1000 + 70'000 * i, i);
    QJsonArray dropped;
    for (const QString &path : paths)
        dropped.append(path);
    ASSERT_TRUE(run.send({{"cmd", "drop"}, {"paths", dropped}})["accepted"].toBool());
    // The drop is accepted before the files are in the selection, so the count is polled.
    ASSERT_TRUE(runUntil([&] { return run.selection().size() == 3; }, 20s));
    ASSERT_TRUE(run.send({{"cmd", "sendToFavorite"}, {"alias", "Peer"}})["ok"].toBool());

    // The peer's password is digits: the prompt takes digits only.
    ASSERT_TRUE(run.waitVisible(QStringLiteral("passwordPrompt"))) << run.logs().toStdString();
    EXPECT_EQ(run.property(QStringLiteral("passwordMessage"), QStringLiteral("text")).toString(),
              QStringLiteral("Peer is locked"));
    EXPECT_TRUE(run.property(QStringLiteral("passwordPrompt"), QStringLiteral("numericOnly")).toBool());
    // The letters are dropped, leaving 123, which is also the wrong password that the next step
    // needs.
    ASSERT_TRUE(run.type(QStringLiteral("passwordField"), QStringLiteral("1x2y3")));
    EXPECT_EQ(run.property(QStringLiteral("passwordField"), QStringLiteral("text")).toString(),
              QStringLiteral("123"));
    ASSERT_TRUE(run.click(QStringLiteral("dialogOk")));

    // A wrong one is asked again, now as an error.
    ASSERT_TRUE(runUntil(
        [&] {
            return run.property(QStringLiteral("passwordMessage"), QStringLiteral("text")).toString() ==
                   QStringLiteral("Incorrect password. Try again.");
        },
        30s))
        << run.logs().toStdString();
    EXPECT_TRUE(run.property(QStringLiteral("passwordPrompt"), QStringLiteral("showAsError")).toBool());
    // The field must be empty again, or typing would add 4711 to the old digits.
    EXPECT_EQ(run.property(QStringLiteral("passwordField"), QStringLiteral("text")).toString(), QString());
    ASSERT_TRUE(run.type(QStringLiteral("passwordField"), QStringLiteral("4711")));
    ASSERT_TRUE(run.click(QStringLiteral("dialogOk")));

    ASSERT_TRUE(run.waitVisible(QStringLiteral("sendSummary"), 120s)) << run.logs().toStdString();
    EXPECT_EQ(run.property(QStringLiteral("sendSummaryUploaded"), QStringLiteral("text")).toString(),
              QStringLiteral("3 files uploaded successfully"));
    EXPECT_FALSE(run.visible(QStringLiteral("sendSummaryFailed")));
    // Only the start is compared, as the time taken differs from run to run.
    EXPECT_TRUE(run.property(QStringLiteral("sendSummaryDetails"), QStringLiteral("text"))
                    .toString()
                    .startsWith(QStringLiteral("Size: 208 KB\nTime: ")));
    for (const QString &path : paths)
        EXPECT_TRUE(contentOf(QDir(run.peerInbox()).filePath(QFileInfo(path).fileName())) ==
                    contentOf(path))
            << path.toStdString();

    // Its button clears the files that were sent.
    ASSERT_TRUE(run.click(QStringLiteral("sendSummaryClear")));
    EXPECT_TRUE(runUntil([&] { return run.selection().isEmpty(); }, 10s));
    EXPECT_FALSE(run.visible(QStringLiteral("sendSummary")));
}

TEST(ProgramTransferViews, TheCancelSheetStopsARunningSendAndThePeerHearsOfIt)
{
    SendingProgram run;
    QString why;
    const bool started = run.start({}, &why);
    if (run.netMissing)
        ZARVELO_SKIP_OR_FAIL(why);
    ASSERT_TRUE(started) << why.toStdString();

    QTemporaryDir files;
    // 200 MiB, so that the send is still running when the second request and the click on the
    // sheet arrive.
    const QString big = writePatterned(files.filePath(QStringLiteral("big.bin")), 200LL << 20, 9);
    ASSERT_TRUE(run.send({{"cmd", "drop"}, {"paths", QJsonArray{big}}})["accepted"].toBool());
    ASSERT_TRUE(runUntil([&] { return run.selection().size() == 1; }, 20s));
    ASSERT_TRUE(run.send({{"cmd", "sendToFavorite"}, {"alias", "Peer"}})["ok"].toBool());
    // The peer's log proves that data is on its way; a cancel before this point would not test a
    // running send.
    ASSERT_TRUE(run.peer->waitForLine(QStringLiteral("[TCP] Received /UPLOAD from"), 60s))
        << run.logs().toStdString();

    // Sending to a device that is already receiving from us asks whether to cancel.
    ASSERT_TRUE(run.send({{"cmd", "sendToFavorite"}, {"alias", "Peer"}})["ok"].toBool());
    ASSERT_TRUE(run.waitVisible(QStringLiteral("cancelTransferSheet"), 20s)) << run.logs().toStdString();
    EXPECT_EQ(run.property(QStringLiteral("sheetTitle"), QStringLiteral("text")).toString(),
              QStringLiteral("Peer"));
    ASSERT_TRUE(run.click(QStringLiteral("cancelTransferConfirm")));

    // Seen from the peer's side: closing the sheet alone would not prove that the cancel was sent.
    EXPECT_TRUE(run.peer->waitForLine(QStringLiteral("[TCP] Received /CANCEL from"), 30s))
        << run.logs().toStdString();
    EXPECT_TRUE(runUntil([&] { return !run.visible(QStringLiteral("cancelTransferSheet")); }, 10s));
    // QFileInfo reports 0 for a missing file, so both an absent and a partial file pass, and only
    // a complete one fails.
    EXPECT_LT(QFileInfo(QDir(run.peerInbox()).filePath(QStringLiteral("big.bin"))).size(),
              200LL << 20);
}

} // namespace
