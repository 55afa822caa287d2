/*
 * Runs a sending and a receiving peer as separate processes in two network namespaces, then checks
 * what they print and what lands in the receiver's Inbox. The fixture links the namespaces,
 * launches the peers and handles the files on both sides. A receiver must report that it is
 * receiving before a sender is started against it. Pairing and settings live in the two data
 * directories, which outlast a single process, so a later run in the same test builds on an
 * earlier one.
 */
#include "patterned_bytes.h"
#include "peer_process.h"
#include "support/netns.h"
#include "support/private_tmpfs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <unistd.h>

using namespace zarvelo::test;

namespace {

const QString kSenderIp = QStringLiteral("10.231.0.1");
const QString kReceiverIp = QStringLiteral("10.231.0.2");
const QString kPort = QStringLiteral("53317");
// Static initialization follows the order of definition within a file, so this has to stay below
// the two constants it is built from.
const QString kReceiver = kReceiverIp + QLatin1Char(':') + kPort;

// Two peers, each in its own network namespace, joined by a veth pair.
class TwoPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZARVELO_REQUIRE_NETNS(m_a.ok(), m_a.error());
        ZARVELO_REQUIRE_NETNS(m_b.ok(), m_b.error());
        // Linux allows 15 characters in an interface name; pid 1234567 gives 34567, so the names
        // come to eight. The number keeps parallel runs apart while both ends are still outside
        // their namespaces.
        const QString tag = QString::number(::getpid() % 100000);
        const QString va = QStringLiteral("zsa") + tag;
        const QString vb = QStringLiteral("zsb") + tag;
        QString error;
        // The chain stops at the first failing command, so error describes that one. Each end is
        // moved before it gets its address, because changing the namespace drops addresses. The
        // shared /24 makes the peers direct neighbours, with no route to add.
        const bool linked = ip({"link", "add", va, "type", "veth", "peer", "name", vb}, &error) &&
                            ip({"link", "set", va, "netns", m_a.name()}, &error) &&
                            ip({"link", "set", vb, "netns", m_b.name()}, &error) &&
                            m_a.exec({"addr", "add", kSenderIp + "/24", "dev", va}, &error) &&
                            m_b.exec({"addr", "add", kReceiverIp + "/24", "dev", vb}, &error) &&
                            m_a.exec({"link", "set", va, "up"}, &error) &&
                            m_b.exec({"link", "set", vb, "up"}, &error) &&
                            m_a.exec({"link", "set", "lo", "up"}, &error) &&
                            m_b.exec({"link", "set", "lo", "up"}, &error);
        ZARVELO_REQUIRE_NETNS(linked, error);
    }

    void TearDown() override
    {
        // Either pointer is null when the test stopped before starting that peer.
        for (auto *peer : {m_receiver.get(), m_sender.get()}) {
            if (!peer)
                continue;
            for (const auto &line : peer->lines())
                if (line.startsWith(QLatin1String("[STATS]")))
                    std::cout << line.toStdString() << std::endl;
        }
    }

    // The receiving peer, running until the test ends; false when it did not come up.
    bool startReceiver(const QStringList &extra = {})
    {
        // The new process object is built before the old one is destroyed, so a former receiver
        // must have ended first; both would use the same port and data directory.
        m_receiver = std::make_unique<PeerProcess>(
            m_b.name(), QStringList{"--data-dir", m_receiverDir.path(), "--alias", "Receiver",
                                    "--port", kPort, "--approve-pairing", "yes"} +
                            extra);
        // Waiting for the bare prefix also ends the wait when the answer is not yes; the checks
        // below then tell the two cases apart.
        m_receiver->waitForLine("receiving:");
        return m_receiver->hasLine("server-started") && m_receiver->hasLine("receiving: yes");
    }

    // The reference is valid until the next call, which replaces m_sender and destroys the process
    // object behind it.
    PeerProcess &runSender(const QStringList &arguments)
    {
        m_sender = std::make_unique<PeerProcess>(
            m_a.name(),
            QStringList{"--data-dir", m_senderDir.path(), "--alias", "Sender", "--port", "53318"} +
                arguments);
        return *m_sender;
    }

    // Opening with WriteOnly truncates, so a second call with the same name replaces the content.
    // The file is closed on return, before a peer can read it.
    QString outgoing(const QString &name, const QByteArray &content)
    {
        QFile file(m_files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    // A missing file reads as empty, which is what the cancel and disk-full tests look for.
    QByteArray received(const QString &name) const
    {
        QFile file(QDir(m_receiverDir.path()).filePath("Inbox/" + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order: the processes go first, then the directories and
    // namespaces they run in.
    NamedNetns m_a{QStringLiteral("zpa")};
    NamedNetns m_b{QStringLiteral("zpb")};
    QTemporaryDir m_senderDir;
    QTemporaryDir m_receiverDir;
    QTemporaryDir m_files;
    std::unique_ptr<PeerProcess> m_receiver;
    std::unique_ptr<PeerProcess> m_sender;
};

// A macro, because ASSERT_TRUE returns only from the function it stands in, here the test body. It
// is variadic because braces do not shield the commas of an argument list from the preprocessor.
#define REQUIRE_RECEIVER(...)                                                                      \
    ASSERT_TRUE(startReceiver(__VA_ARGS__)) << m_receiver->output().toStdString()

} // namespace

TEST_F(TwoPeers, PairedPeersTransferThreeFilesByteForByte)
{
    REQUIRE_RECEIVER();
    // 3 MiB and 5 bytes is 3145733, so the last chunk is an odd one; the differing second
    // arguments keep the contents distinct.
    const QByteArray a = patterned(3 * 1024 * 1024 + 5, 1);
    const QByteArray b = patterned(1, 2);
    const QByteArray c = patterned(200 * 1024, 3);
    auto &sender = runSender({"--pair", kReceiver, "--send", kReceiver, outgoing("a.bin", a),
                              outgoing("b.txt", b), outgoing("c.dat", c)});
    EXPECT_EQ(sender.waitForExit(), 0) << sender.output().toStdString();
    // EXPECT_EQ would print both arrays, megabytes of them, on a mismatch.
    EXPECT_TRUE(received("a.bin") == a);
    EXPECT_TRUE(received("b.txt") == b);
    EXPECT_TRUE(received("c.dat") == c);
    EXPECT_TRUE(sender.hasLine("[STATS] send finished with Receiver:"));
    EXPECT_TRUE(sender.hasLine("3 ok, 0 failed, 0 skipped"));
    // The sender's exit does not mean that the receiver has printed its line yet, so this one is
    // waited for.
    EXPECT_TRUE(m_receiver->waitForLine("[STATS] receive finished with Sender:"));
}

TEST_F(TwoPeers, ALockedInboxTakesTheRightPassword)
{
    REQUIRE_RECEIVER({"--inbox-password", "open sesame"});
    auto &sender =
        runSender({"--pair", kReceiver, "--send", kReceiver,
                   outgoing("locked.txt", "behind the lock"), "--answer-password", "open sesame"});
    EXPECT_EQ(sender.waitForExit(), 0) << sender.output().toStdString();
    EXPECT_TRUE(sender.hasLine("password-prompt: Receiver is locked"));
    EXPECT_EQ(received("locked.txt"), "behind the lock");
}

TEST_F(TwoPeers, AnExistingFileIsReplacedOnlyAfterTheSenderAgrees)
{
    REQUIRE_RECEIVER();
    auto &first =
        runSender({"--pair", kReceiver, "--send", kReceiver, outgoing("same.txt", "old")});
    ASSERT_EQ(first.waitForExit(), 0) << first.output().toStdString();

    // No --pair here: the pairing from the first run is kept in the sender's data directory.
    auto &second =
        runSender({"--send", kReceiver, outgoing("same.txt", "new"), "--overwrite", "yes"});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.hasLine("overwrite-question: same.txt"));
    EXPECT_EQ(received("same.txt"), "new");
}

TEST_F(TwoPeers, TheSenderCancelsARunningSend)
{
    REQUIRE_RECEIVER();
    // 256 MiB keeps the send running when the cancel fires after 100 ms; a send that finished
    // earlier would fail the checks below.
    auto &sender = runSender({"--pair", kReceiver, "--send", kReceiver,
                              outgoing("big.bin", patterned(256 * 1024 * 1024, 4)),
                              "--cancel-send-after-ms", "100"});
    EXPECT_EQ(sender.waitForExit(), 1) << sender.output().toStdString();
    EXPECT_TRUE(sender.hasLine("[TCP] Sending /CANCEL to Receiver"));
    EXPECT_TRUE(sender.hasLine("[STATS] send canceled-by-sender with Receiver"));
    EXPECT_TRUE(m_receiver->waitForLine("[STATS] receive canceled-by-sender with Sender"));
    EXPECT_TRUE(received("big.bin").isEmpty());
}

TEST_F(TwoPeers, TheReceiverCancelsARunningSend)
{
    REQUIRE_RECEIVER({"--cancel-receive-after-ms", "100"});
    auto &sender = runSender({"--pair", kReceiver, "--send", kReceiver,
                              outgoing("big.bin", patterned(256 * 1024 * 1024, 5))});
    EXPECT_EQ(sender.waitForExit(), 1) << sender.output().toStdString();
    EXPECT_TRUE(sender.hasLine("info: Receiver: Upload canceled"));
    EXPECT_TRUE(sender.hasLine("[TCP] Uploading was canceled"));
    EXPECT_TRUE(sender.hasLine("[STATS] send canceled with Receiver"));
    EXPECT_TRUE(m_receiver->waitForLine("[STATS] receive canceled-by-receiver with Sender"));
}

TEST_F(TwoPeers, ASendToAPeerThatWentAwaySaysItIsOffline)
{
    REQUIRE_RECEIVER();
    auto &pairing = runSender({"--pair", kReceiver});
    // The next sender relies on this stored favourite, so the pairing run is ended only after it
    // was reported.
    ASSERT_TRUE(pairing.waitForLine("favorite-added: Receiver")) << pairing.output().toStdString();
    pairing.terminate();
    pairing.waitForExit();
    m_receiver->terminate();
    ASSERT_EQ(m_receiver->waitForExit(), 0);

    auto &sender = runSender({"--send", kReceiver, outgoing("late.txt", "nobody home")});
    EXPECT_EQ(sender.waitForExit(), 1) << sender.output().toStdString();
    EXPECT_TRUE(sender.hasLine("error: Receiver is offline"));
    // Shows that the sender did try to reach the peer.
    EXPECT_TRUE(sender.hasLine("[TCP] Sending /PRE-UPLOAD to Receiver"));
}

TEST_F(TwoPeers, AOneByteFileThatFindsTheDiskFullIsReportedAsFailed)
{
    const QString inbox = QDir(m_receiverDir.path()).filePath("Inbox");
    // The directory must exist to be mounted on, and the disk must be full before the receiver
    // starts, so that even one byte finds no room.
    ASSERT_TRUE(QDir().mkpath(inbox));
    ZARVELO_REQUIRE_TMPFS(inbox, "64k");
    fillDisk(inbox + QStringLiteral("/fill"));
    REQUIRE_RECEIVER();
    auto &sender = runSender({"--pair", kReceiver, "--send", kReceiver, outgoing("one.txt", "1")});
    EXPECT_EQ(sender.waitForExit(), 1) << sender.output().toStdString();
    EXPECT_TRUE(sender.hasLine("DISK_FULL")) << sender.output().toStdString();
    EXPECT_TRUE(received("one.txt").isEmpty());
}

TEST_F(TwoPeers, AReceiverKilledMidTransferRemovesTheTemporaryFileWhenItStartsAgain)
{
    REQUIRE_RECEIVER();
    const QString inbox = QDir(m_receiverDir.path()).filePath("Inbox");
    auto temporaries = [&] {
        return QDir(inbox).entryList({"*.uploading"}, QDir::Files | QDir::Hidden);
    };
    auto &sender = runSender({"--pair", kReceiver, "--send", kReceiver,
                              outgoing("big.bin", patterned(160 * 1024 * 1024, 6))});
    ASSERT_TRUE(m_receiver->waitForLine("[TCP] Saving big.bin to"))
        << m_receiver->output().toStdString();
    // The log line may come before the file exists, hence the polling.
    ASSERT_TRUE(runUntil([&] { return !temporaries().isEmpty(); }, std::chrono::seconds(30)));
    const qint64 pid = m_receiver->pid();
    // kill() with 0 would signal the test's own process group, and with -1 every process it may
    // signal.
    ASSERT_GT(pid, 0) << "the receiver ended before it could be killed";
    ::kill(pid_t(pid), SIGKILL);
    m_receiver->waitForExit();
    sender.waitForExit();
    // SIGKILL cannot be handled, so the temporary file stays behind. Without this check the empty
    // listing after the restart would prove nothing.
    ASSERT_EQ(temporaries().size(), 1);

    REQUIRE_RECEIVER();
    // Not polled: the clean-up has to be done by the time the receiver reports that it is
    // receiving.
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_TRUE(QDir(inbox).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
