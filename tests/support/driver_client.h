#pragma once

// The test side of the window's test driver (src/ui/test_driver.h): one JSON command per
// line over a local socket, items found by objectName. Header-only.

#include "support/async.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>

#include <chrono>

namespace zarvelo::test {

// The environment of the real program started offscreen with its own home and its window
// driven through `socketPath`.
inline QProcessEnvironment drivenProgramEnvironment(const QString &home, const QString &socketPath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZARVELO_TEST_DRIVER"), socketPath);
    return environment;
}

class DriverClient
{
public:
    explicit DriverClient(QString socketPath)
        : m_socketPath(std::move(socketPath))
    {}
    DriverClient(const DriverClient &) = delete;
    DriverClient &operator=(const DriverClient &) = delete;

    // The path the program is told to listen on (ZARVELO_TEST_DRIVER).
    const QString &socketPath() const { return m_socketPath; }

    // Waits until the driver listens.
    bool connect()
    {
        using namespace std::chrono_literals;
        return runUntil(
            [&] {
                m_socket.abort();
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

    // The names of the files in the send selection.
    QStringList selection()
    {
        QStringList names;
        for (const auto &name : send({{"cmd", "selection"}})["names"].toArray())
            names << name.toString();
        return names;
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
        if (!waitVisible(QStringLiteral("welcomeClose"), 30s) || !click(QStringLiteral("welcomeClose")))
            return false;
        return runUntil(
            [&] { return send({{"cmd", "find"}, {"name", "welcome-completed"}})["ok"].toBool(); },
            30s);
    }

private:
    QString m_socketPath;
    QLocalSocket m_socket;
};

} // namespace zarvelo::test
