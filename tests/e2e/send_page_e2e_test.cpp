// The program (offscreen) sends through its send page to a harness peer on a private
// network: files added through the file picker, the peer's card tapped, the bytes checked.

#include "json_files.h"
#include "peer_process.h"

#include "core/favorite_device.h"
#include "support/driver_client.h"
#include "support/netns_avahi.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// Sends files from the program's send page in host b to a harness peer in host a, once to the end
// and once cancelled midway. The fixture makes the two know each other as paired favourites, which
// takes a fixed order: the peer's first run yields its fingerprint, the program starts with that
// in its settings and yields its own, and this goes into the stopped peer's settings. Each test
// then starts the receiver, waits for its card, adds files through the picker and taps the card.
// The window is controlled by driver commands, while the peer's output and inbox show what
// arrived.
constexpr int kPeerPort = 53318;
constexpr int kProgramPort = 49284;

// A file of `size` bytes whose every MiB differs from the others.
QString writePatterned(const QString &path, qint64 size, int seed)
{
    QFile file(path);
    // The empty path tells of a file that could not be opened; otherwise the given path comes
    // back, so that calls can be placed straight into a list.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1024 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + seed * 7) ^ (i >> 9));
    // Writes the same block again and again with a new number in front, so memory stays at 1 MiB
    // whatever the size. A file of 3 MiB + 7 bytes takes four passes, the last writing 7 bytes.
    for (qint64 written = 0, n = 0; written < size; ++n) {
        // Puts the pass number over the first 8 bytes of the block. Without it the 200 blocks of a
        // 200 MiB file would be equal, and blocks swapped or repeated on the way would leave the
        // digest unchanged.
        std::memcpy(block.data(), &n, sizeof n);
        const qint64 part = std::min<qint64>(block.size(), size - written);
        file.write(block.constData(), part);
        written += part;
    }
    return path;
}

// Hashes the file as a stream instead of loading it, which matters at 200 MiB, and gives an empty
// result when the file cannot be opened.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The program in a host of the network with its window driven through the test driver.
class DrivenProgram : public DriverClient
{
public:
    // The home belongs to the caller and has to outlive this object, as the driver's socket and
    // the program's data lie in it. The base is complete before the body runs, so socketPath() can
    // already be handed to the program.
    DrivenProgram(const NetnsAvahi &net, const QString &host, const QString &home)
        : DriverClient(home + QStringLiteral("/driver"))
    {
        process = std::make_unique<PeerProcess>(net.command(host, {QStringLiteral(ZARVELO_PROGRAM)}),
                                                drivenProgramEnvironment(home, socketPath()));
    }

    std::unique_ptr<PeerProcess> process;
};

