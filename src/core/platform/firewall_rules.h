#pragma once

#include "core/platform/elevated_command_runner.h"

#include <QCoroTask>
#include <QStringList>

namespace zarvelo::core {

// The TCP port of the rules: the port field read as a decimal number, the default port
// when it is not one or lies outside 0..65535.
int firewallTcpPort(const QString &portText);

// The UDP port of the rules: the port after the multicast group ("224.0.0.192:50000"),
// the TCP port when there is none or it lies outside 0..65535.
int firewallUdpPort(const QString &multicastText, int tcpPort);

// The commands that replace the program's inbound firewall rules: delete the old rules
// by name, then allow the program on the TCP and the UDP port, and mDNS on UDP 5353.
// The profiles' default policies are left as the user set them.
QStringList firewallRuleCommands(const QString &portText, const QString &multicastText,
                                 const QString &executablePath);

// Only where the program can ask for administrator rights.
bool isFirewallActionOffered(const ElevatedCommandRunner &runner);

// Runs the rule commands elevated. A failure is logged on "CmdHelper"; the user gets no
// message of its own.
QCoro::Task<void> updateFirewallRules(ElevatedCommandRunner &runner, QString portText,
                                      QString multicastText, QString executablePath);

} // namespace zarvelo::core
