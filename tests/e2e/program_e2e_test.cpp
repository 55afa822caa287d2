// The program itself (offscreen), not the harness, on a private network of two hosts.

#include "patterned_bytes.h"
#include "peer_process.h"

#include "core/favorite_device.h"
#include "support/netns_avahi.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

constexpr int kProgramPort = 49284;

// One copy of the program with its own home, whose settings a test may write before it
// starts.
class ProgramHome
{
public:
    QString dataDir() const { return m_home.filePath(QStringLiteral("data/Zarvelo")); }
    QString settingsPath() const { return QDir(dataDir()).filePath(QStringLiteral("settings.json")); }
    QString inbox() const { return QDir(dataDir()).filePath(QStringLiteral("Inbox")); }

    // The settings file the program finds at its start.
    void writeSettings(const nlohmann::json &settings) const
    {
        QDir().mkpath(dataDir());
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(settings.dump()));
    }

    nlohmann::json readSettings() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }

    std::unique_ptr<PeerProcess> start(const NetnsAvahi &net, const QString &host) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return std::make_unique<PeerProcess>(
            net.command(host, {QStringLiteral(ZARVELO_PROGRAM), QStringLiteral("/startup")}),
            environment);
    }

private:
    QTemporaryDir m_home;
};

// The harness in a host of the network.
std::unique_ptr<PeerProcess> startHarness(const NetnsAvahi &net, const QString &host,
                                          const QStringList &arguments)
{
    return std::make_unique<PeerProcess>(
        net.command(host, QStringList{QStringLiteral(ZARVELO_PEER_BINARY)} + arguments),
        QProcessEnvironment::systemEnvironment());
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts stored under `key` (a list of JSON records, one text each).
QStringList storedTexts(const nlohmann::json &settings, const char *key)
{
    QStringList texts;
    if (settings.is_object() && settings.contains(key) && settings[key].is_array())
        for (const auto &item : settings[key])
            if (item.is_string())
                texts << QString::fromStdString(item.get<std::string>());
    return texts;
}

// Whether `program` took the peer at `ip` from a DNS-SD record (verified it, or matched it
// to a peer it already knew).
bool resolvesByDnsSd(PeerProcess &program, const QString &ip)
{
    const QString endpoint = QStringLiteral(" at ") + ip + QLatin1Char(':') +
                             QString::number(kProgramPort);
    return runUntil(
        [&] {
            for (const QString &line : program.lines())
                if (line.contains(QLatin1String("[mDNS] ")) && line.contains(endpoint))
                    return true;
            return false;
        },
        60s);
}

} // namespace

