// The real program's server under a hostile caller on the same network: connections that
// never finish their TLS handshake. It still answers a peer's info request and recovers by
// itself.

#include "core/enums.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/driven_program.h"
#include "core/descriptor_limit.h"
#include "support/connection_flood.h"
#include "support/netns.h"
#include "support/tls_flood.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {


// The program, offscreen in this test's own network namespace, once it answers on its port.
class RunningProgram
{
public:
    // `descriptorLimit`: the soft and hard limit of open files it runs with (0: the test's).
    explicit RunningProgram(int descriptorLimit = 0)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (descriptorLimit > 0)
            m_process.start(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("ulimit -n %1 && exec \"$0\"").arg(descriptorLimit),
                             QStringLiteral(ZARVELO_PROGRAM)});
        else
            m_process.start(QStringLiteral(ZARVELO_PROGRAM), {});
        started = m_process.waitForStarted(10000) &&
                  runUntil([&] { return programInfoStatus() == 200; }, 90s);
    }
    ~RunningProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    bool started = false;
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

TEST(ProgramUnderAttack, AnswersInfoWhileAnotherAddressHoldsAThousandUnfinishedHandshakes)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    RunningProgram program;
    ASSERT_TRUE(program.started) << "the program never answered on its port";

    const QByteArray hello = captureClientHello();
    struct Case
    {
        const char *name;
        QByteArray firstBytes;
        bool closeAtOnce;
    };
    for (const Case &c : {Case{"idle", {}, false}, Case{"whole ClientHello", hello, false},
                          Case{"half a ClientHello, closed", hello.left(hello.size() / 2), true}}) {
        SCOPED_TRACE(c.name);
        ConnectionFlood flood("127.0.0.2", kProgramDefaultPort, 1000);
        ASSERT_EQ(flood.size(), 1000);
        flood.send(c.firstBytes);
        if (c.closeAtOnce)
            flood.close(true);
        runFor(300ms);
        flood.renew("127.0.0.2", kProgramDefaultPort);
        EXPECT_EQ(programInfoStatus(), 200);
        flood.close(false);
        // Nothing is left stuck once the caller stops.
        EXPECT_EQ(programInfoStatus(), 200);
    }
}

TEST(ProgramUnderAttack, RefusesAnUnpairedCallersLongPreUploadWithoutWaitingForItsBody)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    RunningProgram program;
    ASSERT_TRUE(program.started) << "the program never answered on its port";

    // A caller no one paired with announces a 16 MiB body and sends a little of it: the
    // refusal must not wait for the rest (which would never come).
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setLocalCertificate(clientCertificate().certificate);
    config.setPrivateKey(clientCertificate().key);
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), kProgramDefaultPort);
    ASSERT_TRUE(runUntil([&] { return socket.isEncrypted(); }, 10s));
    const QByteArray start = "{\"pairId\":\"nobody\",\"files\":{\"a\":{\"fileName\":\"";
    socket.write("POST /vondex/talvic/pre-upload HTTP/1.1\r\nhost: receiver\r\ncontent-length: 16777216\r\n\r\n" + start +
                 QByteArray(512 * 1024, 'n'));
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    runUntil(
        [&] {
            reply += socket.readAll();
            return reply.contains("}") || socket.state() != QAbstractSocket::ConnectedState;
        },
        10s);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 401")) << reply.left(200).toStdString();
    EXPECT_TRUE(reply.contains("Unpaired devices")) << reply.toStdString();
    EXPECT_LT(clock.elapsed(), 10'000);
    socket.abort();
    EXPECT_EQ(programInfoStatus(), 200);
}

TEST(ProgramUnderAttack, LivesAndAnswersWhileCallersHoldMoreRequestsThanItMayOpen)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    core::raiseDescriptorLimit();
    RunningProgram program(1024);
    ASSERT_TRUE(program.started) << "the program never answered on its port";

    // 1,100 requests that never end (a long hello body, a byte a second), from one address
    // and over 110.
    const QByteArray slowHello = "POST /vondex/talvic/hello HTTP/1.1\r\nhost: receiver\r\n"
                                 "content-length: 60000\r\n\r\n{\"alias\":\"";
    for (const bool spread : {false, true}) {
        SCOPED_TRACE(spread ? "110 addresses" : "one address");
        TlsFlood flood({.sources = spread ? loopbackSources(110)
                                          : std::vector<QByteArray>{"127.0.0.2"},
                        .perSource = spread ? 10 : 1100,
                        .port = kProgramDefaultPort,
                        .firstBytes = slowHello,
                        .trickleEvery = 1000ms,
                        .openWithin = 25s});
        ASSERT_TRUE(runUntil([&] { return flood.opened(); }, 60s));
        // Spread over many addresses the requests may fill every place, and a caller nobody
        // paired is then turned away until their deadline drops them.
        if (!spread)
            EXPECT_EQ(programInfoStatus(), 200);
        EXPECT_TRUE(program.running());
        flood.close();
        EXPECT_EQ(programInfoStatus(), 200);
    }
}

TEST(ProgramUnderAttack, AnswersWhileAThousandAddressesHoldOneIdleConnectionEach)
{
    QString error;
    ZARVELO_REQUIRE_NETNS(enterOwnNetworkNamespace(&error), error);
    core::raiseDescriptorLimit();
    RunningProgram program(1024);
    ASSERT_TRUE(program.started) << "the program never answered on its port";

    // Renewed when dropped.
    const auto sources = loopbackSources(1000);
    std::vector<std::unique_ptr<ConnectionFlood>> floods;
    for (const QByteArray &from : sources)
        floods.push_back(std::make_unique<ConnectionFlood>(from.constData(), kProgramDefaultPort, 1));
    for (int round = 0; round < 3; ++round) {
        runFor(300ms);
        for (std::size_t i = 0; i < floods.size(); ++i)
            floods[i]->renew(sources[i].constData(), kProgramDefaultPort);
        EXPECT_EQ(programInfoStatus(), 200) << "round " << round;
    }
    floods.clear();
    EXPECT_TRUE(program.running());
    EXPECT_EQ(programInfoStatus(), 200);
}

} // namespace
