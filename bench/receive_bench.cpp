// Receives files through the real receive routes on loopback, from a paired client in the
// same process: one large file, then many small ones uploaded four at a time. Prints
// MB/s, files/s and the peak resident memory after each part; flat memory whatever the
// file size means no body was held whole.
//
//   receive_bench [large-file MiB] [small files] [small file KiB]   (default 1024 1000 10)

#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/platform/screen_wake_lock.h"
#include "protocol/receive/file_saver.h"
#include "protocol/http/https_client.h"
#include "protocol/http/https_server.h"
#include "protocol/receive/receive_handlers.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/server/route_table.h"
#include "protocol/http/tls_identity.h"
#include "protocol/transfer/transfer_progress_notifier.h"
#include "support/fake_ui_port.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "peak_rss.h"

#include <cstdio>
#include <memory>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

// The paired-device list the receiver consults. It holds one entry, which the Bench constructor
// fills in before the controller is made, and endpoint updates are dropped.
class OneFavorite final : public FavoriteEndpoints
{
public:
    std::vector<core::FavoriteDevice> favorites() const override { return {favorite}; }
    QCoro::Task<> updateFavoriteEndpoint(QString, QString, QString, int) override { co_return; }
    core::FavoriteDevice favorite;
};

class NoWakeLock final : public core::ScreenWakeLock
{
public:
    void acquire() override {}
    void release() override {}
};

// Receiver and sender in one object. Members are built in declaration order, so folder precedes
// persistence, which takes its path, and persistence precedes history. Destruction runs backwards:
// client, server and the controller handle go before the members the controller was given.
struct Bench
{
    test::TestCertificate serverCert = test::makeTestCertificate(QStringLiteral("bench-receiver"));
    test::TestCertificate clientCert = test::makeTestCertificate(QStringLiteral("bench-sender"));
    // Received files land here, and the directory is deleted with its contents when the Bench is
    // destroyed.
    QTemporaryDir folder;
    core::SteadyClock clock;
    core::QtTimerSource timers;
    ServerStateNotifier serverState;
    core::NetworkLogNotifier networkLog{clock};
    test::FakeUiPort ui;
    OneFavorite favorites;
    NoSendSessions sendSessions;
    FileSaver fileSaver;
    TransferProgressNotifier progress{std::make_shared<NoWakeLock>()};
    core::PersistenceService persistence{std::make_shared<core::MemoryKeyValueStore>(),
                                         folder.path()};
    ReceiveHistoryNotifier history{persistence};
    std::shared_ptr<ReceiveController> controller;
    std::unique_ptr<HttpsServer> server;
    std::unique_ptr<HttpsClient> client;

    Bench()
    {
        // preUpload sends this id in the body field named pairId. The two strings must stay equal.
        favorites.favorite.id = QStringLiteral("bench-favorite");
        favorites.favorite.pairId = QStringLiteral("bench-pair");
        // Taken from the certificate the client presents below, which ties the TLS connection to
        // this favorite.
        favorites.favorite.fingerprint = sha1Fingerprint(clientCert.certificate);
        favorites.favorite.alias = QStringLiteral("Sender");
        // The receiveFolder callback captures this, so a Bench must stay where it was built and
        // outlive the controller's use of it.
        controller = std::make_shared<ReceiveController>(ReceiveContext{
            .serverState = serverState,
            .networkLog = networkLog,
            .clock = clock,
            .timers = timers,
            .ui = ui,
            .favorites = favorites,
            .sendSessions = sendSessions,
            .fileSaver = fileSaver,
            .progress = progress,
            .history = history,
            .settings = [] { return core::SettingsState{}; },
            .receiveFolder = [this] { return folder.path(); },
            .isDiscoverable = [] { return true; },
        });
        core::RegisterDto self;
        self.alias = QStringLiteral("Receiver");
        self.fingerprint = sha1Fingerprint(serverCert.certificate);
        // The real port is unknown until listen has run, so 0 is used here and in the route
        // values.
        self.port = 0;
        Router router;
        RouteHandlers handlers;
        addReceiveRoutes(handlers, controller, [self](const RouteValues &) { return self; });
        // Routes have to be registered before the router is moved into the server on the next
        // statement.
        registerRoutes(router, RouteValues{self.alias, self.fingerprint, 0}, handlers);
        server = std::make_unique<HttpsServer>(TlsIdentity{serverCert.key, serverCert.certificate},
                                               std::move(router));
        // Port 0 lets the system pick a free one. request() asks the server for it, so it can be
        // used only after this call.
        server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        core::ServerState state;
        state.alias = self.alias;
        serverState.setState(state);

        HttpsClientOptions options;
        options.connectTimeout = std::chrono::seconds(10);
        options.sendTimeout = std::chrono::seconds(60);
        options.receiveTimeout = std::chrono::seconds(120);
        client = std::make_unique<HttpsClient>(
            options, TlsIdentity{clientCert.key, clientCert.certificate}, nullptr);
    }

