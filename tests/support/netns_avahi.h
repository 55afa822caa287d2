#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zarvelo::test {

// Several hosts on a private test network, each optionally with its own D-Bus system
// bus and avahi-daemon; a C++ face of tools/netns-avahi.sh (see there). It needs the
// rights of the test sandbox (scripts/sandbox.sh runs the suites as root of their own
// namespaces). Everything it started is stopped by PID when it is destroyed, or by a
// watcher when the test process dies first.
//
//   QString why;
//   auto net = NetnsAvahi::create({"a", "b"}, &why);
//   if (!net)
//       ZARVELO_SKIP_OR_FAIL(why);
//   ASSERT_TRUE(net->startAvahi("a", &why)) << why.toStdString();
//   {
//       // libdbus reads the address once per process: one host's daemon per process.
//       ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", net->busAddress("a").toUtf8());
//       AvahiDnsSd dnsSd; // talks to host a's daemon
//   }
//   QProcess peer; // a program inside host b's namespace, with b's bus
//   const QStringList argv = net->command("b", {exe, "--flag"});
//   peer.start(argv.first(), argv.mid(1));
class NetnsAvahi
{
public:
    // Makes the hosts' namespaces, joined by veth (two hosts) or a bridge (more). None,
    // with the reason in *why, when namespaces cannot be made here.
    static std::unique_ptr<NetnsAvahi> create(const QStringList &hosts, QString *why);
    ~NetnsAvahi();

    NetnsAvahi(const NetnsAvahi &) = delete;
    NetnsAvahi &operator=(const NetnsAvahi &) = delete;

    // A private system bus only (an avahi-daemon may follow with startAvahi).
    bool startBus(const QString &host, QString *why = nullptr);
    // The host's bus (started when missing) and avahi-daemon; returns once it runs.
    bool startAvahi(const QString &host, QString *why = nullptr);
    void stopAvahi(const QString &host);

    // The value for DBUS_SYSTEM_BUS_ADDRESS of the host's Avahi clients.
    QString busAddress(const QString &host) const;
    QString ip(const QString &host) const;
    QString interfaceName(const QString &host) const;
    QString netnsName(const QString &host) const;
    // argv that runs `command` inside the host's namespace, with its bus address set.
    QStringList command(const QString &host, const QStringList &command) const;

    static QString scriptPath();

private:
    NetnsAvahi() = default;
    bool run(const QStringList &arguments, QString *why) const;
    QString hostFile(const QString &host, const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_state;
    bool m_up = false;
};

// Multi-host tests may not skip on CI.
bool namespacesRequired();

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

} // namespace zarvelo::test

// Skips the test when its namespaces cannot be made here, or fails it when CI=true.
#define ZARVELO_SKIP_OR_FAIL(why)                                                                  \
    do {                                                                                           \
        if (::zarvelo::test::namespacesRequired())                                                 \
            FAIL() << "cannot make test namespaces: " << (why).toStdString();                      \
        else                                                                                       \
            GTEST_SKIP() << "cannot make test namespaces: " << (why).toStdString();                \
    } while (0)
