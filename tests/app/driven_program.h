#pragma once

#include "support/async.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>

namespace zarvelo::test {

// The real program, offscreen, with its window driven through the test driver's socket.
class DrivenProgram
{
public:
    DrivenProgram()
        : m_socketPath(makeTempDir() + QStringLiteral("/driver"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), m_socketPath);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(ZARVELO_PROGRAM), {});
    }
    ~DrivenProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(20000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool connect()
    {
        return runUntil(
            [&] {
                m_socket.connectToServer(m_socketPath);
                return m_socket.waitForConnected(200);
            },
            std::chrono::seconds(90));
    }

    QJsonObject send(const QJsonObject &command)
    {
        m_socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        m_socket.flush();
        runUntil([&] { return m_socket.canReadLine() || m_socket.waitForReadyRead(50); }, std::chrono::seconds(30));
        return QJsonDocument::fromJson(m_socket.readLine()).object();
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

    QJsonValue property(const QString &name, const QString &property)
    {
        return send({{"cmd", "property"}, {"name", name}, {"property", property}})["value"];
    }

private:
    QString m_socketPath;
    QProcess m_process;
    QLocalSocket m_socket;
};

} // namespace zarvelo::test
