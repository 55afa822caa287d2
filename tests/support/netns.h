#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace zarvelo::test {

inline bool ciRequiresNamespaces()
{
    const char *ci = std::getenv("CI");
    return ci && QString::fromLocal8Bit(ci) == QLatin1String("true");
}

// Runs `ip` with the given arguments; returns its output, or sets `error`.
inline bool ip(const QStringList &args, QString *error = nullptr, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), args);
    const bool finished = process.waitForFinished(10000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                     text.trimmed();
        return false;
    }
    return true;
}

// Moves this test process (each test runs in its own) into a fresh network namespace
// with only a loopback interface, so the interfaces it makes are seen by no other test.
inline bool enterOwnNetworkNamespace(QString *error)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("unshare(CLONE_NEWNET): ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return ip(
        {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
        error);
}

// A named namespace (under /run/netns, which the sandbox keeps private), deleted again
// when the object goes.
class NamedNetns
{
public:
    explicit NamedNetns(const QString &stem)
        : m_name(stem + QString::number(::getpid()))
    {
        m_ok = ip({QStringLiteral("netns"), QStringLiteral("add"), m_name}, &m_error);
    }
    ~NamedNetns()
    {
        if (m_ok)
            ip({QStringLiteral("netns"), QStringLiteral("del"), m_name});
    }
    NamedNetns(const NamedNetns &) = delete;
    NamedNetns &operator=(const NamedNetns &) = delete;

    bool ok() const { return m_ok; }
    const QString &name() const { return m_name; }
    const QString &error() const { return m_error; }

    // Runs `ip` inside this namespace.
    bool exec(const QStringList &args, QString *error = nullptr) const
    {
        return ip(QStringList{QStringLiteral("-n"), m_name} + args, error);
    }

private:
    QString m_name;
    QString m_error;
    bool m_ok = false;
};

// While it lives, sockets this thread opens belong to the named namespace; a socket
// keeps the namespace it was opened in after the scope ends.
class NetnsScope
{
public:
    explicit NetnsScope(const NamedNetns &target)
    {
        m_home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const QByteArray path = ("/run/netns/" + target.name()).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        m_ok = m_home >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    ~NetnsScope()
    {
        if (m_home >= 0) {
            if (m_ok && ::setns(m_home, CLONE_NEWNET) != 0)
                std::abort(); // carrying on in the wrong namespace would poison the test
            ::close(m_home);
        }
    }
    NetnsScope(const NetnsScope &) = delete;
    NetnsScope &operator=(const NetnsScope &) = delete;
    bool ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

} // namespace zarvelo::test

// Skips the test where namespaces cannot be made, except under CI, where that fails it.
#define ZARVELO_REQUIRE_NETNS(condition, why)                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (zarvelo::test::ciRequiresNamespaces())                                             \
                FAIL() << "network namespace needed: " << (why).toStdString();                     \
            else                                                                                   \
                GTEST_SKIP() << "network namespace needed: " << (why).toStdString();               \
        }                                                                                          \
    } while (false)
