// Streams a large body through a loopback TLS POST into a handler that drops every piece,
// and prints the throughput and the peak resident memory. Flat memory means the body was
// never held whole on either side.
//
//   http_upload_bench [MiB]        (default 1024)

#include "protocol/http/https_client.h"
#include "protocol/http/https_server.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "peak_rss.h"

#include <cstdio>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

// Server and client run in one process, so the memory figures cover both ends of the transfer.
QCoro::Task<> run(qint64 totalBytes, int &exitCode)
{
    const auto serverCert = test::makeTestCertificate(QStringLiteral("bench-server"));
    const auto clientCert = test::makeTestCertificate(QStringLiteral("bench-client"));

    // The handler and the producer hold references to locals of this coroutine. They stay valid
    // because the coroutine does not end before the upload has succeeded or failed.
    qint64 received = 0;
    qint64 pieces = 0;
    Router router;
    router.post(QStringLiteral("/upload"), [&](HttpRequest &request) -> QCoro::Task<HttpResponse> {
        // Each piece is freed before the next is awaited. The reply is sent only after the body
        // has ended, so the client's wait covers the whole transfer.
        while (auto piece = co_await request.body->next()) {
            received += piece->size();
            ++pieces;
        }
        co_return replyJson(200);
    });
    HttpsServer server(TlsIdentity{serverCert.key, serverCert.certificate}, std::move(router));
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);

    HttpsClientOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.sendTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    HttpsClient client(options, TlsIdentity{clientCert.key, clientCert.certificate}, nullptr);

    const QByteArray block(256 * 1024, 'z');
    qint64 produced = 0;
    ClientRequest upload;
    upload.method = "POST";
    upload.host = QStringLiteral("127.0.0.1");
    upload.port = server.port();
    upload.target = "/upload";
    // The length is declared up front, so the producer's pieces must add up to exactly this
    // number.
    upload.bodyLength = totalBytes;
    upload.bodyProducer = [&]() -> QCoro::Task<QByteArray> {
        // The last piece shrinks to what is left: 600 KiB goes out as 256, 256 and 88 KiB, and a
        // further call gives an empty array. Full pieces share the data of block instead of
        // copying it.
        const qint64 size = std::min<qint64>(block.size(), totalBytes - produced);
        produced += size;
        co_return size == block.size() ? block : block.left(size);
    };

    // Read after the certificates and the server are set up, so the growth comes from the upload
    // and not from the preparation.
    const long rssBefore = bench::peakRssKiB();
    QElapsedTimer timer;
    timer.start();
    try {
        const ClientReply reply = co_await client.send(upload);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double mib = double(totalBytes) / (1024.0 * 1024.0);
        std::printf("uploaded:        %.0f MiB in %.2f s\n", mib, seconds);
        std::printf("throughput:      %.1f MiB/s\n", mib / seconds);
        std::printf("status:          %d, server received %lld bytes in %lld pieces\n",
                    reply.status, static_cast<long long>(received), static_cast<long long>(pieces));
        std::printf("peak RSS before: %ld KiB\n", rssBefore);
        std::printf("peak RSS after:  %ld KiB (growth %ld KiB)\n", bench::peakRssKiB(),
                    bench::peakRssKiB() - rssBefore);
        // Status 200 alone is not enough; the handler must also have counted each byte that was to
        // be sent.
        exitCode = reply.status == 200 && received == totalBytes ? 0 : 1;
    } catch (const std::exception &error) {
        // The exception ends here, so main's wrapper still reaches quit() and the program stops
        // with code 1.
        std::fprintf(stderr, "upload failed: %s\n", error.what());
        exitCode = 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    int exitCode = 1;
    // The work starts inside the event loop so that quit() can end it. The size is passed by value
    // into the coroutine, while the code refers to main's variable.
    QTimer::singleShot(0, [&] {
        [](qint64 bytes, int &code) -> QCoro::Task<> {
            co_await run(bytes, code);
            QCoreApplication::quit();
        }(mib * 1024 * 1024, exitCode);
    });
    app.exec();
    return exitCode;
}