    // Common part of both calls. The caller adds either a complete body or a length with a
    // producer.
    ClientRequest request(const QByteArray &target)
    {
        ClientRequest request;
        request.method = "POST";
        request.host = QStringLiteral("127.0.0.1");
        request.port = server->port();
        request.target = target;
        return request;
    }

    // Opens a session for `count` files of `size` bytes; the session id and the tokens.
    QCoro::Task<std::pair<QString, std::vector<std::pair<QString, QString>>>>
    preUpload(QString prefix, int count, qint64 size)
    {
        nlohmann::json body{{"pairId", "bench-favorite"}, {"files", nlohmann::json::object()}};
        // With prefix "small" and count 2 this lists f0 as small-0.bin and f1 as small-1.bin, each
        // with the same size.
        for (int i = 0; i < count; ++i) {
            const std::string id = "f" + std::to_string(i);
            body["files"][id] = {
                {"id", id},
                {"fileName", prefix.toStdString() + "-" + std::to_string(i) + ".bin"},
                {"size", size},
                {"fileType", "application/octet-stream"}};
        }
        ClientRequest pre = request("/vondex/talvic/pre-upload");
        pre.body = QByteArray::fromStdString(body.dump());
        auto sending = client->send(pre);
        const ClientReply reply = co_await std::move(sending);
        // A refusal ends the whole run: the exception passes through run to the handler in main,
        // which prints it and sets exit code 1.
        if (reply.status != 200)
            throw std::runtime_error("pre-upload answered " + std::to_string(reply.status) + ": " +
                                     reply.body.toStdString());
        const auto answer = nlohmann::json::parse(reply.body.toStdString());
        // Built from the reply and not from the request, so only files the receiver gave a token
        // are uploaded. The JSON object iterates in sorted key order (f0, f1, f10, f2), which is
        // harmless because the files of a session are equal in size.
        std::vector<std::pair<QString, QString>> tokens;
        for (const auto &[id, token] : answer["files"].items())
            tokens.emplace_back(QString::fromStdString(id),
                                QString::fromStdString(token.get<std::string>()));
        co_return std::make_pair(QString::fromStdString(answer["sessionId"].get<std::string>()),
                                 tokens);
    }

    QCoro::Task<int> upload(QString sessionId, QString fileId, QString token, qint64 size)
    {
        // One block shared by all uploads. QByteArray is implicitly shared, so handing out a full
        // block copies no data and the sender adds little to the memory figures.
        static const QByteArray block(256 * 1024, 'z');
        ClientRequest put = request("/vondex/talvic/upload?sessionId=" + sessionId.toUtf8() +
                                    "&fileId=" + fileId.toUtf8() + "&token=" + token.toUtf8());
        // Held by shared pointer so that copies of the producer would advance the same count, and
        // so that it lives as long as the producer does.
        auto produced = std::make_shared<qint64>(0);
        put.bodyLength = size;
        put.bodyProducer = [produced, size]() -> QCoro::Task<QByteArray> {
            // Yields full blocks, then the remainder, then empty arrays. For 600 KiB that is 256,
            // 256 and 88 KiB. A 10 KiB file goes out as a single chunk, and 1 GiB as 4096 blocks.
            const qint64 chunk = std::min<qint64>(block.size(), size - *produced);
            *produced += chunk;
            co_return chunk == block.size() ? block : block.left(chunk);
        };
        auto sending = client->send(put);
        const ClientReply reply = co_await std::move(sending);
        // A status other than 200 is returned, not thrown, so one refused file does not stop the
        // run.
        co_return reply.status;
    }
};

