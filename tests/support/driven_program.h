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

// The real program, offscreen, with its window driven through the test driver's socket
// (src/ui/test_driver.h). Ended by its own process id when the test is done.
class DrivenProgram
{
public:
    explicit DrivenProgram(const QString &program)
        : m_socketPath(makeTempDir() + QStringLiteral("/driver"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), m_socketPath);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, {});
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
        using namespace std::chrono_literals;
        return runUntil(
            [&] {
                m_socket.connectToServer(m_socketPath);
                return m_socket.waitForConnected(200);
            },
            90s);
    }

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
    bool click(const QString &name)
    {
        return send({{"cmd", "click"}, {"name", name}})["ok"].toBool();
    }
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

private:
    QString m_socketPath;
    QProcess m_process;
    QLocalSocket m_socket;
};

} // namespace zarvelo::test
