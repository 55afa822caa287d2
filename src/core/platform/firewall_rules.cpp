/*
 * Turns the port and multicast texts into netsh commands and passes them to an elevated runner.
 * The TCP port is worked out first because it is the fallback for the UDP port. Unusable text
 * never stops the update: it is replaced by a fallback port, and a runner's exception ends in the
 * log.
 */
#include "core/platform/firewall_rules.h"

#include "core/effective_port.h"
#include "core/logger.h"

#include <optional>

namespace zarvelo::core {
namespace {

// Digits with at most one leading sign; nothing else, not even inner spaces.
std::optional<qint64> readDecimal(const QString &text)
{
    // The sign is dropped for the digit check only; the conversion below reads the full text, so
    // "-5" gives -5 and fails the range check.
    QString digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Too long for 64 bits: certainly no port.
    if (!ok)
        return qint64(-1);
    return value;
}

bool isPortNumber(qint64 value)
{
    return value >= 0 && value <= 65535;
}

} // namespace

int firewallTcpPort(const QString &portText)
{
    const auto value = readDecimal(portText.trimmed());
    if (!value || !isPortNumber(*value))
        return int(kDefaultPort);
    return int(*value);
}

int firewallUdpPort(const QString &multicastText, int tcpPort)
{
    const QStringList parts = multicastText.trimmed().split(u':');
    if (parts.size() < 2)
        return tcpPort;
    // Only the whole text was trimmed, so a space right after the colon makes this part unreadable
    // and selects the TCP port.
    const auto value = readDecimal(parts[1]);
    if (!value || !isPortNumber(*value))
        return tcpPort;
    return int(*value);
}

QStringList firewallRuleCommands(const QString &portText, const QString &multicastText,
                                 const QString &executablePath)
{
    const int tcp = firewallTcpPort(portText);
    const int udp = firewallUdpPort(multicastText, tcp);
    const QString rule = QStringLiteral("netsh advfirewall firewall ");
    const QString programRule = rule + QStringLiteral("add rule name=\"Zarvelo\" program=\"") +
                                executablePath +
                                QStringLiteral("\" dir=IN action=ALLOW enable=YES protocol=");
    // Deletion goes by name, so it must precede the additions or it would remove the new rules
    // too. The TCP and UDP program rules share one name, so one delete covers both.
    return {
        rule + QStringLiteral("delete rule name=\"Zarvelo\""),
        rule + QStringLiteral("delete rule name=\"Zarvelo mDNS\""),
        programRule + QStringLiteral("TCP localport=") + QString::number(tcp),
        programRule + QStringLiteral("UDP localport=") + QString::number(udp),
        rule + QStringLiteral("add rule name=\"Zarvelo mDNS\" dir=IN action=ALLOW enable=YES "
                              "protocol=UDP localport=5353"),
    };
}

bool isFirewallActionOffered(const ElevatedCommandRunner &runner)
{
    return runner.isAvailable();
}

// The runner is held by reference across the await and must outlive the task; the texts are the
// coroutine's own copies.
QCoro::Task<void> updateFirewallRules(ElevatedCommandRunner &runner, QString portText,
                                      QString multicastText, QString executablePath)
{
    const QStringList commands = firewallRuleCommands(portText, multicastText, executablePath);
    try {
        co_await runner.runElevated(commands);
    } catch (const std::exception &e) {
        Logger(QStringLiteral("CmdHelper"))
            .warning(QStringLiteral("Could not run command as admin"),
                     QString::fromStdString(e.what()));
    }
}

} // namespace zarvelo::core
