// A test peer started with the desktop's usual 1,024 open files (soft and hard), against
// callers on loopback that hold more connections than it may open. For each kind of pressure:
// how long an info request from 127.0.0.1 takes (fresh connection each, median and worst),
// how many descriptors the peer holds, whether and how fast a paired sender's file arrives,
// and the peer's resident memory; then its memory after storms of short connections.
// Run inside the sandbox (it uses 127.x.y.z source addresses); stops by itself.
//
//   descriptor_flood_bench [connections] [storm rounds] [storm connections]
//       (default 1100, 10 and 2000)

#include "core/descriptor_limit.h"
#include "e2e/peer_process.h"
#include "info_probe.h"
#include "protocol/http/https_client.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/connection_flood.h"
#include "support/test_certificate.h"
#include "support/tls_flood.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

// kReceiver repeats this number as text, so the two have to change together: the receiver listens
// on kPort and the senders dial kReceiver.
constexpr quint16 kPort = 53317;
const QString kReceiver = QStringLiteral("127.0.0.1:53317");

// Finds the first line that starts with key and gives the number after it: with "VmRSS:" the line
// "VmRSS: 20480 kB" gives 20480. The key includes the colon. The answer is -1 when the process is
// gone or has no such line.
long statusValue(qint64 pid, const char *key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The kernel gives the value in KiB, so 20480 becomes 20.0. A missing value shows up as about
// -0.001.
double rssMiB(qint64 pid)
{
    return double(statusValue(pid, "VmRSS:")) / 1024.0;
}

// Each entry of the fd folder stands for one open descriptor. The System filter lets in sockets
// and pipes, which QDir leaves out by default. A process that has ended gives an empty list and so
// 0.
int descriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// Milliseconds an info request took, or -1 when it failed.
qint64 probe(const TlsIdentity &identity)
{
    bool ok = false;
    const qint64 ms = bench::timedInfo(kPort, identity, ok);
    return ok ? ms : -1;
}

// The receiver lives for the whole run, while senders are short processes that share senderDir;
// this is how the pairing made by the first one is still known to the later ones. Members are
// destroyed in reverse order, so the receiver goes before the folders it works in.
struct Peers
{
    QTemporaryDir receiverDir;
    QTemporaryDir senderDir;
    QTemporaryDir files;
    std::unique_ptr<PeerProcess> receiver;

    // Each sender uses the same data folder and port 53318, so one must have ended before the next
    // starts.
    std::unique_ptr<PeerProcess> sender(const QStringList &arguments)
    {
        return std::make_unique<PeerProcess>(
            QStringList{QStringLiteral(ZARVELO_PEER_BINARY), "--data-dir", senderDir.path(),
                        "--alias", "Sender", "--port", "53318"} +
                arguments,
            QProcessEnvironment::systemEnvironment());
    }

    // Milliseconds the paired sender took to send a 1 MiB file, or -1 when it failed.
    qint64 send(int n)
    {
        const QString name = QStringLiteral("file-%1.bin").arg(n);
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        // The letter follows the number, so file 0 is full of a, file 1 of b, and file 26 of a
        // again.
        file.write(QByteArray(1024 * 1024, char('a' + n % 26)));
        file.close();
        QElapsedTimer clock;
        // The clock starts before the process is made and is read after it has exited, so its
        // start-up counts along with the transfer.
        clock.start();
        auto run = sender({"--send", kReceiver, file.fileName()});
        const int code = run->waitForExit(120s);
        const qint64 took = clock.elapsed();
        QFile received(QDir(receiverDir.path()).filePath(QStringLiteral("Inbox/") + name));
        // An exit code of 0 is not enough: the file must also lie in the receiver's Inbox at its
        // full 1,048,576 bytes. A file that is not there has size 0 and fails the test.
        return code == 0 && received.size() == 1024 * 1024 ? took : -1;
    }
};

} // namespace

