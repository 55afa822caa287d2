#include "protocol/receive/file_saver.h"

#include "core/logger.h"
#include "protocol/receive/folder_handle.h"
#include "protocol/receive/received_names.h"
#include "protocol/receive/upload_errors.h"
#include "protocol/transfer/off_loop.h"

#include <QDir>
#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelo::protocol {
namespace {

const core::Logger kSaverLog(QStringLiteral("FileSaver"));
const QString kControllerLogName = QStringLiteral("ReceiveController");
// Names tried for a backup that could not be put back.
constexpr int kKeptNameAttempts = 100;

std::pair<QString, QString> splitFolderAndName(const QString &path)
{
    const int cut = int(path.lastIndexOf(QDir::separator()));
    return {cut <= 0 ? path.left(cut + 1) : path.left(cut), path.mid(cut + 1)};
}

void removeTemporaryAfterFailure(const QString &folder, const QString &path)
{
    try {
        QString name;
        const FolderHandle parent = FolderHandle::openParent(folder, path, &name);
        parent.remove(name);
    } catch (const FileSystemError &error) {
        if (error.osCode() != ENOENT)
            kSaverLog.warning(QStringLiteral("Could not delete file"), error.text());
    }
}

void syncFile(const FolderHandle &folder, const QString &name)
{
    const int fd = folder.openFile(name, O_RDONLY);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot flush file"), folder.pathOf(name));
    }
}

// Takes a backup that could not be put back out of the temporary-name pattern, so that
// no sweep, now or after a restart, deletes the only copy of the user's old file.
// Returns where it is kept.
QString keepBackup(const FolderHandle &folder, const QString &backupName, const QString &name,
                   DiskWarnings &warnings)
{
    const int limit = folder.nameLimit();
    for (int n = 1; n <= kKeptNameAttempts; ++n) {
        const QString keptName = keptBackupName(name, n, limit);
        try {
            folder.move(backupName, folder, keptName);
            return folder.pathOf(keptName);
        } catch (const UploadError &) {
            continue; // that name is taken
        } catch (const std::exception &) {
            warnings.push_back({kControllerLogName,
                                QStringLiteral("Could not rename the kept backup"),
                                describeWriteError(std::current_exception()).message});
            break;
        }
    }
    return folder.pathOf(backupName);
}

} // namespace

void moveFile(const QString &from, const QString &to)
{
    const auto [fromFolder, fromName] = splitFolderAndName(from);
    const auto [toFolder, toName] = splitFolderAndName(to);
    const FolderHandle source = FolderHandle::openRoot(fromFolder);
    const FolderHandle target = FolderHandle::openRoot(toFolder);
    source.move(fromName, target, toName);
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
    QString folder;
    QString path;
    std::shared_ptr<FileWriter> writer;
    std::function<bool()> cancelled;
    std::function<void(qint64)> progress;
    bool opened = false;
    // Bytes of finished writes, and of those handed to the one in flight.
    qint64 written = 0;
    qint64 handedOver = 0;
    std::unique_ptr<OffLoopJob> inFlight;
    qint64 inFlightSize = 0;
    QElapsedTimer stopwatch;
};

namespace {

// The pool thread's part of one write: the bytes, and the write-back of every 64 MiB window
// they complete (started now; the window before it waited for).
void writeAndPace(FileWriter &writer, const QByteArray &bytes, qint64 offset)
{
    writer.write(bytes.constData(), bytes.size());
    const qint64 step = FileSaver::kFlushStep;
    for (qint64 window = offset / step; (window + 1) * step <= offset + bytes.size(); ++window) {
        writer.startWriteBack(window * step, step);
        if (window > 0)
            writer.awaitWriteBack((window - 1) * step, step);
    }
}

} // namespace

QCoro::Task<void> FileSaver::finishWrite(Stream &stream)
{
    if (!stream.inFlight)
        co_return;
    // The job goes before anything can throw, so that its bytes are free for reuse and a
    // failure is not awaited twice.
    std::unique_ptr<OffLoopJob> job = std::move(stream.inFlight);
    co_await *job;
    stream.written += std::exchange(stream.inFlightSize, 0);
    if (stream.cancelled())
        throw UploadCanceled();
    if (stream.stopwatch.elapsed() >= kProgressIntervalMs) {
        stream.stopwatch.restart();
        stream.progress(stream.written);
    }
}

