// Latency of an info request from 127.0.0.1, each on a fresh TLS connection, while other
// local addresses hold many connections that never finish their handshake. For every kind of
// pressure the flood is opened at once and renewed (connections the server closed are
// replaced) before each probe, then closed; the last figure is the first probe after that.
// Prints median and worst latency, failed probes, the most handshakes the server held, and
// the peak resident memory of the process. Loopback only; stops by itself.
//
//   lockout_bench [connections] [probes]    (default 1000 and 20)

#include "info_probe.h"
#include "protocol/http/https_client.h"
#include "protocol/http/https_server.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/connection_flood.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "peak_rss.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zarvelo;
using namespace zarvelo::protocol;
using namespace zarvelo::test;
using namespace std::chrono_literals;

namespace {

struct Figures
{
    std::vector<qint64> latenciesMs;
    int failures = 0;
    int mostHandshakes = 0;
};

qint64 probe(quint16 port, const TlsIdentity &identity, bool &ok)
{
    return bench::timedInfo(port, identity, ok);
}

void report(const char *name, Figures figures)
{
    std::sort(figures.latenciesMs.begin(), figures.latenciesMs.end());
    const qint64 median = figures.latenciesMs[figures.latenciesMs.size() / 2];
    std::printf("%-44s median %5lld ms  worst %5lld ms  failed %d  handshakes held <= %d\n",
                name, qlonglong(median), qlonglong(figures.latenciesMs.back()), figures.failures,
                figures.mostHandshakes);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int connections = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int probes = argc > 2 ? QByteArray(argv[2]).toInt() : 20;

    const auto serverCert = makeTestCertificate(QStringLiteral("bench-server"));
    const auto clientCert = makeTestCertificate(QStringLiteral("bench-client"));
    const TlsIdentity clientIdentity{clientCert.key, clientCert.certificate};
    Router router;
    router.get(QStringLiteral("/vondex/talvic/info"),
               [](HttpRequest &) -> QCoro::Task<HttpResponse> { co_return replyJson(200); });
    HttpsServer server(TlsIdentity{serverCert.key, serverCert.certificate}, std::move(router));
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    const quint16 port = server.port();
    const QByteArray hello = captureClientHello();

    struct Pressure
    {
        const char *name;
        int addresses;
        QByteArray firstBytes;
        bool closeAfterSending;
    };
    const QByteArray label = QByteArray::number(connections);
    const std::vector<Pressure> pressures = {
        {"none", 0, {}, false},
        {"idle TCP, one address", 1, {}, false},
        {"half a ClientHello then FIN, one address", 1, hello.left(hello.size() / 2), true},
        {"whole ClientHello then stall, one address", 1, hello, false},
        {"idle TCP, 40 addresses", 40, {}, false},
    };
    int failures = 0;
    std::printf("%d connections per kind of pressure, %d probes each\n", connections, probes);
    for (const Pressure &pressure : pressures) {
        Figures figures;
        std::vector<std::unique_ptr<ConnectionFlood>> floods;
        std::vector<QByteArray> sources;
        for (int a = 0; a < pressure.addresses; ++a) {
            sources.push_back("127.0.0." + QByteArray::number(2 + a));
            floods.push_back(std::make_unique<ConnectionFlood>(
                sources.back().constData(), port, connections / pressure.addresses));
        }
        for (int i = 0; i < probes; ++i) {
            for (std::size_t a = 0; a < floods.size(); ++a) {
                if (i > 0)
                    floods[a]->renew(sources[a].constData(), port);
                if (!pressure.firstBytes.isEmpty())
                    floods[a]->send(pressure.firstBytes);
                if (pressure.closeAfterSending) {
                    floods[a]->close(false);
                    floods[a] = std::make_unique<ConnectionFlood>(sources[a].constData(), port,
                                                                  connections / pressure.addresses);
                    floods[a]->send(pressure.firstBytes);
                }
            }
            runFor(50ms);
            figures.mostHandshakes = std::max(figures.mostHandshakes, server.handshakeCount());
            bool ok = false;
            figures.latenciesMs.push_back(probe(port, clientIdentity, ok));
            figures.failures += ok ? 0 : 1;
        }
        floods.clear();
        report(pressure.name, figures);
        failures += figures.failures;

        // Recovery: the first caller once the pressure is gone.
        bool ok = false;
        const qint64 after = probe(port, clientIdentity, ok);
        std::printf("%-44s %5lld ms  %s\n", "  first probe after the flood closed",
                    qlonglong(after), ok ? "answered" : "FAILED");
        failures += ok ? 0 : 1;
        runUntil([&] { return server.handshakeCount() == 0; }, 10s);
    }
    std::printf("peak RSS (process): %ld KiB\n", bench::peakRssKiB());
    return failures == 0 ? 0 : 1;
}
