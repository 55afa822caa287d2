// A receiving peer with the desktop's usual limit of 1,024 open files, against callers on the
// same network that hold more connections than it may open: requests that never end from one
// address or from many, and one idle connection from each of a thousand addresses. A paired
// sender is still served, info still answers, the peer lives, and once the callers are gone it
// holds no more descriptors than before.

#include "peer_process.h"
#include "core/descriptor_limit.h"
#include "protocol/https_fixture.h"
#include "support/connection_flood.h"
#include "support/netns.h"
#include "support/tls_flood.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

constexpr quint16 kPort = 53317;
const QString kReceiver = QStringLiteral("127.0.0.1:53317");

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the name's closing bracket.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

int infoStatus()
{
    protocol::HttpsClientOptions options;
    options.connectTimeout = 5s;
    options.receiveTimeout = 5s;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    protocol::ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = kPort;
    request.target = "/vondex/talvic/info";
    try {
        return awaitTask(client.send(std::move(request))).status;
    } catch (const std::exception &error) {
        std::cerr << "info failed: " << error.what() << std::endl;
        return 0;
    }
}

const QByteArray kSlowHelloHead = "POST /vondex/talvic/hello HTTP/1.1\r\nhost: receiver\r\n"
                                  "content-type: application/json\r\ncontent-length: 60000\r\n\r\n"
                                  "{\"alias\":\"";

class FloodedReceiver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
        // This process holds the callers' ends; the receiver gets the desktop's limit, soft
        // and hard, so that raising it at start changes nothing.
        core::raiseDescriptorLimit();
        m_receiver = std::make_unique<PeerProcess>(
            QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("ulimit -n 1024 && exec \"$0\" \"$@\""),
                        QStringLiteral(ZARVELO_PEER_BINARY), "--data-dir", m_receiverDir.path(),
                        "--alias", "Receiver", "--port", QString::number(kPort),
                        "--approve-pairing", "yes"},
            QProcessEnvironment::systemEnvironment());
        ASSERT_TRUE(m_receiver->waitForLine("receiving: yes", 60s)) << m_receiver->output().toStdString();
        ASSERT_TRUE(m_receiver->hasLine("server-started")) << m_receiver->output().toStdString();
        auto pairing = sender({"--pair", kReceiver});
        ASSERT_TRUE(pairing->waitForLine("favorite-added: Receiver", 120s))
            << pairing->output().toStdString();
        pairing->terminate();
        pairing->waitForExit();
        // Settled: the pairing's connections are gone.
        runFor(2s);
        m_baseline = openDescriptors(m_receiver->pid());
    }

    std::unique_ptr<PeerProcess> sender(const QStringList &arguments)
    {
        return std::make_unique<PeerProcess>(
            QStringList{QStringLiteral(ZARVELO_PEER_BINARY), "--data-dir", m_senderDir.path(),
                        "--alias", "Sender", "--port", "53318"} +
                arguments,
            QProcessEnvironment::systemEnvironment());
    }

    // A paired sender's file arrives whole.
    void expectPairedSenderServed(const QString &name)
    {
        const QByteArray content = name.toUtf8().repeated(4096);
        QFile file(m_files.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        auto send = sender({"--send", kReceiver, file.fileName()});
        EXPECT_EQ(send->waitForExit(120s), 0) << send->output().toStdString();
        QFile received(QDir(m_receiverDir.path()).filePath(QStringLiteral("Inbox/") + name));
        EXPECT_TRUE(received.open(QIODevice::ReadOnly) && received.readAll() == content);
    }

    // Once the callers are gone, the peer holds what it held before (a few kept-alive
    // connections of the sender may linger a moment).
    void expectBackToBaseline()
    {
        EXPECT_TRUE(runUntil([&] { return openDescriptors(m_receiver->pid()) <= m_baseline + 8; }, 60s))
            << openDescriptors(m_receiver->pid()) << " descriptors open, " << m_baseline
            << " before";
        EXPECT_EQ(infoStatus(), 200) << m_receiver->output().toStdString();
        EXPECT_TRUE(isAlive(m_receiver->pid()));
    }

    void holdRequests(int addresses, int perAddress);

    QTemporaryDir m_receiverDir;
    QTemporaryDir m_senderDir;
    QTemporaryDir m_files;
    std::unique_ptr<PeerProcess> m_receiver;
    int m_baseline = 0;
};

} // namespace

// 1,100 requests that never end (a long hello body, a byte a second), from `addresses`.
void FloodedReceiver::holdRequests(int addresses, int perAddress)
{
    TlsFlood flood({.sources = addresses == 1 ? std::vector<QByteArray>{"127.0.0.2"}
                                              : loopbackSources(addresses),
                    .perSource = perAddress,
                    .port = kPort,
                    .firstBytes = kSlowHelloHead,
                    .trickleEvery = 1000ms,
                    .openWithin = 50s});
    ASSERT_TRUE(runUntil([&] { return flood.opened(); }, 90s));
    EXPECT_GT(flood.made(), 100);
    // One address keeps only its share, so everyone else is answered. Spread over many, the
    // requests may fill every place: a caller nobody paired is then turned away (until their
    // deadline drops them), but a paired peer never is.
    if (addresses == 1)
        EXPECT_EQ(infoStatus(), 200);
    expectPairedSenderServed(QStringLiteral("%1.txt").arg(addresses));
    EXPECT_TRUE(isAlive(m_receiver->pid())) << m_receiver->output().toStdString();
    flood.close();
    expectBackToBaseline();
}

TEST_F(FloodedReceiver, RequestsThatNeverEndFromOneAddressLeaveInfoAndAPairedSenderServed)
{
    holdRequests(1, 1100);
}

TEST_F(FloodedReceiver, RequestsThatNeverEndBeyondTheDescriptorLimitLeaveAPairedSenderServed)
{
    holdRequests(110, 10);
}

TEST_F(FloodedReceiver, OneIdleConnectionFromEachOfAThousandAddressesLeavesAPairedSenderServed)
{
    const auto sources = loopbackSources(1000);
    std::vector<std::unique_ptr<ConnectionFlood>> floods;
    for (const QByteArray &from : sources)
        floods.push_back(std::make_unique<ConnectionFlood>(from.constData(), kPort, 1));
    runFor(500ms);
    for (int round = 0; round < 3; ++round) {
        // Every address renews what the receiver dropped.
        for (std::size_t i = 0; i < floods.size(); ++i)
            floods[i]->renew(sources[i].constData(), kPort);
        EXPECT_EQ(infoStatus(), 200) << "round " << round;
    }
    // And goes on renewing while the sender sends.
    QTimer renewing;
    QObject::connect(&renewing, &QTimer::timeout, [&] {
        for (std::size_t i = 0; i < floods.size(); ++i)
            floods[i]->renew(sources[i].constData(), kPort);
    });
    renewing.start(200);
    expectPairedSenderServed(QStringLiteral("idle.txt"));
    renewing.stop();
    EXPECT_TRUE(isAlive(m_receiver->pid()));
    floods.clear();
    expectBackToBaseline();
}
