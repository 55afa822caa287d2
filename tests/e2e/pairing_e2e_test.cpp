// Pairing through the real program's window (offscreen) with a harness peer on a private
// network of two hosts: the window approves a peer's request, and adds a peer by address.

#include "peer_process.h"

#include "core/favorite_device.h"
#include "support/driver_client.h"
#include "support/netns_avahi.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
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

// Pairs the program in host b with a harness peer in host a, once from each side. Both tests first
// let the harness make its identity, then write the program's settings, start the program and
// drive its window by object name. Results are judged by the settings file the program keeps and,
// after an upload, by its inbox. WindowedProgram ties the temporary home, the driver connection
// and the process together: settings are written before start(), and connect() follows it, since
// the program learns the driver's socket path from the environment given there.
constexpr int kProgramPort = 49284;

// The program's own home, made before the driver's socket path names a file in it.
struct ProgramHomeDir
{
    // Deletes the folder when destroyed. As a base it outlives the members of WindowedProgram, so
    // a process still running is killed before its home disappears.
    QTemporaryDir m_home;
};

// The program in one host, its window driven by objectName through the test driver.
class WindowedProgram : private ProgramHomeDir, public DriverClient
{
public:
    WindowedProgram()
        : DriverClient(m_home.filePath(QStringLiteral("driver")))
    {}

    // Reading and writing the settings and finding the inbox all build on this path, so it has to
    // agree with where the environment passed in start() makes the program keep its data.
    QString dataDir() const { return m_home.filePath(QStringLiteral("data/Zarvelo")); }
    QString inbox() const { return QDir(dataDir()).filePath(QStringLiteral("Inbox")); }

