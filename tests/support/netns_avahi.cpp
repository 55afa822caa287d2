/*
 * Drives a shell script that builds the test network, with one script run per action. `create`
 * makes the state folder and brings the hosts up, the bus and daemon calls act on one host, and
 * the destructor takes the network down. The script and this class share state through small
 * files, one folder per host, which the getters read back. `ScopedEnv` is independent of the
 * network and swaps one environment variable for a scope.
 */
#include "support/netns_avahi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdlib>

namespace zarvelo::test {

QString NetnsAvahi::scriptPath()
{
    return QStringLiteral(ZARVELO_SOURCE_DIR "/tools/netns-avahi.sh");
}

std::unique_ptr<NetnsAvahi> NetnsAvahi::create(const QStringList &hosts, QString *why)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<NetnsAvahi> net(new NetnsAvahi);
    // Unix socket paths are short: keep the state below /tmp, not the test HOME.
    net->m_dir =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zvnet-XXXXXX"));
    if (!net->m_dir->isValid()) {
        if (why)
            *why = QStringLiteral("cannot make a state folder");
        return nullptr;
    }
    net->m_state = net->m_dir->path();
    // Set before the script runs, so that a net-up failing halfway is still followed by a down.
    net->m_up = true;
    QStringList arguments{QStringLiteral("net-up"), net->m_state};
    arguments += hosts;
    if (!net->run(arguments, why))
        return nullptr; // the destructor takes down what was made
    return net;
}

NetnsAvahi::~NetnsAvahi()
{
    // Runs while m_dir still exists, since members are destroyed after this body; the script gets
    // its state folder before that is removed.
    if (m_up)
        run({QStringLiteral("down"), m_state}, nullptr);
}

bool NetnsAvahi::startBus(const QString &host, QString *why)
{
    return run({QStringLiteral("bus-up"), m_state, host}, why);
}

bool NetnsAvahi::startAvahi(const QString &host, QString *why)
{
    return run({QStringLiteral("avahi-up"), m_state, host}, why);
}

void NetnsAvahi::stopAvahi(const QString &host)
{
    run({QStringLiteral("avahi-down"), m_state, host}, nullptr);
}

QString NetnsAvahi::hostFile(const QString &host, const QString &name) const
{
    QFile file(m_state + QLatin1Char('/') + host + QLatin1Char('/') + name);
    // A missing file reads as an empty string, so the getters built on this report an unknown host
    // or a bus not yet started as empty text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString NetnsAvahi::busAddress(const QString &host) const
{
    return hostFile(host, QStringLiteral("bus"));
}

QString NetnsAvahi::ip(const QString &host) const
{
    return hostFile(host, QStringLiteral("ip"));
}

QString NetnsAvahi::interfaceName(const QString &host) const
{
    return hostFile(host, QStringLiteral("ifname"));
}

QString NetnsAvahi::netnsName(const QString &host) const
{
    return hostFile(host, QStringLiteral("netns"));
}

QStringList NetnsAvahi::command(const QString &host, const QStringList &command) const
{
    // The script is handed to bash as an argument, so it needs no execute permission.
    QStringList argv{QStringLiteral("bash"), scriptPath(), QStringLiteral("exec"), m_state, host};
    argv += command;
    return argv;
}

// Blocks until the script ends, for at most 60 seconds. Success takes a normal exit with code 0;
// otherwise `why`, when given, gets the action and the script's merged output, as in "net-up
// failed: ...".
bool NetnsAvahi::run(const QStringList &arguments, QString *why) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NETNS_AVAHI_OWNER"),
               QString::number(QCoreApplication::applicationPid()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{scriptPath()} + arguments);
    const bool finished = process.waitForFinished(60000);
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // Reached after a timeout, and also when bash could not be started, where there is nothing to
    // kill.
    if (!finished)
        process.kill();
    if (why)
        *why = arguments.first() + QStringLiteral(" failed: ") + output;
    return false;
}

bool namespacesRequired()
{
    return qgetenv("CI") == "true";
}

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name)
{
    // Read before the variable is overwritten. The optional stays empty for an unset variable,
    // which keeps it apart from one set to an empty value, so the destructor knows whether to
    // restore or unset.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

} // namespace zarvelo::test