QCoro::Task<void> FileSaver::writeChunk(Stream &stream, std::vector<QByteArray> pieces, bool last)
{
    if (stream.cancelled())
        throw UploadCanceled();
    auto previous = finishWrite(stream);
    co_await std::move(previous);
    const bool open = !std::exchange(stream.opened, true);
    const qint64 offset = stream.handedOver;
    qint64 size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    stream.handedOver += size;
    stream.inFlightSize = size;
    stream.inFlight = std::make_unique<OffLoopJob>(
        m_pool, [writer = stream.writer, folder = stream.folder, path = stream.path,
                 pieces = std::move(pieces), offset, open, last] {
            if (open)
                writer->open(folder, path);
            qint64 at = offset;
            for (const QByteArray &piece : pieces) {
                writeAndPace(*writer, piece, at);
                at += piece.size();
            }
            if (last)
                writer->close();
        });
}

QCoro::Task<qint64> FileSaver::writeUploadStream(QString folder, QString temporaryPath,
                                                 qint64 announcedSize,
                                                 std::function<bool()> cancelled,
                                                 std::function<void(qint64)> progress,
                                                 RequestBody &body)
{
    // A sender that announces more than it offered is refused before a byte is stored.
    if (const auto declared = body.declaredLength(); declared && qint64(*declared) > announcedSize)
        throw UploadError::sizeMismatch(announcedSize, qint64(*declared));

    Stream stream;
    stream.folder = folder;
    stream.path = temporaryPath;
    stream.writer = m_writers();
    stream.cancelled = std::move(cancelled);
    stream.progress = std::move(progress);
    std::exception_ptr failure;
    try {
        stream.stopwatch.start();
        qint64 received = 0;
        // The pieces as they came from the connection, gathered up to a buffer's worth and
        // written together while the next ones gather: never copied on the loop.
        std::vector<QByteArray> gathered;
        qint64 gatheredBytes = 0;
        const auto handOver = [&]() -> QCoro::Task<void> {
            gatheredBytes = 0;
            auto step = writeChunk(stream, std::exchange(gathered, {}));
            co_await std::move(step);
        };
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
            // A large piece goes alone, after what was gathered before it.
            if (piece->size() >= kBufferLimit && !gathered.empty()) {
                auto step = handOver();
                co_await std::move(step);
            }
            gatheredBytes += piece->size();
            gathered.push_back(std::move(*piece));
            if (gatheredBytes < kBufferLimit && stream.stopwatch.elapsed() < kProgressIntervalMs)
                continue;
            auto step = handOver();
            co_await std::move(step);
        }
        // The rest and the close in one trip (for a small file, with the open too).
        auto closing = writeChunk(stream, std::exchange(gathered, {}), true);
        co_await std::move(closing);
        auto finishing = finishWrite(stream);
        co_await std::move(finishing);
        stream.progress(stream.written);
        if (stream.written != announcedSize)
            throw UploadError::sizeMismatch(announcedSize, stream.written);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return stream.written;
    // A write still running must end before its file can go.
    if (std::unique_ptr<OffLoopJob> job = std::move(stream.inFlight)) {
        try {
            co_await *job;
        } catch (...) {
            // The first failure is the one the caller needs.
        }
    }
    try {
        stream.writer->close();
    } catch (...) {
        // The write failure is the one the caller needs.
    }
    removeTemporaryAfterFailure(folder, temporaryPath);
    std::rethrow_exception(failure);
}

