/*
 * Fills the disk under a running host's settings and checks that the stored identity and pairings
 * survive it. The host runs in one network namespace and the sending peers in another, joined by a
 * veth pair. The test pairs and sends once, keeps a copy of settings.json, fills the disk,
 * provokes two writes that cannot succeed, kills the host and starts it again on the same
 * directory. The peers' data directories last for the whole test, so a later start of the same
 * peer keeps its identity.
 */
#include "peer_process.h"
#include "support/netns.h"
#include "support/private_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace zarvelo::test;

namespace {

const QString kPairedIp = QStringLiteral("10.232.0.1");
const QString kHostIp = QStringLiteral("10.232.0.2");
const QString kPort = QStringLiteral("53317");
// Uses the two constants above, so it must stay below them: within a file these are initialised
// from top to bottom.
const QString kHost = kHostIp + QLatin1Char(':') + kPort;

// A file that is missing or not valid JSON gives an empty object, so a caller that polls the file
// in the middle of a write just tries again.
QJsonObject readSettings(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The fingerprints of the favourites stored in a settings file.
QStringList favoriteFingerprints(const QJsonObject &settings)
{
    QStringList fingerprints;
    // Each entry is a string that itself holds JSON, hence the second parse. An entry without a
    // fingerprint adds an empty string.
    for (const auto &entry : settings.value(QStringLiteral("devices")).toArray())
        fingerprints << QJsonDocument::fromJson(entry.toString().toUtf8())
                            .object()
                            .value(QStringLiteral("fingerprint"))
                            .toString();
    return fingerprints;
}

// A host peer whose settings live on a small disk of their own (its inbox on another, so
// received files still fit), and two peers on another host that pair with it.
class FullDiskHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The disks first: the peers' mount namespaces are copies of this process's.
        ZARVELO_REQUIRE_TMPFS(m_hostDir.path(), "1m");
        // Made after the first mount, which would hide a directory created before it, and needed
        // as the mount point of the second.
        ASSERT_TRUE(QDir().mkpath(m_hostDir.filePath(QStringLiteral("Inbox"))));
        ZARVELO_REQUIRE_TMPFS(m_hostDir.filePath(QStringLiteral("Inbox")), "16m");

        m_a.emplace(QStringLiteral("zfa"));
        m_b.emplace(QStringLiteral("zfb"));
        ZARVELO_REQUIRE_NETNS(m_a->ok(), m_a->error());
        ZARVELO_REQUIRE_NETNS(m_b->ok(), m_b->error());
        // Interface names may have at most 15 characters; the last five digits of the pid keep
        // these to 8 (pid 1234567 gives zfa34567).
        const QString tag = QString::number(::getpid() % 100000);
        const QString va = QStringLiteral("zfa") + tag;
        const QString vb = QStringLiteral("zfb") + tag;
        QString error;
        // Moving an interface to another namespace takes it down and drops its addresses, so
        // address and up come after the move. The chain stops at the first command that fails, so
        // no later one runs on a half-made link.
        const bool linked = ip({"link", "add", va, "type", "veth", "peer", "name", vb}, &error) &&
                            ip({"link", "set", va, "netns", m_a->name()}, &error) &&
                            ip({"link", "set", vb, "netns", m_b->name()}, &error) &&
                            m_a->exec({"addr", "add", kPairedIp + "/24", "dev", va}, &error) &&
                            m_b->exec({"addr", "add", kHostIp + "/24", "dev", vb}, &error) &&
                            m_a->exec({"link", "set", va, "up"}, &error) &&
                            m_b->exec({"link", "set", vb, "up"}, &error) &&
                            m_a->exec({"link", "set", "lo", "up"}, &error) &&
                            m_b->exec({"link", "set", "lo", "up"}, &error);
        ZARVELO_REQUIRE_NETNS(linked, error);
    }

    std::unique_ptr<PeerProcess> startHost()
    {
        auto host = std::make_unique<PeerProcess>(
            m_b->name(), QStringList{"--data-dir", m_hostDir.path(), "--alias", "Host", "--port",
                                     kPort, "--approve-pairing", "yes"});
        host->waitForLine("receiving:");
        return host;
    }

    std::unique_ptr<PeerProcess> runPeer(const QTemporaryDir &dir, const QString &alias,
                                         const QString &port, const QStringList &arguments)
    {
        return std::make_unique<PeerProcess>(
            m_a->name(),
            QStringList{"--data-dir", dir.path(), "--alias", alias, "--port", port} + arguments);
    }