    void writeSettings(const nlohmann::json &settings) const
    {
        // QFile creates a file but not its folders, and in a fresh home data/Zarvelo does not
        // exist yet.
        QDir().mkpath(dataDir());
        QFile file(QDir(dataDir()).filePath(QStringLiteral("settings.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(settings.dump()));
    }
    nlohmann::json readSettings() const
    {
        QFile file(QDir(dataDir()).filePath(QStringLiteral("settings.json")));
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        // With exceptions off, text that is not valid JSON, such as a file caught half written,
        // gives a discarded value instead of a throw. favorites() finds that it is no object and
        // returns an empty list, so a poll can simply try again.
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }
    // The favourites as stored, decoded.
    std::vector<core::FavoriteDevice> favorites() const
    {
        std::vector<core::FavoriteDevice> list;
        const auto settings = readSettings();
        // The checks come first because indexing a const JSON object with a key it lacks is
        // undefined. Each entry is a string that itself holds the JSON of one device, hence the
        // second decoding.
        if (settings.is_object() && settings.contains("devices") && settings["devices"].is_array())
            for (const auto &text : settings["devices"])
                list.push_back(core::favoriteFromJson(QString::fromStdString(text.get<std::string>())));
        return list;
    }

    void start(const NetnsAvahi &net, const QString &host)
    {
        // The process pointer is null until this assignment, so its output can be read only after
        // start(). This PeerProcess constructor merges standard error into the output, which lets
        // waitForLine find log lines from either channel.
        process = std::make_unique<PeerProcess>(net.command(host, {QStringLiteral(ZARVELO_PROGRAM)}),
                                                drivenProgramEnvironment(m_home.path(), socketPath()));
    }
    // Clicks once the item shows.
    bool click(const QString &name) { return waitVisible(name, 30s) && DriverClient::click(name); }

    std::unique_ptr<PeerProcess> process;

};

// Returns when the process has started, which does not mean that the peer listens yet; callers
// that depend on that wait for its "receiving:" line.
std::unique_ptr<PeerProcess> startHarness(const NetnsAvahi &net, const QString &host,
                                          const QStringList &arguments)
{
    return std::make_unique<PeerProcess>(
        net.command(host, QStringList{QStringLiteral(ZARVELO_PEER_BINARY)} + arguments),
        QProcessEnvironment::systemEnvironment());
}

// A harness identity made by a first start; its fingerprint.
QString makeHarnessIdentity(const NetnsAvahi &net, const QStringList &base, const QString &dir)
{
    auto first = startHarness(net, QStringLiteral("a"), base);
    if (!first->waitForLine(QStringLiteral("receiving:")))
        return {};
    // The peer is ended before its settings are read, and its port becomes free for the next start
    // with the same arguments.
    first->terminate();
    first->waitForExit();
    QFile file(QDir(dir).filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Invalid JSON gives a discarded value, for which contains() is false. It therefore ends in an
    // empty string, as a missing file or key does, and the tests assert against that.
    const auto stored = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return stored.contains("fingerprint")
               ? QString::fromStdString(stored.at("fingerprint").get<std::string>())
               : QString();
}

// An unreadable file gives empty bytes, so comparing it with content that is not empty fails.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PairingInTheWindow, APeerApprovedOnThePageThenUploadsIntoTheInbox)
{
    QString why;
    auto net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
    if (!net)
        ZARVELO_SKIP_OR_FAIL(why);
    const QString programIp = net->ip(QStringLiteral("b"));

    QTemporaryDir peerDir;
    const QStringList base{"--data-dir", peerDir.path(), "--alias", "Phone", "--port", "53318"};
    const QString fingerprint = makeHarnessIdentity(*net, base, peerDir.path());
    ASSERT_FALSE(fingerprint.isEmpty());

    // The program remembers the peer under its fingerprint in upper case, unpaired and with
    // a name of the user's: the request must still be recognised as that device.
    WindowedProgram program;
    core::FavoriteDevice remembered;
    remembered.id = QStringLiteral("00000000000000000000000000000007");
    remembered.fingerprint = fingerprint.toUpper();
    remembered.ip = net->ip(QStringLiteral("a"));
    remembered.port = 53318;
    remembered.alias = QStringLiteral("Phone");
    remembered.editedAlias = QStringLiteral("Garden phone");
    program.writeSettings({{"alias", "Program"},
                           {"devices", nlohmann::json::array({core::favoriteToJson(remembered).toStdString()})}});
    program.start(*net, QStringLiteral("b"));
    ASSERT_TRUE(program.connect()) << program.process->output().toStdString();
    // The text is matched as a part of a line and spells out the value of kProgramPort, so the two
    // change together.
    ASSERT_TRUE(program.process->waitForLine(QStringLiteral("Server started. (Port: 49284"), 60s))
        << program.process->output().toStdString();

    QTemporaryDir files;
    QByteArray content(300 * 1024 + 5, '\0');
    // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 0 from the product (9472 is 37 * 256) combined with 256 >> 7, which gives 2.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 37 ^ (i >> 7));
    const QString path = files.filePath(QStringLiteral("notes.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString target = programIp + ":" + QString::number(kProgramPort);
    // A single harness run asks to pair and then sends the file. It has to stay alive while the
    // test approves in the window, so its exit code is collected only after the click.
    auto peer = startHarness(*net, QStringLiteral("a"),
                             base + QStringList{"--pair", target, "--send", target, path});

    ASSERT_TRUE(program.waitVisible(QStringLiteral("pairingRequestPage"), 60s))
        << peer->output().toStdString() << "\n--- program\n" << program.process->output().toStdString();
    EXPECT_EQ(program.property(QStringLiteral("pairingName"), QStringLiteral("text")).toString(),
              QStringLiteral("Garden phone"));
    ASSERT_TRUE(program.click(QStringLiteral("pairingApprove")));

    EXPECT_EQ(peer->waitForExit(120s), 0) << peer->output().toStdString() << "\n--- program\n"
                                          << program.process->output().toStdString();
    // EXPECT_TRUE on the comparison keeps some 300 KB of bytes out of the message when it fails.
    EXPECT_TRUE(contentOf(QDir(program.inbox()).filePath(QStringLiteral("notes.bin"))) == content);
    const auto stored = program.favorites();
    // Exactly one entry means that the upper-case fingerprint was matched and no second device was
    // added. The assertion also guards the indexing below.
    ASSERT_EQ(stored.size(), 1u) << "approval replaced the remembered device";
    EXPECT_TRUE(stored[0].pairId.has_value());
    EXPECT_EQ(stored[0].editedAlias, std::optional<QString>(QStringLiteral("Garden phone")));
    program.process->terminate();
    EXPECT_EQ(program.process->waitForExit(), 0) << program.process->output().toStdString();
}

TEST(PairingInTheWindow, TheProgramAddsAPeerByTypedAddressAndPairsWithIt)
{
    QString why;
    auto net = NetnsAvahi::create({QStringLiteral("a"), QStringLiteral("b")}, &why);
    if (!net)
        ZARVELO_SKIP_OR_FAIL(why);
    const QString peerIp = net->ip(QStringLiteral("a"));

    QTemporaryDir peerDir;
    const QStringList base{"--data-dir", peerDir.path(), "--alias", "Laptop", "--port", "53318"};
    const QString fingerprint = makeHarnessIdentity(*net, base, peerDir.path());
    ASSERT_FALSE(fingerprint.isEmpty());
    // The same data folder gives this second start the identity whose fingerprint was just read.
    auto peer = startHarness(*net, QStringLiteral("a"), base + QStringList{"--approve-pairing", "yes"});
    ASSERT_TRUE(peer->waitForLine(QStringLiteral("receiving:"))) << peer->output().toStdString();

    WindowedProgram program;
    program.writeSettings({{"alias", "Program"}});
    program.start(*net, QStringLiteral("b"));
    ASSERT_TRUE(program.connect()) << program.process->output().toStdString();
    ASSERT_TRUE(program.closeWelcome()) << "the welcome pages did not close";
    ASSERT_TRUE(program.process->waitForLine(QStringLiteral("Server started. (Port: 49284"), 60s));

    ASSERT_TRUE(program.click(QStringLiteral("navDestination_2")));
    ASSERT_TRUE(program.click(QStringLiteral("floatingButton")));
    ASSERT_TRUE(program.click(QStringLiteral("lookUpAddress")));
    ASSERT_TRUE(program.waitVisible(QStringLiteral("addressField")));
    ASSERT_TRUE(program.send({{"cmd", "type"}, {"name", "addressField"}, {"text", peerIp + ":53318"}})["ok"].toBool());
    ASSERT_TRUE(program.click(QStringLiteral("addressSubmit")));
    // The confirmation sheet of pairing, then the peer approves.
    ASSERT_TRUE(program.click(QStringLiteral("noticeButton")))
        << program.process->output().toStdString();

    ASSERT_TRUE(runUntil([&] { return !program.favorites().empty(); }, 60s))
        << peer->output().toStdString() << "\n--- program\n" << program.process->output().toStdString();
    const auto stored = program.favorites();
    // Both sides are lowered because only the digits matter here, not the case in which either
    // program stores them.
    EXPECT_EQ(stored[0].fingerprint.toLower(), fingerprint.toLower());
    EXPECT_EQ(stored[0].alias, QStringLiteral("Laptop"));
    EXPECT_TRUE(stored[0].pairId.has_value());
    EXPECT_TRUE(program.waitVisible(QStringLiteral("favoriteRow_0")));
    // Only stopped: its end is not what this test is about, and a SIGTERM that arrives while
    // the first scan still runs meets no handler yet.
    peer->terminate();
    program.process->terminate();
    program.process->waitForExit();
}
