#include "protocol/receive/file_saver.h"

#include "core/logger.h"
#include "protocol/transfer/off_loop.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/upload_errors.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelo::protocol {
namespace {

const core::Logger kSaverLog(QStringLiteral("FileSaver"));
const core::Logger kControllerLog(QStringLiteral("ReceiveController"));

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<struct stat> statOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool entryExists(const QString &path)
{
    return statOf(path).has_value();
}

void syncFile(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), path);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot flush file"), path);
    }
}

// Copies into a new file at `to`; a half-done copy is removed before the failure passes on.
void copyFile(const QString &from, const QString &to)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), from);
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        if (error == EEXIST)
            throw UploadError::destinationExists(to);
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot create file"), to);
    }
    auto fail = [&](const QString &message, const QString &path) {
        const int error = errno;
        ::close(in);
        ::close(out);
        ::unlink(encoded(to).constData());
        errno = error;
        throw FileSystemError::fromErrno(message, path);
    };
    QByteArray buffer(int(FileSaver::kBufferLimit), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot read file"), from);
        }
        if (got == 0)
            break;
        const char *data = buffer.constData();
        ssize_t left = got;
        while (left > 0) {
            const ssize_t done = ::write(out, data, size_t(left));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Cannot write to file"), to);
            }
            data += done;
            left -= done;
        }
    }
    if (::fsync(out) != 0)
        fail(QStringLiteral("Cannot flush file"), to);
    ::close(in);
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(encoded(to).constData());
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot close file"), to);
    }
}

struct Warning
{
    const core::Logger *logger;
    QString message;
    QString error;
};

// deleteTemporaryFile for worker threads: the warning is logged later, on the loop.
void deleteQuietly(const QString &path, std::vector<Warning> &warnings)
{
    if (!entryExists(path))
        return;
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT) {
        warnings.push_back(
            {&kControllerLog, QStringLiteral("Could not delete temporary file"),
             FileSystemError::fromErrno(QStringLiteral("Could not delete file"), path).text()});
    }
}

void removeTemporaryAfterFailure(const QString &path)
{
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT) {
        kSaverLog.warning(
            QStringLiteral("Could not delete file"),
            FileSystemError::fromErrno(QStringLiteral("Could not delete file"), path).text());
    }
}

} // namespace

void moveFile(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    // Never replace: an entry that appeared at the target after its name was chosen is
    // someone else's file.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without no-replace renames: a hard link fails on an existing target too.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return;
        }
        error = errno;
        if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP)
            error = EXDEV;
    }
    if (error == EEXIST)
        throw UploadError::destinationExists(to);
    if (error != EXDEV) {
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot move file"), from);
    }
    copyFile(from, to);
    // The file is in place; a source left behind is swept with the session.
    ::unlink(source.constData());
}

FileSaver::FileSaver(FileWriterFactory writers)
    : m_writers(std::move(writers))
{
    m_pool.setMaxThreadCount(8);
}

FileSaver::~FileSaver()
{
    m_pool.waitForDone();
}

// The state of one upload between its awaited steps. (Awaitables are kept in named
// locals throughout: GCC 12 mishandles temporaries inside co_await expressions.)
struct FileSaver::Stream
{
    std::shared_ptr<FileWriter> writer;
    std::function<bool()> cancelled;
    std::function<void(qint64)> progress;
    qint64 written = 0;
    qint64 lastFlush = 0;
    QElapsedTimer stopwatch;
};

QCoro::Task<void> FileSaver::writeChunk(Stream &stream, QByteArray bytes)
{
    if (stream.cancelled())
        throw UploadCanceled();
    std::shared_ptr<FileWriter> writer = stream.writer;
    OffLoopCall write(m_pool, [writer, bytes] { writer->write(bytes.constData(), bytes.size()); });
    co_await write;
    stream.written += bytes.size();
    if (stream.cancelled())
        throw UploadCanceled();
    if (stream.stopwatch.elapsed() >= kProgressIntervalMs) {
        stream.stopwatch.restart();
        stream.progress(stream.written);
    }
    // Bounds what the kernel holds for this upload and surfaces a full disk early.
    if (stream.written >= stream.lastFlush + kFlushStep) {
        OffLoopCall sync(m_pool, [writer] { writer->sync(); });
        co_await sync;
        stream.lastFlush = stream.written;
    }
}