// A program and a harness peer that know each other as paired favourites, the program's
// send page showing the peer's card.
class SendPageOnANetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        m_net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
        if (!m_net) {
            // Both branches leave SetUp at once, and the test body is then not run. Where
            // namespaces are required, their absence is a failure instead of a skip.
            if (namespacesRequired())
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        m_peerIp = m_net->ip(QStringLiteral("a"));
        m_programIp = m_net->ip(QStringLiteral("b"));

        // Both identities come from a first start of each.
        m_peerBase = {"--data-dir", m_peerDir.path(), "--alias", "Receiver", "--port",
                      QString::number(kPeerPort)};
        // Relies on m_net and m_peerBase being set above. This run serves only to create the
        // peer's settings file with its fingerprint.
        auto first = startPeer({});
        ASSERT_TRUE(first->waitForLine(QStringLiteral("receiving:"))) << first->output().toStdString();
        first->terminate();
        ASSERT_EQ(first->waitForExit(), 0);
        const QString peerSettings = QDir(m_peerDir.path()).filePath("settings.json");
        // Kept whole until the end of SetUp, where the devices are added and it is written back,
        // so the peer keeps the identity that the program has been told about.
        nlohmann::json peerStored = readJson(peerSettings);
        const QString peerFingerprint =
            QString::fromStdString(peerStored.at("fingerprint").get<std::string>());

        core::FavoriteDevice peer;
        peer.id = QStringLiteral("00000000000000000000000000000001");
        peer.fingerprint = peerFingerprint;
        peer.ip = m_peerIp;
        peer.port = kPeerPort;
        peer.alias = QStringLiteral("Receiver");
        peer.deviceType = core::DeviceType::linux;
        // The ids cross over: the peer is entry 1 with pair id 3 in the program's list, and the
        // program is entry 3 with pair id 1 in the peer's.
        peer.pairId = QStringLiteral("00000000000000000000000000000003");
        ASSERT_TRUE(writeJson(programSettingsPath(),
                              {{"alias", "Program"},
                               {"devices", nlohmann::json::array(
                                               {core::favoriteToJson(peer).toStdString()})}}));
        m_program = std::make_unique<DrivenProgram>(*m_net, QStringLiteral("b"), m_home.path());
        // The wait also has to come before the program's fingerprint is read from its settings
        // file below, since the file written above holds none.
        ASSERT_TRUE(m_program->process->waitForLine(QStringLiteral("Server started. (Port: 49284"), 90s))
            << m_program->process->output().toStdString();
        ASSERT_TRUE(m_program->connect()) << "the driver never listened";
        ASSERT_TRUE(m_program->closeWelcome()) << "the welcome pages did not close";

        core::FavoriteDevice program;
        program.id = peer.pairId.value();
        program.fingerprint =
            QString::fromStdString(readJson(programSettingsPath()).at("fingerprint").get<std::string>());
        program.ip = m_programIp;
        program.port = kProgramPort;
        program.alias = QStringLiteral("Program");
        program.deviceType = core::DeviceType::linux;
        program.pairId = peer.id;
        peerStored["devices"] = nlohmann::json::array({core::favoriteToJson(program).toStdString()});
        // The peer is not running at this point, so it finds the new favourite when
        // startReceiverAndFindItsCard starts it again.
        ASSERT_TRUE(writeJson(peerSettings, peerStored));
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that skipped or failed, when either pointer may still
        // be null. It only asks the processes to end; the PeerProcess destructor kills one that is
        // still running.
        if (m_peer)
            m_peer->terminate();
        if (m_program)
            m_program->process->terminate();
    }

    std::unique_ptr<PeerProcess> startPeer(const QStringList &extra)
    {
        return std::make_unique<PeerProcess>(
            m_net->command(QStringLiteral("a"),
                           QStringList{QStringLiteral(ZARVELO_PEER_BINARY)} + m_peerBase + extra),
            QProcessEnvironment::systemEnvironment());
    }

    // Starts the receiving peer and waits until the program lists its card (a refresh
    // probes the favourites).
    void startReceiverAndFindItsCard(const QStringList &extra)
    {
        m_peer = startPeer(extra);
        ASSERT_TRUE(m_peer->waitForLine(QStringLiteral("receiving:"))) << m_peer->output().toStdString();
        ASSERT_TRUE(runUntil(
            [&] {
                if (m_program->visible(cardName()))
                    return true;
                // Clicked only while the card is missing, then given up to 3 seconds to take
                // effect before the outer wait tries again. The reply is ignored because a click
                // that failed is repeated in the next round.
                m_program->send({{"cmd", "click"}, {"name", "sendScanRefreshButton"}});
                return runUntil([&] { return m_program->visible(cardName()); }, 3s);
            },
            60s))
            << m_program->process->output().toStdString();
    }

    // Picks the files through the panel's add card, answering the file picker.
    void addThroughThePicker(const QStringList &paths)
    {
        QJsonArray list;
        for (const QString &path : paths)
            list.append(path);
        // The answer is handed to the driver before the click that brings up the picker, so that
        // it is ready when the dialog asks.
        ASSERT_TRUE(m_program->send({{"cmd", "answerDialog"}, {"paths", list}})["ok"].toBool());
        ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", "selectionAddCard"}})["ok"].toBool());
        // Compares the size of the whole selection with these paths alone, so the selection has to
        // be empty before the call.
        ASSERT_TRUE(runUntil([&] { return m_program->selection().size() == paths.size(); }, 20s))
            << m_program->selection().join(", ").toStdString();
    }

    QString programSettingsPath() const
    {
        return m_home.path() + QStringLiteral("/data/Zarvelo/settings.json");
    }
    QString peerInbox() const { return QDir(m_peerDir.path()).filePath(QStringLiteral("Inbox")); }
    // The address is part of the card's object name, so finding this name also shows that the card
    // belongs to the peer in host a.
    QString cardName() const { return QStringLiteral("deviceCard_") + m_peerIp; }

    // Members are destroyed in reverse order: the two processes go first, then their folders, and
    // the network last, so nothing is removed under a running process.
    std::unique_ptr<NetnsAvahi> m_net;
    QString m_peerIp;
    QString m_programIp;
    QTemporaryDir m_peerDir;
    QTemporaryDir m_home;
    QTemporaryDir m_files;
    QStringList m_peerBase;
    std::unique_ptr<DrivenProgram> m_program;
    std::unique_ptr<PeerProcess> m_peer;
};

