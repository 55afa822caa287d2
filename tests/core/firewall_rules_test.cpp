/*
 * Checks the way from the two settings fields to an elevated command. The port field gives the TCP
 * port, the multicast field may carry a UDP port of its own, and both end up in netsh commands,
 * which are then packed into one argument for an elevated cmd.exe. The command tests compare texts
 * only.
 */
#include "core/platform/firewall_rules.h"
#include "settings_fakes.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;

namespace {

TEST(FirewallRules, PortsComeFromTheFieldsWithTheDefaultsForAnythingThatIsNoPort)
{
    struct Case
    {
        QString port, multicast;
        int tcp, udp;
    } cases[] = {
        {"53317", "224.0.0.192", 53317, 53317},
        {" 53317 ", "224.0.0.192:50000", 53317, 50000},
        {"53317", "224.0.0.192:99999", 53317, 53317},
        {"53317", "224.0.0.192:5x", 53317, 53317},
        {"53317", " 224.0.0.192:7000:1 ", 53317, 7000},
        {"70000", "224.0.0.192", 49284, 49284},
        {"12ab", "", 49284, 49284},
        {"", "224.0.0.192:", 49284, 49284},
        {"-1", "224.0.0.192:-5", 49284, 49284},
        {"08080", "224.0.0.192:050", 8080, 50},
        {"99999999999999999999999", "x", 49284, 49284},
    };
    for (const Case &c : cases) {
        const int tcp = firewallTcpPort(c.port);
        EXPECT_EQ(tcp, c.tcp) << c.port.toStdString();
        // The UDP fallback is the TCP port already worked out, not the raw field: "70000" is no
        // port, so both become 49284.
        EXPECT_EQ(firewallUdpPort(c.multicast, tcp), c.udp) << c.multicast.toStdString();
    }
}

TEST(FirewallRules, OldRulesAreDeletedBeforeTheNewOnesAndTheProfilesPoliciesAreLeftAlone)
{
    // netsh adds a rule even when one of the same name exists, so without the deletes every update
    // would pile up more. The TCP and UDP rules share a name, and one delete removes both.
    const QStringList commands =
        firewallRuleCommands(QStringLiteral("53317"), QStringLiteral("224.0.0.192:50000"),
                             QStringLiteral(R"(C:\Program Files\Zarvelo\zarvelo.exe)"));
    EXPECT_EQ(
        commands,
        (QStringList{
            R"(netsh advfirewall firewall delete rule name="Zarvelo")",
            R"(netsh advfirewall firewall delete rule name="Zarvelo mDNS")",
            R"(netsh advfirewall firewall add rule name="Zarvelo" program="C:\Program Files\Zarvelo\zarvelo.exe" dir=IN action=ALLOW enable=YES protocol=TCP localport=53317)",
            R"(netsh advfirewall firewall add rule name="Zarvelo" program="C:\Program Files\Zarvelo\zarvelo.exe" dir=IN action=ALLOW enable=YES protocol=UDP localport=50000)",
            R"(netsh advfirewall firewall add rule name="Zarvelo mDNS" dir=IN action=ALLOW enable=YES protocol=UDP localport=5353)",
        }));
}

TEST(FirewallRules, TheElevatedRunKeepsAllCommandsInOneSingleQuotedArgument)
{
    // Inside single quotes PowerShell reads two quotes as one, hence it''s. The commands are
    // joined with &, which goes on after a failure, so a delete that finds no rule does not stop
    // the adds. The final pause keeps the window open.
    EXPECT_EQ(elevatedPowershellArguments({QStringLiteral("echo it's"), QStringLiteral("dir")}),
              (QStringList{QStringLiteral("-Command"),
                           QStringLiteral("Start-Process -Verb RunAs cmd.exe -Args '/c', "
                                          "'echo it''s & dir & echo. & pause'")}));
}

TEST(FirewallRules, WithoutElevationTheActionIsNotOfferedAndARunOnlyLogs)
{
    // Created before the run so that it catches the message.
    LogCapture logs;
    UnavailableElevatedCommandRunner runner;
    EXPECT_FALSE(isFirewallActionOffered(runner));
    awaitTask(updateFirewallRules(runner, QStringLiteral("53317"), QStringLiteral("224.0.0.192"),
                                  QStringLiteral("/usr/bin/zarvelo")));
    EXPECT_TRUE(
        logs.allText().contains(QStringLiteral("[CmdHelper] Could not run command as admin")));
}

} // namespace
