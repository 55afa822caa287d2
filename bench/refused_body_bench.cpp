// What one pre-upload request from a caller that is not paired costs the receiver: for each
// body, a fresh server process reads and decodes it as the pre-upload route does (a request
// that passes is then refused as unpaired) while a separate client process sends it. Prints
// the reply, the time to it, the CPU time the server's event-loop thread spent on it
// ("loop"), the longest stretch of that CPU time between two ticks of a 1 ms timer ("stall";
// thread CPU time, so other load on the machine does not count), and how far the server's
// resident memory rose above its idle level. Loopback only; every process ends by itself.
//
//   refused_body_bench            (runs every case)

#include "core/memory_tuning.h"
#include "protocol/http/https_server.h"
#include "protocol/receive/pre_upload_body.h"
#include "protocol/server/refusals.h"
#include "support/test_certificate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

QByteArray files(int count, const QByteArray &fileName = "photo.jpg")
{
    QByteArray body = "{\"pairId\":\"nobody\",\"files\":{";
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "3f1c2a9e-" + QByteArray::number(100000000 + i);
        body += (i ? "," : "") +
                ('"' + id + "\":{\"id\":\"" + id + "\",\"fileName\":\"" + fileName +
                 "\",\"size\":123456,\"fileType\":\"image/jpeg\",\"sha256\":null}");
    }
    return body + "}}";
}

