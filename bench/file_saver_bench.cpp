// Saves one large upload and many small ones through FileSaver from bodies that arrive in
// 64 KiB pieces (as from the network), and prints the throughput and the peak resident
// memory. Peak memory must not grow with the file size.
//
//   file_saver_bench [MiB] [folder]        (default 1024, a temporary folder)

#include "protocol/receive/file_saver.h"
#include "protocol/receive/received_names.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "peak_rss.h"

#include <cstdio>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

// Cuts its pieces from one 64 KiB buffer, so the source adds no memory that grows with the file. A
// 10 KiB file comes as a single piece of 10,240 bytes.
class GeneratedBody final : public RequestBody
{
public:
    explicit GeneratedBody(qint64 total)
        : m_left(total)
        , m_total(total)
    {}
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        // An empty optional marks the end; a body of zero bytes gives it on the first call.
        if (m_left == 0)
            co_return std::nullopt;
        const qint64 size = std::min<qint64>(m_left, m_piece.size());
        m_left -= size;
        co_return m_piece.left(size);
    }
    std::optional<std::uint64_t> declaredLength() const override { return m_total; }
    // True as soon as the last piece is handed out, before next() has reported the end.
    bool finished() const override { return m_left == 0; }

private:
    QByteArray m_piece = QByteArray(64 * 1024, 'p');
    qint64 m_left;
    qint64 m_total;
};

// Each file is saved in two awaited steps: the body goes to a temporary path, then that file is
// moved to its destination.
QCoro::Task<> run(qint64 megabytes, QString folder)
{
    FileSaver saver;
    const QString session = QStringLiteral("bench");
    const long before = bench::peakRssKiB();
    QElapsedTimer timer;
    double bigSeconds = 0;
    // The large file goes first because peak memory never falls: after the small files its reading
    // could no longer be told apart from theirs.
    for (int i = -1; i < 1000; ++i) {
        // -1 is the one large file, then the small ones.
        const qint64 size = i < 0 ? megabytes * 1024 * 1024 : 10 * 1024;
        const QString destination = i < 0 ? folder + QStringLiteral("/big.bin")
                                          : folder + QStringLiteral("/small-%1.bin").arg(i);
        const QString temporary = temporaryUploadPath(destination, session);
        GeneratedBody body(size);
        std::function<bool()> cancelled = [] { return false; };
        std::function<void(qint64)> progress = [](qint64) {};
        // Started for the large file and again at the first small one, so the last figure spans
        // all 1000 small files.
        if (i <= 0)
            timer.start();
        auto write = saver.writeUploadStream(folder, temporary, size, cancelled, progress, body);
        co_await std::move(write);
        auto move = saver.writeReceivedFile(folder, destination, false, session, temporary);
        co_await std::move(move);
        if (i < 0) {
            bigSeconds = timer.nsecsElapsed() / 1e9;
            // A MiB is 1.048576 MB, so 1024 MiB in 2 s prints as 536.9 MB/s.
            std::printf("one file of %lld MiB: %.1f MB/s, peak RSS %ld KiB (%ld KiB before)\n",
                        static_cast<long long>(megabytes), megabytes * 1.048576 / bigSeconds,
                        bench::peakRssKiB(), before);
        }
    }
    std::printf("1000 files of 10 KiB: %.0f files/s, peak RSS %ld KiB\n",
                1000 / (timer.nsecsElapsed() / 1e9), bench::peakRssKiB());
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    // QTemporaryDir replaces the XXXXXX with a unique name and removes the folder when main ends,
    // after the event loop has stopped.
    QTemporaryDir scratch(
        argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/saver-XXXXXX") : QString());
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    // Starts the work from inside the event loop, because a quit() before exec() would have no
    // effect.
    QTimer::singleShot(0, [&] { run(megabytes, scratch.path()); });
    return app.exec();
}
