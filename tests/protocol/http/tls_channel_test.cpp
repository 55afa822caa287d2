#include "protocol/http/tls_channel.h"
#include "protocol/https_fixture.h"
#include "protocol/tls_channel_support.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <sched.h>

namespace zarvelo::test {
namespace {

using protocol::TlsChannel;

QSslConfiguration serverConfig()
{
    return configOf(serverCertificate(), QSslSocket::QueryPeer);
}

QSslConfiguration clientConfig()
{
    return configOf(clientCertificate(), QSslSocket::VerifyNone);
}

// Waits for `done` while this thread's event loop stays blocked: whatever happens meanwhile
// happens on the channels' own threads.
bool holdLoopUntil(const std::function<bool()> &done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QThread::msleep(2);
    }
    return true;
}

struct ChannelPair
{
    std::unique_ptr<TlsChannel> client;
    std::unique_ptr<TlsChannel> server;
};

ChannelPair connectedPair()
{
    DescriptorListener listener;
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost));
    ChannelPair pair;
    pair.client = TlsChannel::connectTo(QStringLiteral("127.0.0.1"), listener.serverPort(),
                                        clientConfig());
    runUntil([&] { return !listener.accepted.empty(); });
    EXPECT_FALSE(listener.accepted.empty());
    if (!listener.accepted.empty())
        pair.server = TlsChannel::accept(listener.accepted.front(), serverConfig());
    return pair;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

TEST(TlsChannel, HandshakesCarriesDataBothWaysAndClosesWithTheEventLoopBlocked)
{
    ChannelPair pair = connectedPair();
    ASSERT_TRUE(pair.server);
    // Handshake, encryption and socket I/O all go on without this thread's loop turning.
    ASSERT_TRUE(holdLoopUntil([&] { return pair.client->isEncrypted() && pair.server->isEncrypted(); }));
    EXPECT_EQ(pair.server->peerCertificate(), clientCertificate().certificate);
    EXPECT_EQ(pair.client->peerCertificate(), serverCertificate().certificate);
    EXPECT_EQ(pair.server->peerAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(pair.client->reachedTcp());

    // More than the reader holds: the writer is held back while nobody reads, then every
    // byte arrives in order, and the close queued behind the data does not cut it short.
    const QByteArray sent = randomBytes(24 * 1024 * 1024);
    for (qsizetype at = 0; at < sent.size(); at += 1024 * 1024)
        pair.client->write(sent.mid(at, 1024 * 1024));
    pair.client->disconnectFromHost();
    ASSERT_TRUE(holdLoopUntil([&] { return pair.server->bytesAvailable() >= 2 * 1024 * 1024; }));
    QThread::msleep(200);
    EXPECT_LE(pair.server->bytesAvailable(), 3 * 1024 * 1024);
    EXPECT_GT(pair.client->bytesToWrite(), 0);

    QByteArray received;
    ASSERT_TRUE(holdLoopUntil([&] {
        pair.server->readInto(received, 512 * 1024);
        return received.size() >= sent.size() || (pair.server->isClosed() && pair.server->bytesAvailable() == 0);
    }));
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    ASSERT_TRUE(holdLoopUntil([&] { return pair.server->isClosed() && pair.client->isClosed(); }));

    // Nothing is queued on a closed connection.
    pair.server->write(QByteArrayLiteral("after the end"));
    EXPECT_EQ(pair.server->bytesToWrite(), 0);
}

TEST(TlsChannel, AReplyWrittenBeforeTheCloseReachesThePeerAndAbortDropsAtOnce)
{
    ChannelPair pair = connectedPair();
    ASSERT_TRUE(pair.server);
    ASSERT_TRUE(runUntil([&] { return pair.client->isEncrypted() && pair.server->isEncrypted(); }));

    int told = 0;
    QObject::connect(pair.client.get(), &TlsChannel::activity, [&] { ++told; });
    pair.server->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\n\r\n"));
    pair.server->disconnectFromHost();
    QByteArray reply;
    ASSERT_TRUE(runUntil([&] {
        pair.client->readInto(reply, 1024);
        return pair.client->isClosed();
    }));
    pair.client->readInto(reply, 1024);
    EXPECT_EQ(reply, QByteArrayLiteral("HTTP/1.1 200 OK\r\n\r\n"));
    // The loop is told too, for a coroutine waiting on the connection.
    EXPECT_TRUE(runUntil([&] { return told > 0; }));

    ChannelPair second = connectedPair();
    ASSERT_TRUE(second.server);
    ASSERT_TRUE(runUntil([&] { return second.client->isEncrypted() && second.server->isEncrypted(); }));
    second.client->write(QByteArrayLiteral("never read"));
    second.client->abort();
    EXPECT_TRUE(second.client->isClosed());
    EXPECT_EQ(second.client->bytesToWrite(), 0);
    EXPECT_TRUE(runUntil([&] { return second.server->isClosed(); }));
}

TEST(TlsChannel, AFailedConnectionSaysWhetherTheHostWasReached)
{
    // A port nobody listens on: refused before TCP is made.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    auto refused = TlsChannel::connectTo(QStringLiteral("127.0.0.1"), closedPort, clientConfig());
    ASSERT_TRUE(runUntil([&] { return refused->isClosed(); }));
    EXPECT_FALSE(refused->reachedTcp());
    EXPECT_FALSE(refused->errorString().isEmpty());

    // A listener that is no TLS server: TCP is made, the handshake fails.
    DescriptorListener plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    auto failed = TlsChannel::connectTo(QStringLiteral("127.0.0.1"), plain.serverPort(), clientConfig());
    ASSERT_TRUE(runUntil([&] { return !plain.accepted.empty(); }));
    QTcpSocket answer;
    answer.setSocketDescriptor(plain.accepted.front());
    answer.write("not TLS at all\r\n\r\n");
    answer.flush();
    ASSERT_TRUE(runUntil([&] { return failed->isClosed(); }));
    EXPECT_TRUE(failed->reachedTcp());
    EXPECT_FALSE(failed->isEncrypted());
}

TEST(TlsChannel, ReachesAListenerByHostNameAndByIPv6Address)
{
    DescriptorListener listener;
    if (!listener.listen(QHostAddress::Any))
        GTEST_SKIP() << "no listener on every address here";
    QStringList hosts{QStringLiteral("localhost")};
    // IPv6 loopback only where this machine has it.
    if (QTcpServer probe; probe.listen(QHostAddress::LocalHostIPv6))
        hosts << QStringLiteral("::1");
    for (const QString &host : hosts) {
        SCOPED_TRACE(host.toStdString());
        listener.accepted.clear();
        auto client = TlsChannel::connectTo(host, listener.serverPort(), clientConfig());
        ASSERT_TRUE(runUntil([&] { return !listener.accepted.empty() || client->isClosed(); }))
            << client->errorString().toStdString();
        ASSERT_FALSE(listener.accepted.empty()) << client->errorString().toStdString();
        auto server = TlsChannel::accept(listener.accepted.front(), serverConfig());
        ASSERT_TRUE(runUntil([&] { return client->isEncrypted() && server->isEncrypted(); }));
        EXPECT_EQ(client->peerCertificate(), serverCertificate().certificate);
        EXPECT_TRUE(client->peerAddress().isLoopback());
        client->write(QByteArrayLiteral("hello"));
        QByteArray got;
        ASSERT_TRUE(runUntil([&] {
            server->readInto(got, 64);
            return got.size() == 5;
        }));
        EXPECT_EQ(got, QByteArrayLiteral("hello"));
    }

    // A name with several addresses: those that refuse are passed over (here "localhost" may
    // give ::1 first, where nobody listens).
    DescriptorListener v4Only;
    ASSERT_TRUE(v4Only.listen(QHostAddress::LocalHost));
    auto client = TlsChannel::connectTo(QStringLiteral("localhost"), v4Only.serverPort(),
                                        clientConfig());
    ASSERT_TRUE(runUntil([&] { return !v4Only.accepted.empty() || client->isClosed(); }));
    ASSERT_FALSE(v4Only.accepted.empty()) << client->errorString().toStdString();
    auto server = TlsChannel::accept(v4Only.accepted.front(), serverConfig());
    EXPECT_TRUE(runUntil([&] { return client->isEncrypted() && server->isEncrypted(); }));
}

// Two cores, as most machines that run this have, or one where that is all there is: the
// connection threads are sized from what the process may use.
void keepToTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
}