TEST_F(SendPageOnANetwork, ThreeFilesAndALargeOneArriveWholeAfterThePasswordPrompt)
{
    startReceiverAndFindItsCard({"--inbox-password", "4711"});
    // The sizes cover less than one block (11 and 71,685 bytes), a few blocks with a short rest,
    // and exactly 200 full blocks.
    const QStringList paths{writePatterned(m_files.filePath("one.txt"), 11, 1),
                            writePatterned(m_files.filePath("two.jpg"), 70 * 1024 + 5, 2),
                            writePatterned(m_files.filePath("three.pdf"), 3 * 1024 * 1024 + 7, 3),
                            writePatterned(m_files.filePath("large.bin"), 200LL * 1024 * 1024, 4)};
    addThroughThePicker(paths);

    ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", cardName()}})["ok"].toBool());
    ASSERT_TRUE(runUntil([&] { return m_program->visible("passwordPrompt"); }, 60s))
        << m_program->process->output().toStdString();
    // Has to equal the password given to the receiver at its start.
    ASSERT_TRUE(m_program->send({{"cmd", "type"}, {"name", "passwordField"}, {"text", "4711"}})["ok"].toBool());
    ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", "dialogOk"}})["ok"].toBool());

    ASSERT_TRUE(runUntil([&] { return m_program->visible("sendSummary"); }, 300s))
        << m_peer->output().toStdString() << "\n--- program\n"
        << m_program->process->output().toStdString();
    // The 4 in the expected text is the number of paths above and changes with the list.
    EXPECT_EQ(m_program->send({{"cmd", "property"}, {"name", "sendSummaryUploaded"}, {"property", "text"}})
                  ["value"].toString(),
              QStringLiteral("4 files uploaded successfully"));
    for (const QString &path : paths)
        EXPECT_EQ(digestOf(QDir(peerInbox()).filePath(QFileInfo(path).fileName())), digestOf(path))
            << path.toStdString();
    EXPECT_TRUE(m_peer->waitForLine(QStringLiteral("[STATS] receive finished with Program"), 30s))
        << m_peer->output().toStdString();
}

TEST_F(SendPageOnANetwork, TheCardShowsTheRunningSendAndItsSheetCancelsIt)
{
    startReceiverAndFindItsCard({});
    // Large enough that the send should still be running while the card is read, tapped again and
    // its sheet confirmed; a small file could be through before the cancel.
    addThroughThePicker({writePatterned(m_files.filePath("big.bin"), 200LL * 1024 * 1024, 9)});

    ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", cardName()}})["ok"].toBool());
    // Once the peer reports the upload request, the send has left its preparation, and the card
    // can be expected to show progress.
    ASSERT_TRUE(m_peer->waitForLine(QStringLiteral("[TCP] Received /UPLOAD from"), 60s))
        << m_peer->output().toStdString();
    // The card of the target shows the send while it runs.
    EXPECT_TRUE(runUntil([&] { return m_program->visible("deviceCardProgressBody"); }, 20s));
    EXPECT_EQ(m_program->send({{"cmd", "property"}, {"name", "deviceCardStatus"}, {"property", "text"}})
                  ["value"].toString(),
              QStringLiteral("big.bin"));

    // A tap on the card of a running send offers to cancel it.
    ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", cardName()}})["ok"].toBool());
    ASSERT_TRUE(runUntil([&] { return m_program->visible("cancelTransferSheet"); }, 20s))
        << m_program->process->output().toStdString();
    ASSERT_TRUE(m_program->send({{"cmd", "click"}, {"name", "cancelTransferConfirm"}})["ok"].toBool());
    EXPECT_TRUE(m_peer->waitForLine(QStringLiteral("[STATS] receive canceled-by-sender with Program"), 30s))
        << m_peer->output().toStdString();
    // 200LL << 20 is 209,715,200, the full size of the source. QFileInfo reports 0 for a file that
    // does not exist, so a partial file and a removed one both pass.
    EXPECT_LT(QFileInfo(QDir(peerInbox()).filePath(QStringLiteral("big.bin"))).size(), 200LL << 20);
    // The card goes back to the device's model and address.
    EXPECT_TRUE(runUntil([&] { return !m_program->visible("deviceCardProgressBody"); }, 20s));
}

} // namespace