QCoro::Task<qint64> FileSaver::writeUploadStream(QString temporaryPath, qint64 announcedSize,
                                                 std::function<bool()> cancelled,
                                                 std::function<void(qint64)> progress,
                                                 RequestBody &body)
{
    // A sender that announces more than it offered is refused before a byte is stored.
    if (const auto declared = body.declaredLength(); declared && qint64(*declared) > announcedSize)
        throw UploadError::sizeMismatch(announcedSize, qint64(*declared));

    Stream stream;
    stream.writer = m_writers();
    stream.cancelled = std::move(cancelled);
    stream.progress = std::move(progress);
    std::shared_ptr<FileWriter> writer = stream.writer;
    std::exception_ptr failure;
    try {
        OffLoopCall open(m_pool, [writer, temporaryPath] { writer->open(temporaryPath); });
        co_await open;
        stream.stopwatch.start();
        qint64 received = 0;
        QByteArray buffer;
        for (;;) {
            auto nextPiece = body.next();
            std::optional<QByteArray> piece = co_await std::move(nextPiece);
            if (!piece)
                break;
            received += piece->size();
            // Refuse as soon as the count passes the size: a sender must not fill the
            // disk with more than it announced.
            if (received > announcedSize)
                throw UploadError::sizeMismatch(announcedSize, received);
            QByteArray chunk;
            QByteArray large;
            if (piece->size() < kBufferLimit) {
                buffer.append(*piece);
                if (buffer.size() < kBufferLimit &&
                    stream.stopwatch.elapsed() < kProgressIntervalMs)
                    continue;
                chunk = std::exchange(buffer, QByteArray());
            } else {
                chunk = std::exchange(buffer, QByteArray());
                large = std::move(*piece);
            }
            if (!chunk.isEmpty()) {
                auto step = writeChunk(stream, chunk);
                co_await std::move(step);
            }
            if (!large.isEmpty()) {
                auto step = writeChunk(stream, large);
                co_await std::move(step);
            }
        }
        if (!buffer.isEmpty()) {
            auto step = writeChunk(stream, buffer);
            co_await std::move(step);
        }
        OffLoopCall close(m_pool, [writer] { writer->close(); });
        co_await close;
        stream.progress(stream.written);
        if (stream.written != announcedSize)
            throw UploadError::sizeMismatch(announcedSize, stream.written);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return stream.written;
    try {
        writer->close();
    } catch (...) {
        // The write failure is the one the caller needs.
    }
    removeTemporaryAfterFailure(temporaryPath);
    std::rethrow_exception(failure);
}

QCoro::Task<void> FileSaver::writeReceivedFile(QString destination, bool overwrite,
                                               QString sessionId, QString temporaryPath)
{
    std::vector<Warning> warnings;
    std::optional<QString> keptBackup;
    std::exception_ptr failure;
    auto work = [&] {
        const auto existing = statOf(destination);
        if (!existing) {
            moveFile(temporaryPath, destination);
            return;
        }
        // A folder is never replaced, and without overwriting nothing is.
        if (!overwrite || S_ISDIR(existing->st_mode))
            throw UploadError::destinationExists(destination);

        const auto temporary = statOf(temporaryPath);
        if (!temporary)
            throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), temporaryPath);
        // The old file goes only once the new one is safely on disk.
        syncFile(temporaryPath);
        const QString backup = temporaryUploadPath(destination, sessionId);
        moveFile(destination, backup);
        try {
            moveFile(temporaryPath, destination);
            const auto placed = statOf(destination);
            if (!placed || !S_ISREG(placed->st_mode) || placed->st_size != temporary->st_size) {
                // Whatever is there is not the new file whole: take it away so the old
                // one can return.
                ::unlink(encoded(destination).constData());
                throw FileSystemError(QStringLiteral("The new file is not in place after the move"),
                                      destination);
            }
        } catch (...) {
            if (!entryExists(destination) && entryExists(backup)) {
                try {
                    moveFile(backup, destination);
                } catch (...) {
                    warnings.push_back({&kControllerLog,
                                        QStringLiteral("Could not restore overwritten file"),
                                        describeWriteError(std::current_exception()).message});
                    keptBackup = backup;
                }
            }
            throw;
        }
        deleteQuietly(backup, warnings);
    };
    try {
        OffLoopCall call(m_pool, work);
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    for (const Warning &warning : warnings)
        warning.logger->warning(warning.message, warning.error);
    if (keptBackup) {
        m_keptBackups.insert(*keptBackup);
        kControllerLog.warning(
            QStringLiteral("The replaced file is kept at %1").arg(core::escapeForLog(*keptBackup)));
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FileSaver::sweepTemporaryUploads(const core::ReceiveSessionState &session) const
{
    protocol::sweepTemporaryUploads(session, m_keptBackups);
}

const core::Provider<FileSaver> fileSaverProvider{
    "fileSaverProvider", [](core::StateContainer &) { return std::make_shared<FileSaver>(); }};

} // namespace zarvelo::protocol