    // The file is closed, and so written out, when the function returns.
    QString outgoing(const QString &name, const QByteArray &content)
    {
        QFile file(m_files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    }

    QString settingsPath() const { return m_hostDir.filePath(QStringLiteral("settings.json")); }

    QTemporaryDir m_hostDir;
    QTemporaryDir m_pairedDir;
    QTemporaryDir m_otherDir;
    QTemporaryDir m_files;
    std::optional<NamedNetns> m_a;
    std::optional<NamedNetns> m_b;
};

} // namespace

TEST_F(FullDiskHost, AFullDiskKeepsTheIdentityAndEveryPairing)
{
    auto host = startHost();
    ASSERT_TRUE(host->hasLine("server-started")) << host->output().toStdString();

    auto paired = runPeer(m_pairedDir, "Paired", "53318",
                          {"--pair", kHost, "--send", kHost, outgoing("first.txt", "first")});
    ASSERT_EQ(paired->waitForExit(), 0) << paired->output().toStdString();
    const QString pairedFingerprint =
        readSettings(m_pairedDir.filePath(QStringLiteral("settings.json")))
            .value(QStringLiteral("fingerprint"))
            .toString();
    // The host stores the pairing and, at the session's end, the history.
    ASSERT_TRUE(runUntil(
        [&] {
            const QJsonObject stored = readSettings(settingsPath());
            return favoriteFingerprints(stored).contains(pairedFingerprint) &&
                   stored.value(QStringLiteral("files")).toArray().size() == 1;
        },
        std::chrono::seconds(10)));
    // The reference for the check after the kill. It is read only once pairing and history are
    // both stored, or a late write would make an intact file differ.
    const QByteArray before = [&] {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString fingerprint =
        readSettings(settingsPath()).value(QStringLiteral("fingerprint")).toString();
    // Two empty strings would make the comparison after the restart pass for nothing.
    ASSERT_FALSE(fingerprint.isEmpty());

    // Only the settings disk fills up; the inbox is a mount of its own, so second.txt can still be
    // received.
    fillDisk(m_hostDir.filePath(QStringLiteral("filler")));
    // A second pairing and a history flush both fail to be stored.
    auto other = runPeer(m_otherDir, "Other", "53319", {"--pair", kHost});
    // Declined rather than approved and lost at the next start.
    EXPECT_TRUE(other->waitForLine("Pairing request declined")) << other->output().toStdString();
    other->terminate();
    other->waitForExit();
    EXPECT_TRUE(host->waitForLine("pairing-not-stored: writing the settings failed"))
        << host->output().toStdString();
    auto second = runPeer(m_pairedDir, "Paired", "53318",
                          {"--send", kHost, outgoing("second.txt", "second")});
    EXPECT_EQ(second->waitForExit(), 0) << second->output().toStdString();
    EXPECT_TRUE(host->waitForLine("Could not flush receive history"))
        << host->output().toStdString();

    ::kill(pid_t(host->pid()), SIGKILL);
    // SIGKILL gives the host no chance to write at exit, so the file read below is what the failed
    // writes left.
    host->waitForExit();
    host.reset();
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: a write that emptied the file before failing would show up here.
        EXPECT_EQ(file.readAll(), before);
    }

    // The user makes room and starts again: same identity, the pairing still holds.
    ASSERT_TRUE(QFile::remove(m_hostDir.filePath(QStringLiteral("filler"))));
    host = startHost();
    ASSERT_TRUE(host->hasLine("server-started")) << host->output().toStdString();
    const QJsonObject restarted = readSettings(settingsPath());
    EXPECT_EQ(restarted.value(QStringLiteral("fingerprint")).toString(), fingerprint);
    EXPECT_TRUE(favoriteFingerprints(restarted).contains(pairedFingerprint));
    EXPECT_TRUE(QDir(m_hostDir.path())
                    .entryList({QStringLiteral("settings.json.broken-*")}, QDir::Files)
                    .isEmpty());
    // The paired peer sends to the fingerprint it pinned at pairing.
    auto third =
        runPeer(m_pairedDir, "Paired", "53318", {"--send", kHost, outgoing("third.txt", "third")});
    // No --pair this time, so the send rests on the pairing kept from the first run.
    EXPECT_EQ(third->waitForExit(), 0) << third->output().toStdString();
    EXPECT_FALSE(third->hasLine("favorite-added"));
    EXPECT_EQ(QFile(m_hostDir.filePath(QStringLiteral("Inbox/third.txt"))).size(), 5);
}
