#pragma once

// The real program, started offscreen by a test that already runs in its own network
// namespace, with its window driven through the test driver's local socket. Header-only:
// only the suites that know the program's path (ZARVELO_PROGRAM) include it.

#include "core/peer_dtos.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/driver_client.h"
#include "support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace zarvelo::test {

// The port a program with default settings serves on.
inline constexpr quint16 kProgramDefaultPort = 49284;

// The status of an info request to the program on this machine, 0 while nothing answers.
inline int programInfoStatus(protocol::HttpsClient &client, quint16 port = kProgramDefaultPort)
{
    protocol::ClientRequest request;
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = core::apiRoutePath(core::ApiRoute::info).toUtf8();
    try {
        return awaitTask(client.send(std::move(request))).status;
    } catch (...) {
        return 0;
    }
}

// The same with a client of its own, short timeouts.
inline int programInfoStatus(quint16 port = kProgramDefaultPort)
{
    using namespace std::chrono_literals;
    protocol::HttpsClientOptions options;
    options.connectTimeout = 3s;
    options.receiveTimeout = 3s;
    protocol::HttpsClient client(options, identityOf(clientCertificate()), nullptr);
    return programInfoStatus(client, port);
}

class DrivenProgram : public DriverClient
{
public:
    // extraEnvironment is laid over the test's own environment (HOME, XDG_* …).
    explicit DrivenProgram(const QProcessEnvironment &extraEnvironment = {},
                           const QStringList &arguments = {})
        : DriverClient(makeTempDir() + QStringLiteral("/driver"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), socketPath());
        for (const QString &key : extraEnvironment.keys())
            environment.insert(key, extraEnvironment.value(key));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(ZARVELO_PROGRAM), arguments);
    }
    ~DrivenProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    DrivenProgram(const DrivenProgram &) = delete;
    DrivenProgram &operator=(const DrivenProgram &) = delete;

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace zarvelo::test
