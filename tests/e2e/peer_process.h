#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace zarvelo::test {

// One harness peer (or the program) running inside a network namespace; its event lines
// (the program's: its log lines) are collected as they arrive.
class PeerProcess
{
public:
    PeerProcess(const QString &netns, const QStringList &arguments);
    // `argv` enters the namespace itself; standard error is collected with the output.
    PeerProcess(const QStringList &argv, const QProcessEnvironment &environment);
    ~PeerProcess();

    // Waits until a line holding `text` arrived; false when the time ran out or the peer
    // ended first.
    bool waitForLine(const QString &text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the end; the exit code, or -1 when it did not end in time.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void terminate();

    QStringList lines() const { return m_lines; }
    QString output() const { return m_lines.join(QLatin1Char('\n')); }
    bool hasLine(const QString &text) const;
    qint64 pid() const { return m_process.processId(); }

private:
    void collect();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

} // namespace zarvelo::test

#include "support/async.h"

#include <csignal>

namespace zarvelo::test {

inline PeerProcess::PeerProcess(const QString &netns, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    // `ip netns exec` replaces itself with the peer, so the process id is the peer's.
    m_process.start(QStringLiteral("ip"),
                    QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                QStringLiteral(ZARVELO_PEER_BINARY)} +
                        arguments);
    m_process.waitForStarted(10000);
}

inline PeerProcess::PeerProcess(const QStringList &argv, const QProcessEnvironment &environment)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { collect(); });
    m_process.start(argv.first(), argv.mid(1));
    m_process.waitForStarted(10000);
}

inline PeerProcess::~PeerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

inline void PeerProcess::collect()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
}

inline bool PeerProcess::hasLine(const QString &text) const
{
    for (const auto &line : m_lines)
        if (line.contains(text))
            return true;
    return false;
}

inline bool PeerProcess::waitForLine(const QString &text, std::chrono::milliseconds timeout)
{
    return runUntil(
               [&] {
                   collect();
                   return hasLine(text) || m_process.state() == QProcess::NotRunning;
               },
               timeout) &&
           hasLine(text);
}

inline int PeerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    runUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    collect();
    if (m_process.state() != QProcess::NotRunning)
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

inline void PeerProcess::terminate()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGTERM);
}

} // namespace zarvelo::test
