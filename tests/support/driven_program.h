#pragma once

// The real program, started offscreen by a test that already runs in its own network
// namespace, with its window driven through the test driver's local socket. Header-only:
// only the suites that know the program's path (ZARVELO_PROGRAM) include it.

#include "core/peer_dtos.h"
#include "protocol/https_fixture.h"
#include "support/async.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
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

class DrivenProgram
{
public:
    // extraEnvironment is laid over the test's own environment (HOME, XDG_* …).
    explicit DrivenProgram(const QProcessEnvironment &extraEnvironment = {},
                           const QStringList &arguments = {})
        : m_socketPath(makeTempDir() + QStringLiteral("/driver"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), m_socketPath);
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

    // Waits until the driver listens.
    bool connect()
    {
        using namespace std::chrono_literals;
        return runUntil(
            [&] {
                m_socket.connectToServer(m_socketPath);
                return m_socket.waitForConnected(200);
            },
            90s);
    }

    // One command, one answer.
    QJsonObject send(const QJsonObject &command)
    {
        using namespace std::chrono_literals;
        m_socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        runUntil([&] { return m_socket.canReadLine() || m_socket.waitForReadyRead(50); }, 30s);
        return QJsonDocument::fromJson(m_socket.readLine()).object();
    }

    bool visible(const QString &name)
    {
        const QJsonObject found = send({{"cmd", "find"}, {"name", name}});
        return found["ok"].toBool() && found["visible"].toBool();
    }
    bool click(const QString &name) { return send({{"cmd", "click"}, {"name", name}})["ok"].toBool(); }
    bool type(const QString &name, const QString &text)
    {
        return send({{"cmd", "type"}, {"name", name}, {"text", text}})["ok"].toBool();
    }
    bool key(const QString &name, const QString &key)
    {
        return send({{"cmd", "key"}, {"name", name}, {"key", key}})["ok"].toBool();
    }
    QJsonValue property(const QString &name, const QString &property)
    {
        return send({{"cmd", "property"}, {"name", name}, {"property", property}})["value"];
    }
    // Replaces a field's text as a user would: select all, then type.
    bool replaceText(const QString &name, const QString &text)
    {
        return key(name, QStringLiteral("Ctrl+A")) && key(name, QStringLiteral("Backspace")) &&
               type(name, text);
    }

    // Waits until an item with this objectName exists and is visible.
    bool waitVisible(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return runUntil([&] { return visible(name); }, timeout);
    }

    // A first start shows the welcome pages over the home page: closed here, they leave
    // the home page to the test.
    bool closeWelcome()
    {
        using namespace std::chrono_literals;
        const bool shown = runUntil(
            [&] { return send({{"cmd", "find"}, {"name", "welcomeClose"}})["visible"].toBool(); },
            30s);
        if (!shown)
            return false;
        send({{"cmd", "click"}, {"name", "welcomeClose"}});
        return runUntil(
            [&] { return send({{"cmd", "find"}, {"name", "welcome-completed"}})["ok"].toBool(); },
            30s);
    }

    bool isVisible(const QString &name)
    {
        return send({{"cmd", "find"}, {"name", name}})["visible"].toBool();
    }

    QProcess &process() { return m_process; }

private:
    QString m_socketPath;
    QProcess m_process;
    QLocalSocket m_socket;
};

} // namespace zarvelo::test
