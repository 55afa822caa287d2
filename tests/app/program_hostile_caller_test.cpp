// The real program's server under a hostile caller on the same network: connections that
// never finish their TLS handshake. It still answers a peer's info request and recovers by
// itself.

#include "core/enums.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/driven_program.h"
#include "support/connection_flood.h"
#include "support/netns.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {


// The program, offscreen in this test's own network namespace, once it answers on its port.
class RunningProgram
{
public:
    RunningProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

} // namespace
