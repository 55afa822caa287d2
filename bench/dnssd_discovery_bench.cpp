// How long a DNS-SD service of one host takes to be found and resolved on another,
// with a private avahi-daemon per host. Run inside the test sandbox:
//   bash scripts/sandbox.sh build/test/bench/dnssd_discovery_bench [ROUNDS]
#include "discovery/dnssd/avahi_dns_sd.h"
#include "discovery/dnssd/mdns_record.h"
#include "support/netns_avahi.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zarvelo::discovery;
using zarvelo::test::NetnsAvahi;
using zarvelo::test::ScopedEnv;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and becomes 1, so there is at least one result for the
    // statistics at the end.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QString why;
    auto net = NetnsAvahi::create({"a", "b"}, &why);
    if (!net || !net->startAvahi("a", &why) || !net->startAvahi("b", &why)) {
        std::fprintf(stderr, "cannot make the test hosts: %s\n", qPrintable(why));
        return 1;
    }
    // Points the browsing side at host b. It is set before dnsSd is made and, declared first,
    // outlives it.
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", net->busAddress("b").toUtf8());
    AvahiDnsSd dnsSd;

    std::vector<double> millis;
    for (int round = 0; round < rounds; ++round) {
        // A name of its own for each round keeps events about an earlier round's service from
        // counting for this one.
        const QString name = QStringLiteral("Peer %1").arg(round);
        bool resolved = false;
        // Declared ahead of the call because the callback uses it to ask for the resolve. That
        // needs browse to be assigned before the first Found event arrives.
        std::unique_ptr<DnsSdBrowse> browse;
        browse = dnsSd.browse(mdnsServiceType(), [&](const DnsSdEvent &event) {
            if (event.service.name != name)
                return;
            if (event.type == DnsSdEventType::Found)
                browse->resolve(event.service);
            else if (event.type == DnsSdEventType::Resolved)
                resolved = true;
        });
        QProcess peer;
        const QStringList argv = net->command(
            "a", {QStringLiteral(ZARVELO_DNSSD_PROBE), "register", name, "49284", "v=F10"});
        // Runs from before the registering process starts, so its start-up is part of the result.
        QElapsedTimer clock;
        clock.start();
        peer.start(argv.first(), argv.mid(1));
        QDeadlineTimer deadline(30000);
        // Processing events here lets the callback run and set resolved.
        while (!resolved && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        peer.terminate();
        peer.waitForFinished(5000);
        if (!resolved) {
            std::fprintf(stderr, "round %d: not resolved within 30 s\n", round);
            return 1;
        }
        millis.push_back(elapsed);
        std::printf("round %d: registered on host a -> resolved on host b in %.1f ms\n", round,
                    elapsed);
    }
    // Once sorted, the ends are the minimum and maximum. Five rounds take index 2 as the median;
    // an even number takes the upper of the two middle values.
    std::sort(millis.begin(), millis.end());
    std::printf("dnssd discovery over %d rounds: min %.1f ms, median %.1f ms, max %.1f ms\n",
                rounds, millis.front(), millis[millis.size() / 2], millis.back());
    return 0;
}