// Starts the receiver, pairs a sender with it, then measures under each pressure in turn and last
// under the storms. The exit code is 0 only when the probes and the sends all succeeded.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Each figure as it comes, also when the run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int connections = argc > 1 ? QByteArray(argv[1]).toInt() : 1100;
    const int stormRounds = argc > 2 ? QByteArray(argv[2]).toInt() : 10;
    const int stormSize = argc > 3 ? QByteArray(argv[3]).toInt() : 2000;
    // This process holds the calling end of the flood's connections and needs many descriptors
    // itself. The receiver gets its own lower limit from the shell below.
    core::raiseDescriptorLimit();
    const auto clientCert = makeTestCertificate(QStringLiteral("bench-client"));
    const TlsIdentity identity{clientCert.key, clientCert.certificate};

    Peers peers;
    // The shell sets the limit and then replaces itself: $0 is the peer binary and $@ its
    // arguments. Because of exec the process id stays the same, so pid() names the peer and not a
    // shell around it.
    peers.receiver = std::make_unique<PeerProcess>(
        QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("ulimit -n 1024 && exec \"$0\" \"$@\""),
                    QStringLiteral(ZARVELO_PEER_BINARY), "--data-dir", peers.receiverDir.path(),
                    "--alias", "Receiver", "--port", QString::number(kPort), "--approve-pairing",
                    "yes"},
        QProcessEnvironment::systemEnvironment());
    if (!peers.receiver->waitForLine("receiving: yes", 60s)) {
        std::fprintf(stderr, "the receiver did not start:\n%s\n",
                     qPrintable(peers.receiver->output()));
        return 1;
    }
    {
        auto pairing = peers.sender({"--pair", kReceiver});
        if (!pairing->waitForLine("favorite-added: Receiver", 120s)) {
            std::fprintf(stderr, "pairing failed\n");
            return 1;
        }
        // The pairing process has to be gone before the first send, which uses its folder and port
        // again.
        pairing->terminate();
        pairing->waitForExit();
    }
    // Gives the receiver time to settle, so that the idle line is a fair baseline.
    runFor(2s);
    const qint64 pid = peers.receiver->pid();
    std::printf("receiver: limit 1024 open files; idle: %d descriptors, RSS %.1f MiB\n",
                descriptors(pid), rssMiB(pid));

    // The header promises 60,000 bytes of body, but only the first few follow, so the server is
    // left waiting for the rest.
    const QByteArray slowHello = "POST /vondex/talvic/hello HTTP/1.1\r\nhost: receiver\r\n"
                                 "content-length: 60000\r\n\r\n{\"alias\":\"";
    // One way of loading the receiver. start opens the connections and returns a function that
    // renews them, which is called before each sample and from a timer during the send.
    struct Pressure
    {
        const char *name;
        std::function<std::function<void()>()> start; // answers how to renew it
    };
    // These live outside the start functions because the connections must stay open after start
    // returns. Resetting tls and clearing idle ends a pressure.
    std::unique_ptr<TlsFlood> tls;
    std::vector<std::unique_ptr<ConnectionFlood>> idle;
    const auto idleSources = loopbackSources(1000);
    const auto slow = [&](std::vector<QByteArray> sources, int each) {
        // sources and each are copied, since this function is run long after the call to slow that
        // made it has returned.
        return [&, sources, each]() -> std::function<void()> {
            tls = std::make_unique<TlsFlood>(TlsFlood::Plan{sources, each, kPort, slowHello,
                                                            1000ms, 300s});
            runUntil([&] { return tls->opened(); }, 400s);
            return [] {};
        };
    };
    // Both slow cases aim at the same total: with the default 1100 it is 1100 from one address, or
    // 1100 / 110 = 10 from each of 110. The division rounds down, so 1150 also gives 10 each.
    const std::vector<Pressure> pressures = {
        {"none", [] { return std::function<void()>([] {}); }},
        {"slow hellos, one address", slow({"127.0.0.2"}, connections)},
        {"slow hellos, 110 addresses", slow(loopbackSources(110), connections / 110)},
        {"1 idle TCP from each of 1000 addresses",
         [&]() -> std::function<void()> {
             for (const QByteArray &from : idleSources)
                 idle.push_back(std::make_unique<ConnectionFlood>(from.constData(), kPort, 1));
             // Renewing pairs idle[i] with idleSources[i], so both must keep the same order.
             return [&] {
                 for (std::size_t i = 0; i < idle.size(); ++i)
                     idle[i]->renew(idleSources[i].constData(), kPort);
             };
         }},
    };
    int failures = 0;
    int sendNumber = 0;
    for (const Pressure &pressure : pressures) {
        QElapsedTimer opening;
        opening.start();
        const auto renew = pressure.start();
        const qint64 openMs = opening.elapsed();
        std::vector<qint64> latencies;
        int failed = 0;
        int held = 0;
        double rss = 0;
        // Descriptors and memory are read before the probe opens its own connection. They are the
        // highest of 20 samples, so a short peak between two samples can be missed.
        for (int i = 0; i < 20; ++i) {
            renew();
            runFor(50ms);
            held = std::max(held, descriptors(pid));
            rss = std::max(rss, rssMiB(pid));
            const qint64 ms = probe(identity);
            if (ms < 0)
                ++failed;
            else
                latencies.push_back(ms);
        }
        // The sampling loop no longer renews the connections here, so a timer takes over every 200
        // ms while the file is sent.
        QTimer renewing;
        QObject::connect(&renewing, &QTimer::timeout, renew);
        renewing.start(200);
        const qint64 sendMs = peers.send(sendNumber++);
        renewing.stop();
        // Must be read before the reset. Only the slow cases set tls; otherwise the count is that
        // of the idle connections, which is 0 for the case without pressure.
        const int made = tls ? tls->made() : int(idle.size());
        tls.reset();
        idle.clear();
        std::sort(latencies.begin(), latencies.end());
        // With 20 answers the median is the one at index 10, the eleventh fastest. Both figures
        // are -1 when no probe succeeded. Signal 0 sends nothing and only asks whether the process
        // exists.
        std::printf("%-40s opened %d in %lld ms | info median %lld ms worst %lld ms failed %d | "
                    "descriptors held <= %d | RSS <= %.1f MiB | paired send %s%lld ms | alive %s\n",
                    pressure.name, made, qlonglong(openMs),
                    qlonglong(latencies.empty() ? -1 : latencies[latencies.size() / 2]),
                    qlonglong(latencies.empty() ? -1 : latencies.back()), failed, held, rss,
                    sendMs < 0 ? "FAILED " : "", qlonglong(sendMs),
                    ::kill(pid_t(pid), 0) == 0 ? "yes" : "NO");
        failures += failed + (sendMs < 0 ? 1 : 0);
        // Waits until the receiver has let go of the closed connections, so that the next pressure
        // does not start on top of this one. After 30 s it goes on regardless.
        runUntil([&] { return descriptors(pid) <= 40; }, 30s);
        const qint64 after = probe(identity);
        std::printf("%-40s info %lld ms, %d descriptors, RSS %.1f MiB\n", "  after it closed",
                    qlonglong(after), descriptors(pid), rssMiB(pid));
        failures += after < 0 ? 1 : 0;
    }

    // Storms: each a burst of short connections (handshake, info request, close) over 200
    // addresses; the memory once each ended and the server had a moment of quiet.
    const QByteArray info = "GET /vondex/talvic/info HTTP/1.1\r\nhost: receiver\r\n\r\n";
    const double before = rssMiB(pid);
    double peak = before;
    std::printf("storms: %d rounds of %d connections; RSS before %.1f MiB\n", stormRounds,
                stormSize, before);
    for (int round = 0; round < stormRounds; ++round) {
        {
            // With the default 2000 each of the 200 addresses opens 10 connections. A size below
            // 200 still gives one each, so 200 is the smallest storm. The inner block destroys the
            // flood before the quiet time starts.
            TlsFlood storm(TlsFlood::Plan{loopbackSources(200), std::max(1, stormSize / 200), kPort,
                                          info, 0ms, 300s});
            runUntil([&] { return storm.opened(); }, 400s);
            // Sampled once a round, when the connections have been opened, so the peak is the
            // highest of these samples.
            peak = std::max(peak, rssMiB(pid));
        }
        runFor(3s);
        std::printf("  round %2d: RSS %.1f MiB\n", round + 1, rssMiB(pid));
    }
    std::printf("storms: RSS before %.1f MiB, peak %.1f MiB, after %.1f MiB\n", before, peak,
                rssMiB(pid));
    peers.receiver->terminate();
    peers.receiver->waitForExit(30s);
    return failures == 0 ? 0 : 1;
}