TEST(ProgramOnANetwork, APairedPeerUploadsTwoFilesIntoTheInboxAndTheHistory)
{
    QString why;
    auto net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
    if (!net)
        ZARVELO_SKIP_OR_FAIL(why);
    const QString senderIp = net->ip(QStringLiteral("a"));
    const QString programIp = net->ip(QStringLiteral("b"));

    // The sender's identity, made by a first start of its own.
    QTemporaryDir senderDir;
    const QStringList senderBase{"--data-dir", senderDir.path(), "--alias", "Sender", "--port",
                                 "53318"};
    {
        auto first = startHarness(*net, QStringLiteral("a"), senderBase);
        ASSERT_TRUE(first->waitForLine(QStringLiteral("receiving:"))) << first->output().toStdString();
        first->terminate();
        ASSERT_EQ(first->waitForExit(), 0) << first->output().toStdString();
    }
    QFile senderSettings(QDir(senderDir.path()).filePath(QStringLiteral("settings.json")));
    ASSERT_TRUE(senderSettings.open(QIODevice::ReadOnly));
    const auto stored = nlohmann::json::parse(senderSettings.readAll().toStdString());
    const QString senderFingerprint = QString::fromStdString(stored.at("fingerprint").get<std::string>());

    // The program knows the sender as a paired favourite before it starts.
    ProgramHome home;
    core::FavoriteDevice sender;
    sender.id = QStringLiteral("00000000000000000000000000000001");
    sender.fingerprint = senderFingerprint;
    sender.ip = senderIp;
    sender.port = 53318;
    sender.alias = QStringLiteral("Sender");
    sender.deviceType = core::DeviceType::linux;
    // Each side's pair id is the id of the other side's favourite.
    sender.pairId = QStringLiteral("00000000000000000000000000000003");
    home.writeSettings({{"alias", "Program"},
                        {"devices", nlohmann::json::array({core::favoriteToJson(sender).toStdString()})}});
    auto program = home.start(*net, QStringLiteral("b"));
    ASSERT_TRUE(program->waitForLine(QStringLiteral("Server started. (Port: 49284"), 60s))
        << program->output().toStdString();

    // And the sender knows the program the same way, so it sends without asking to pair.
    core::FavoriteDevice receiver;
    receiver.id = QStringLiteral("00000000000000000000000000000003");
    receiver.fingerprint = QString::fromStdString(home.readSettings().at("fingerprint").get<std::string>());
    receiver.ip = programIp;
    receiver.port = kProgramPort;
    receiver.alias = QStringLiteral("Program");
    receiver.deviceType = core::DeviceType::linux;
    receiver.pairId = sender.id;
    auto senderStored = stored;
    senderStored["devices"] = nlohmann::json::array({core::favoriteToJson(receiver).toStdString()});
    senderSettings.close();
    ASSERT_TRUE(senderSettings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    senderSettings.write(QByteArray::fromStdString(senderStored.dump()));
    senderSettings.close();

    QTemporaryDir files;
    const QByteArray first = patterned(2 * 1024 * 1024 + 3, 1);
    const QByteArray second = patterned(7, 2);
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return file.fileName();
    };
    auto send = startHarness(*net, QStringLiteral("a"),
                             senderBase + QStringList{"--send",
                                                      programIp + ":" + QString::number(kProgramPort),
                                                      write("first.bin", first),
                                                      write("second.txt", second)});
    EXPECT_EQ(send->waitForExit(120s), 0) << send->output().toStdString() << "\n--- program\n"
                                          << program->output().toStdString();
    EXPECT_TRUE(contentOf(QDir(home.inbox()).filePath("first.bin")) == first);
    EXPECT_TRUE(contentOf(QDir(home.inbox()).filePath("second.txt")) == second);
    EXPECT_TRUE(program->waitForLine(QStringLiteral("[STATS] receive finished with Sender")))
        << program->output().toStdString();

    // The history reaches the settings file a moment after the last change.
    QStringList history;
    runUntil(
        [&] {
            history = storedTexts(home.readSettings(), "files");
            return history.size() == 2;
        },
        15s);
    ASSERT_EQ(history.size(), 2) << program->output().toStdString();
    EXPECT_TRUE(history.join(QLatin1Char('\n')).contains(QStringLiteral("first.bin")));
    EXPECT_TRUE(history.join(QLatin1Char('\n')).contains(QStringLiteral("second.txt")));

    // Sent again under a name the inbox holds, the file is asked about before the upload and
    // replaces the old one once the sender agreed.
    const QByteArray replacement = patterned(9, 3);
    auto again = startHarness(*net, QStringLiteral("a"),
                              senderBase + QStringList{"--send",
                                                       programIp + ":" + QString::number(kProgramPort),
                                                       write("second.txt", replacement),
                                                       "--overwrite", "yes"});
    EXPECT_EQ(again->waitForExit(120s), 0) << again->output().toStdString() << "\n--- program\n"
                                           << program->output().toStdString();
    EXPECT_TRUE(again->hasLine(QStringLiteral("overwrite-question: second.txt")))
        << again->output().toStdString();
    EXPECT_TRUE(contentOf(QDir(home.inbox()).filePath("second.txt")) == replacement);
    program->terminate();
    EXPECT_EQ(program->waitForExit(), 0) << program->output().toStdString();
}

TEST(ProgramOnANetwork, TwoProgramsFindEachOtherByMulticastAndByDnsSd)
{
    QString why;
    auto net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
    if (!net)
        ZARVELO_SKIP_OR_FAIL(why);
    for (const QString host : {QStringLiteral("a"), QStringLiteral("b")})
        ASSERT_TRUE(net->startAvahi(host, &why)) << why.toStdString();

    ProgramHome alphaHome;
    ProgramHome betaHome;
    alphaHome.writeSettings({{"alias", "Alpha"}});
    betaHome.writeSettings({{"alias", "Beta"}});
    auto alpha = alphaHome.start(*net, QStringLiteral("a"));
    auto beta = betaHome.start(*net, QStringLiteral("b"));
    const QString alphaIp = net->ip(QStringLiteral("a"));
    const QString betaIp = net->ip(QStringLiteral("b"));

    // The later one's announcement reaches the earlier one, which answers with a hello:
    // both register each other.
    EXPECT_TRUE(alpha->waitForLine(QStringLiteral("[TCP] Discovered Beta, ") + betaIp, 30s))
        << alpha->output().toStdString();
    EXPECT_TRUE(beta->waitForLine(QStringLiteral("[TCP] Discovered Alpha, ") + alphaIp, 30s))
        << beta->output().toStdString();

    // Each advertises itself by DNS-SD as its server starts, and the other's browse
    // resolves and verifies it.
    EXPECT_TRUE(alpha->waitForLine(QStringLiteral("[mDNS] Advertising \"Alpha\""), 30s))
        << alpha->output().toStdString();
    EXPECT_TRUE(resolvesByDnsSd(*alpha, betaIp)) << alpha->output().toStdString();
    EXPECT_TRUE(resolvesByDnsSd(*beta, alphaIp)) << beta->output().toStdString();

    EXPECT_TRUE(alpha->hasLine(QStringLiteral("[UDP] Announcement from ") + betaIp) ||
                beta->hasLine(QStringLiteral("[UDP] Announcement from ") + alphaIp))
        << alpha->output().toStdString() << "\n---\n" << beta->output().toStdString();

    for (auto *program : {alpha.get(), beta.get()})
        program->terminate();
}