QCoro::Task<> run(qint64 largeBytes, int smallCount, qint64 smallBytes, int &exitCode)
{
    Bench bench;
    // The peak is a high-water mark that never falls. What a part cost is the growth since the
    // previous print, and this one, taken after the Bench is built, is the baseline.
    std::printf("peak RSS at start:          %ld KiB\n", bench::peakRssKiB());

    QElapsedTimer timer;
    // Started before the pre-upload, so the figure covers opening the session as well as sending
    // the bytes.
    timer.start();
    auto openingLarge = bench.preUpload(QStringLiteral("large"), 1, largeBytes);
    auto [largeSession, largeTokens] = co_await std::move(openingLarge);
    auto uploadingLarge = bench.upload(largeSession, largeTokens.front().first,
                                       largeTokens.front().second, largeBytes);
    const int largeStatus = co_await std::move(uploadingLarge);
    const double largeSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Size is shown in MiB (1,048,576 bytes) but speed in MB (1,000,000 bytes): 1024 MiB in 2 s
    // prints as 536.9 MB/s.
    std::printf("large file:                 %.0f MiB in %.2f s, %.1f MB/s (status %d)\n",
                double(largeBytes) / 1048576.0, largeSeconds,
                double(largeBytes) / 1e6 / largeSeconds, largeStatus);
    std::printf("peak RSS after large file:  %ld KiB\n", bench::peakRssKiB());

    timer.restart();
    auto openingSmall = bench.preUpload(QStringLiteral("small"), smallCount, smallBytes);
    auto [smallSession, smallTokens] = co_await std::move(openingSmall);
    // Four uploads at a time, as a sender does.
    std::size_t next = 0;
    int failures = 0;
    // The workers share next and failures by reference without a lock: they run on one thread and
    // switch only where they await.
    auto worker = [&]() -> QCoro::Task<> {
        while (next < smallTokens.size()) {
            // The index advances before the worker suspends, so no two workers take the same file.
            // The first four take 0 to 3, and whichever finishes first takes 4.
            const auto [fileId, token] = smallTokens[next++];
            auto uploading = bench.upload(smallSession, fileId, token, smallBytes);
            if (co_await std::move(uploading) != 200)
                ++failures;
        }
    };
    // A QCoro task starts running when it is called, so all four are under way before the first
    // await, and awaiting them in turn does not serialize them. The awaits also keep worker and
    // the locals it refers to alive until the uploads are done.
    auto a = worker();
    auto b = worker();
    auto c = worker();
    auto d = worker();
    co_await a;
    co_await b;
    co_await c;
    co_await d;
    const double smallSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The rate divides the requested count by the time, failed uploads included: 1000 files in 4 s
    // is 250 files/s.
    std::printf("small files:                %d x %lld B in %.2f s, %.0f files/s (%d failed)\n",
                smallCount, static_cast<long long>(smallBytes), smallSeconds,
                double(smallCount) / smallSeconds, failures);
    std::printf("peak RSS after small files: %ld KiB (client and receiver in one process)\n",
                bench::peakRssKiB());
    // Reached only when nothing threw. Zero needs the large file and every small upload to have
    // answered 200.
    exitCode = largeStatus == 200 && failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sizes arrive in MiB and KiB and become bytes in the call below: 1024 gives 1,073,741,824 and
    // 10 gives 10,240. Text that is not a number converts to 0.
    const qint64 largeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const int smallCount = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    const qint64 smallKiB = argc > 3 ? QByteArray(argv[3]).toLongLong() : 10;
    // Starts as failure, and only a run that reaches its end can set it to 0.
    int exitCode = 1;
    // Delays the work until exec is running, since a quit issued before that would have no effect
    // and the program would not end.
    QTimer::singleShot(0, [&] {
        // The lambda takes parameters and captures nothing because the closure is a temporary that
        // is gone once the coroutine first suspends, while parameters live in the coroutine's own
        // frame. The exit code is a reference to main's variable, which outlasts exec.
        [](qint64 large, int count, qint64 small, int &code) -> QCoro::Task<> {
            // Nobody awaits this outer task, so an exception has to be caught here. Otherwise it
            // would be lost and quit never reached.
            try {
                auto running = run(large, count, small, code);
                co_await std::move(running);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "receive bench failed: %s\n", error.what());
                code = 1;
            }
            QCoreApplication::quit();
        }(largeMiB * 1024 * 1024, smallCount, smallKiB * 1024, exitCode);
    });
    app.exec();
    return exitCode;
}
