// TLS handshakes per second and notify requests per second against one server with the real
// route table from 64 parallel keep-alive clients (notify has no rate limit; every request
// comes from a paired favourite and is answered 200). The peer log is counted, not printed.
// Prints the figures and the peak resident memory of the process (server and clients).
//
//   http_requests_bench [handshakes] [requests-per-client]    (default 2000 and 200)

#include "protocol/http/https_client.h"
#include "protocol/http/https_server.h"
#include "protocol/server/peer_routes.h"
#include "protocol/server/route_table.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "peak_rss.h"

#include <cstdio>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

// These are coroutines on one event loop, not threads.
constexpr int kClients = 64;

// The pairId in the body is the id that BenchFavorites lists, so the two have to change together
// or the notices no longer come from a favourite.
ClientRequest smallPost(quint16 port)
{
    ClientRequest request;
    request.method = "POST";
    request.host = QStringLiteral("127.0.0.1");
    request.port = port;
    request.target = "/vondex/talvic/notify";
    request.headers = {{"content-type", "application/json"}};
    request.body = R"({"pairId":"bench-pair","code":1,"text":"hello"})";
    return request;
}

// Knows no device and does no work, so looking up or refreshing peers adds next to nothing to the
// figures.
class BenchRegistrar : public DeviceRegistrar
{
public:
    bool isDiscoverable() const override { return true; }
    bool isKnownIp(const QString &) const override { return false; }
    void registerDevice(const core::Device &) override {}
    QCoro::Task<std::optional<core::Device>> refreshDeviceInfo(QString, int,
                                                               std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> recheckPeer(core::Device) override { co_return false; }
};

// One paired favourite, the sender of every notice.
class BenchFavorites : public FavoriteEndpoints
{
public:
    std::vector<core::FavoriteDevice> favorites() const override
    {
        return {core::FavoriteDevice{.id = QStringLiteral("bench-pair"),
                                     .pairId = QStringLiteral("theirs")}};
    }
    QCoro::Task<> updateFavoriteEndpoint(QString, QString, QString, int) override { co_return; }
};

// State shared by the client coroutines. They resume on one thread, so the counters need no lock.
// The coroutines keep a pointer to this object, which must outlive them.
struct Bench
{
    TlsIdentity clientIdentity;
    quint16 port = 0;
    int failures = 0;
    // Counts workers that are done, not requests; waitAll watches it.
    int finished = 0;

    // Each call opens its own connection: one full handshake per request.
    QCoro::Task<> handshakes(int count)
    {
        for (int i = 0; i < count; ++i) {
            HttpsClient client({}, clientIdentity, nullptr);
            // A failed request is counted and the loop goes on. An exception that left the
            // coroutine would skip the count of finished workers, and waitAll would wait without
            // end.
            try {
                if ((co_await client.send(smallPost(port))).status != 200)
                    ++failures;
            } catch (const std::exception &) {
                ++failures;
            }
        }
        ++finished;
    }

    // One client serves all requests of a worker, so its connection can be used again, unlike in
    // handshakes(). The next request goes out only after the reply to the last, so at most one per
    // worker is under way.
    QCoro::Task<> keepAlive(int count)
    {
        HttpsClient client({}, clientIdentity, nullptr);
        for (int i = 0; i < count; ++i) {
            try {
                if ((co_await client.send(smallPost(port))).status != 200)
                    ++failures;
            } catch (const std::exception &) {
                ++failures;
            }
        }
        ++finished;
    }
};

// Looks again every 5 ms and leaves the event loop free in between for the workers and the server.
// A measured time can therefore be some milliseconds too long.
QCoro::Task<> waitAll(Bench &bench, int count)
{
    while (bench.finished < count) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(5);
        co_await timer;
    }
}

// Builds the server with its routes, then runs two timed phases against it: a new connection per
// request, then connections that are kept. Server and clients share the process, so each figure
// includes the work of both sides.
QCoro::Task<> run(int handshakeTotal, int perClient, int &exitCode)
{
    const auto serverCert = test::makeTestCertificate(QStringLiteral("bench-server"));
    const auto clientCert = test::makeTestCertificate(QStringLiteral("bench-client"));
    core::SteadyClock clock;
    long peerLogLines = 0;
    PeerRoutesDependencies deps;
    deps.registrar = std::make_shared<BenchRegistrar>();
    deps.favorites = std::make_shared<BenchFavorites>();
    deps.peerLog = [&peerLogLines](const QString &) { ++peerLogLines; };
    deps.deviceInfo = core::DeviceRawInfo{core::DeviceType::linux, QStringLiteral("bench")};
    auto routes = std::make_shared<PeerRoutes>(clock, std::move(deps));
    Router router;
    RouteHandlers handlers;
    // The handlers must be filled before registerRoutes puts them in the router, and the router
    // must be complete before it is moved into the server.
    addPeerRoutes(handlers, routes);
    registerRoutes(
        router,
        RouteValues{QStringLiteral("bench"), sha1Fingerprint(serverCert.certificate), 49284},
        handlers);
    HttpsServer server(TlsIdentity{serverCert.key, serverCert.certificate}, std::move(router));
    // Port 0 lets the system pick a free port, so server.port() is read only after this call.
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);

    Bench bench{TlsIdentity{clientCert.key, clientCert.certificate}, server.port()};
    std::vector<QCoro::Task<>> workers;

    QElapsedTimer timer;
    timer.start();
    // QCoro tasks start as soon as they are called, so the workers are all under way before
    // waitAll begins. The vector keeps the tasks until the phase is over.
    for (int i = 0; i < kClients; ++i)
        workers.push_back(bench.handshakes(handshakeTotal / kClients));
    co_await waitAll(bench, kClients);
    const double handshakeSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The division drops a remainder: 2000 / 64 is 31, so 1984 handshakes are made, and the rate
    // is taken from that number.
    const int handshakesDone = (handshakeTotal / kClients) * kClients;

    workers.clear();
    // Without this the count would still be 64 and the next waitAll would return at once.
    bench.finished = 0;
    timer.restart();
    // With the defaults this makes 64 x 200 = 12,800 requests. Opening each worker's connection
    // falls within the measured time.
    for (int i = 0; i < kClients; ++i)
        workers.push_back(bench.keepAlive(perClient));
    co_await waitAll(bench, kClients);
    const double requestSeconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("clients:            %d in parallel\n", kClients);
    std::printf("TLS handshakes:     %d in %.2f s = %.0f per second\n", handshakesDone,
                handshakeSeconds, handshakesDone / handshakeSeconds);
    std::printf("notify (keep-alive): %d in %.2f s = %.0f per second\n", kClients * perClient,
                requestSeconds, kClients * perClient / requestSeconds);
    std::printf("failed requests:    %d\n", bench.failures);
    std::printf("peer log lines:     %ld\n", peerLogLines);
    std::printf("peak RSS (process): %ld KiB\n", bench::peakRssKiB());
    // failures is not reset between the phases, so one failed request in either gives exit code 1.
    exitCode = bench.failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int handshakes = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int perClient = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    // Stays 1 unless run reaches its end, so a run that breaks off does not pass as a success.
    int exitCode = 1;
    // The inner lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine's frame; captures would be gone once the timer's call returned. The exit code is a
    // reference to main's variable, which outlives the event loop.
    QTimer::singleShot(0, [&] {
        [](int h, int p, int &code) -> QCoro::Task<> {
            co_await run(h, p, code);
            QCoreApplication::quit();
        }(handshakes, perClient, exitCode);
    });
    app.exec();
    return exitCode;
}