QCoro::Task<void> FileSaver::writeReceivedFile(QString folder, QString destination,
                                               bool overwrite, QString sessionId,
                                               QString temporaryPath)
{
    DiskWarnings warnings;
    std::optional<QString> keptBackup;
    std::exception_ptr failure;
    const auto afterBackup = m_afterBackup;
    auto work = [&] {
        QString name;
        QString temporaryName;
        // Every step names its entry relative to these descriptors: a folder swapped for
        // a link after the name was chosen cannot redirect the move.
        const FolderHandle target = FolderHandle::openParent(folder, destination, &name);
        // The temporary file sits beside its destination: one handle serves both names.
        std::optional<FolderHandle> apart;
        const auto [temporaryFolder, nameThere] = splitFolderAndName(temporaryPath);
        if (temporaryFolder == splitFolderAndName(destination).first)
            temporaryName = nameThere;
        else
            apart.emplace(FolderHandle::openParent(folder, temporaryPath, &temporaryName));
        const FolderHandle &source = apart ? *apart : target;
        const auto existing = target.stat(name);
        if (!existing) {
            source.move(temporaryName, target, name);
            return;
        }
        // A folder is never replaced, and without overwriting nothing is.
        if (!overwrite || S_ISDIR(existing->st_mode))
            throw UploadError::destinationExists(destination);

        const auto temporary = source.stat(temporaryName);
        if (!temporary) {
            errno = ENOENT;
            throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), temporaryPath);
        }
        // The old file goes only once the new one is safely on disk.
        syncFile(source, temporaryName);
        const QString backupName =
            splitFolderAndName(temporaryUploadPath(destination, sessionId)).second;
        target.move(name, target, backupName);
        try {
            if (afterBackup)
                afterBackup(destination);
            source.move(temporaryName, target, name);
            const auto placed = target.stat(name);
            if (!placed || !S_ISREG(placed->st_mode) || placed->st_size != temporary->st_size) {
                // Whatever is there is not the new file whole: take it away so the old
                // one can return.
                target.remove(name);
                throw FileSystemError(QStringLiteral("The new file is not in place after the move"),
                                      destination);
            }
        } catch (...) {
            if (target.stat(backupName)) {
                try {
                    // Never over an entry that took the place meanwhile: that fails too.
                    target.move(backupName, target, name);
                } catch (...) {
                    warnings.push_back({kControllerLogName,
                                        QStringLiteral("Could not restore overwritten file"),
                                        describeWriteError(std::current_exception()).message});
                    keptBackup = keepBackup(target, backupName, name, warnings);
                }
            }
            throw;
        }
        try {
            target.remove(backupName);
        } catch (const FileSystemError &error) {
            warnings.push_back({kControllerLogName,
                                QStringLiteral("Could not delete temporary file"), error.text()});
        }
    };
    try {
        OffLoopCall call(m_pool, work);
        co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    logDiskWarnings(warnings);
    if (keptBackup) {
        // Only a backup still under its temporary name needs guarding from the sweeps.
        if (isTemporaryUploadName(splitFolderAndName(*keptBackup).second))
            m_keptBackups.insert(*keptBackup);
        core::Logger(kControllerLogName)
            .warning(QStringLiteral("The replaced file is kept at %1")
                         .arg(core::escapeForLog(*keptBackup)));
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> FileSaver::resolveDestination(core::ReceivingFile file,
                                                   core::ReceiveSessionState session)
{
    QString destination;
    OffLoopCall call(m_pool, [&destination, &file, &session] {
        destination = resolveDestinationPath(file, session);
    });
    co_await call;
    co_return destination;
}

QCoro::Task<QStringList> FileSaver::findFilesBelow(QString folder, QStringList relativePaths)
{
    QStringList found;
    OffLoopCall call(m_pool, [&found, &folder, &relativePaths] {
        found = filesBelow(folder, relativePaths);
    });
    co_await call;
    co_return found;
}

QCoro::Task<QString> FileSaver::resolveDestinationOnDisk(core::ReceivingFile file, bool overwrite,
                                                         QString folder)
{
    QString destination;
    OffLoopCall call(m_pool, [&destination, &file, overwrite, &folder] {
        destination = protocol::resolveDestinationOnDisk(file, overwrite, folder);
    });
    co_await call;
    co_return destination;
}

QCoro::Task<void> FileSaver::sweepTemporaryUploads(core::ReceiveSessionState session)
{
    DiskWarnings warnings;
    const QSet<QString> keep = m_keptBackups;
    OffLoopCall call(m_pool, [&warnings, &session, &keep] {
        warnings = sweepTemporaryUploadsQuietly(session, keep);
    });
    co_await call;
    logDiskWarnings(warnings);
}

QCoro::Task<void> FileSaver::deleteTemporaryFile(QString folder, QString file)
{
    DiskWarnings warnings;
    OffLoopCall call(m_pool, [&warnings, &folder, &file] {
        deleteTemporaryFileQuietly(folder, file, warnings);
    });
    co_await call;
    logDiskWarnings(warnings);
}

QCoro::Task<int> FileSaver::sweepStaleUploads(QString receiveFolder)
{
    DiskWarnings warnings;
    int removed = 0;
    OffLoopCall call(m_pool, [&warnings, &removed, &receiveFolder] {
        removed = sweepStaleUploadsQuietly(receiveFolder, warnings);
    });
    co_await call;
    logDiskWarnings(warnings);
    if (removed > 0)
        core::Logger(kControllerLogName)
            .info(QStringLiteral("Removed %1 temporary files of interrupted uploads in %2")
                      .arg(removed)
                      .arg(core::escapeForLog(receiveFolder)));
    co_return removed;
}

const core::Provider<FileSaver> fileSaverProvider{
    "fileSaverProvider", [](core::StateContainer &) { return std::make_shared<FileSaver>(); }};

} // namespace zarvelo::protocol