TEST(TlsChannel, ATransferThatNeverWaitsLeavesItsThreadToTheOtherConnections)
{
    keepToTwoCores();
    ChannelPair busy = connectedPair();
    ASSERT_TRUE(busy.server);
    ASSERT_TRUE(runUntil([&] { return busy.client->isEncrypted() && busy.server->isEncrypted(); }));

    // The writer is kept ahead and the reader drained by this loop, so the transfer's threads
    // always find something to do.
    const QByteArray block = randomBytes(1024 * 1024);
    qint64 moved = 0;
    QByteArray sink;
    const auto pump = [&] {
        while (busy.client->bytesToWrite() < 8 * 1024 * 1024)
            busy.client->write(block);
        sink.resize(0);
        moved += busy.server->readInto(sink, 4 * 1024 * 1024);
    };
    const auto pumpUntil = [&](const std::function<bool()> &done, std::chrono::seconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!done() && std::chrono::steady_clock::now() < until) {
            pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return moved >= 64 * 1024 * 1024; }, std::chrono::seconds(60)));

    // A cancel or an info request arriving now is answered within the peer client's 2 s, on a
    // loaded machine too: its handshake does not wait for the transfer to end.
    DescriptorListener listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    auto client = TlsChannel::connectTo(QStringLiteral("127.0.0.1"), listener.serverPort(),
                                        clientConfig());
    ASSERT_TRUE(pumpUntil([&] { return !listener.accepted.empty(); }, std::chrono::seconds(5)));
    auto server = TlsChannel::accept(listener.accepted.front(), serverConfig());
    const qint64 before = moved;
    EXPECT_TRUE(pumpUntil([&] { return client->isEncrypted() && server->isEncrypted(); },
                          std::chrono::seconds(2)));
    // And the transfer went on meanwhile.
    EXPECT_GT(moved, before);
}

} // namespace
} // namespace zarvelo::test