struct Case
{
    const char *name;
    std::function<QByteArray()> body;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> all = {
        {"100 files (honest size)", [] { return files(100); }},
        {"20,000 files (the bound)", [] { return files(kMaxPreUploadFiles); }},
        {"150,000 files (14 MiB)", [] { return files(150'000); }},
        // Malformed at its last byte and builds nothing: the cost of reading 16 MiB alone.
        {"16 MiB of spaces (reading only)", [] { return QByteArray(16 * 1024 * 1024 - 1, ' '); }},
        {"16 MiB of nested [", [] { return QByteArray(16 * 1024 * 1024 - 1, '['); }},
        {"16 MiB in one file name", [] { return files(1, QByteArray(16 * 1024 * 1024 - 300, 'n')); }},
        {"16 MiB of tiny values",
         [] { return "{\"x\":[" + QByteArray("0,").repeated(8 * 1024 * 1024 - 8) + "0]}"; }},
        {"7 MiB of 1 MiB names (in bounds)",
         [] { return files(7, QByteArray(1024 * 1024, 'n')); }},
    };
    return all;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The server side: one request, then its figures on stdout.
int serve(QCoreApplication &app)
{
    const auto cert = test::makeTestCertificate(QStringLiteral("bench-receiver"));
    Router router;
    bool answered = false;
    router.post(QStringLiteral("/vondex/talvic/pre-upload"),
                [&answered](HttpRequest &request) -> QCoro::Task<HttpResponse> {
                    // The caller presents no paired peer's certificate: the route reads only
                    // as much of its body as such a caller may send.
                    auto reading = readPreUploadRequest(request, kUnprovenPreUploadBodyLimit);
                    const PreUploadBody read = co_await std::move(reading);
                    answered = true;
                    if (read.overReadLimit)
                        co_return refusal::unpairedDevices().reply();
                    if (read.tooLarge)
                        co_return refusal::bodyTooLarge().reply();
                    if (!read.request)
                        co_return refusal::bodyMalformed().reply();
                    co_return refusal::unpairedDevices().reply();
                });
    HttpsServer server(TlsIdentity{cert.key, cert.certificate}, std::move(router));
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);

    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    // Measured in the loop thread's own CPU time, so that time the system gave to other
    // processes on a busy machine does not count as the loop's.
    double lastTick = threadCpuMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = threadCpuMs();
        longestStall = std::max(longestStall, qint64(now - lastTick));
        lastTick = now;
    });
    // Settle, then take the idle level and the stalls of an idle loop on this machine now.
    ticker.start();
    qint64 idleStall = 0;
    double busyFrom = 0;
    QTimer::singleShot(1000, [&] {
        idleStall = longestStall;
        longestStall = 0;
        busyFrom = threadCpuMs();
        const long idle = statusKiB("VmRSS:");
        std::printf("port %d idle %ld\n", server.port(), idle);
        std::fflush(stdout);
        QTimer *done = new QTimer(&app);
        QObject::connect(done, &QTimer::timeout, [&, idle] {
            if (!answered || server.connectionCount() > 0)
                return;
            std::printf("stall %lld rise %ld idle-stall %lld loop %.0f\n", qlonglong(longestStall),
                        statusKiB("VmHWM:") - idle, qlonglong(idleStall),
                        threadCpuMs() - busyFrom);
            std::fflush(stdout);
            app.quit();
        });
        done->start(200);
    });
    return app.exec();
}

// The client side: sends one case's body, prints the status of the reply.
int send(QCoreApplication &app, int caseIndex, quint16 port)
{
    const QByteArray body = cases().at(caseIndex).body();
    QSslSocket socket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(config);
    QByteArray reply;
    QElapsedTimer clock;
    QObject::connect(&socket, &QSslSocket::encrypted, [&] {
        clock.start();
        socket.write("POST /vondex/talvic/pre-upload HTTP/1.1\r\nhost: bench\r\ncontent-length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    QObject::connect(&socket, &QSslSocket::readyRead, [&] {
        reply += socket.readAll();
        if (reply.contains("\r\n\r\n") && reply.endsWith('}'))
            app.quit();
    });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &app, &QCoreApplication::quit);
    QTimer::singleShot(120'000, &app, &QCoreApplication::quit);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    app.exec();
    const qsizetype bodyAt = reply.indexOf("\r\n\r\n");
    std::printf("%lld %s %s\n", clock.isValid() ? qlonglong(clock.elapsed()) : -1LL,
                reply.mid(9, 3).constData(), bodyAt < 0 ? "" : reply.mid(bodyAt + 4).constData());
    return 0;
}

void runChild(QProcess &process, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForStarted();
}

QByteArray readLine(QProcess &process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < timeoutMs &&
           process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    return process.readLine().trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does at its start.
    core::keepTransferBuffersResident();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args[1] == QStringLiteral("--serve"))
        return serve(app);
    if (args.size() > 3 && args[1] == QStringLiteral("--send"))
        return send(app, args[2].toInt(), quint16(args[3].toUInt()));

    std::printf("%-34s %-42s %7s %8s %9s %9s\n", "body", "reply", "time ms", "loop ms",
                "stall ms", "rise MiB");
    for (int i = 0; i < int(cases().size()); ++i) {
        QProcess server;
        runChild(server, {QStringLiteral("--serve")});
        const QList<QByteArray> ready = readLine(server, 30'000).split(' ');
        if (ready.size() < 2) {
            std::printf("%-32s server did not start\n", cases()[i].name);
            server.kill();
            server.waitForFinished();
            continue;
        }
        QProcess client;
        runChild(client, {QStringLiteral("--send"), QString::number(i), QString::fromLatin1(ready[1])});
        client.waitForFinished(150'000);
        const QByteArray sent = client.readAllStandardOutput().trimmed();
        const qsizetype space = sent.indexOf(' ');
        const QByteArray time = sent.left(space);
        const QByteArray reply = sent.mid(space + 1);
        const QList<QByteArray> figures = readLine(server, 30'000).split(' ');
        server.waitForFinished(10'000);
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
        const bool complete = figures.size() >= 8;
        std::printf("%-34s %-42s %7s %8s %9s %9.1f\n", cases()[i].name, reply.constData(),
                    time.constData(), complete ? figures[7].constData() : "?",
                    complete ? figures[1].constData() : "?",
                    complete ? figures[3].toDouble() / 1024.0 : -1.0);
        std::fflush(stdout);
    }
    return 0;
}
