#pragma once

#include "core/session_records.h"
#include "core/state_container.h"
#include "protocol/receive/file_writer.h"
#include "protocol/http/http_request.h"

#include <QSet>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zarvelo::protocol {

// Streams upload bodies into temporary files and moves finished files into place.
// Memory stays flat whatever the file size: per upload the pieces read from the connection
// gather up to 1 MiB while at most one earlier batch is being written; the disk calls run on
// worker threads while the loop reads on. A file that fits one batch is opened, written and
// closed in one trip, beside the other uploads; only the move into place waits its turn in
// the session's queue.
// Every 64 MiB the write-back of that stretch starts and the one before it is waited for,
// which bounds what the kernel holds for an upload without stopping the stream for it.
class FileSaver
{
public:
    static constexpr qint64 kBufferLimit = 1'048'576;
    static constexpr qint64 kFlushStep = 67'108'864;
    static constexpr int kProgressIntervalMs = 250;

    explicit FileSaver(FileWriterFactory writers = makePosixFileWriter);
    // Waits for disk calls still running.
    ~FileSaver();

    // Writes the body to `temporaryPath` (below the receive folder `folder`) and returns
    // the number of bytes written, which equals `announcedSize`. Fails with UploadError
    // SIZE_MISMATCH as soon as the declared length or the running count passes the size
    // (the rest is left unread) or when the body ends short; with UploadCanceled when
    // `cancelled` turns true between writes. `progress` gets the count at most about four
    // times a second and once at the end. On any failure the temporary file is gone
    // before the failure passes on.
    QCoro::Task<qint64> writeUploadStream(QString folder, QString temporaryPath,
                                          qint64 announcedSize, std::function<bool()> cancelled,
                                          std::function<void(qint64)> progress, RequestBody &body);

    // Moves the finished temporary file to `destination`, both below the receive folder
    // `folder`. Without `overwrite` an existing entry there fails with UploadError
    // "Destination already exists: ...". With it, the old file waits under a hidden backup
    // name until the new one is verified in place, and is put back when the move fails;
    // when even that fails, the backup is renamed at once to a plain name beside it
    // ("<name> (old).<extension>") that no sweep matches, now or after a restart. Never
    // replaces an entry that appeared meanwhile. Failures: UploadError or FileSystemError.
    QCoro::Task<void> writeReceivedFile(QString folder, QString destination, bool overwrite,
                                        QString sessionId, QString temporaryPath);

    // resolveDestinationPath, off the loop.
    QCoro::Task<QString> resolveDestination(core::ReceivingFile file,
                                            core::ReceiveSessionState session);
    // filesBelow, off the loop.
    QCoro::Task<QStringList> findFilesBelow(QString folder, QStringList relativePaths);
    // resolveDestinationOnDisk, off the loop.
    QCoro::Task<QString> resolveDestinationOnDisk(core::ReceivingFile file, bool overwrite,
                                                  QString folder);

    // Deletes the session's temporary files off the loop; warnings are logged on it. A
    // backup that could be neither put back nor renamed stays.
    QCoro::Task<void> sweepTemporaryUploads(core::ReceiveSessionState session);

    // deleteTemporaryFile, off the loop.
    QCoro::Task<void> deleteTemporaryFile(QString folder, QString file);

    // Removes what uploads cut off by a crash left in the receive folder; call it at
    // start, before the server accepts uploads. Returns how many files went.
    QCoro::Task<int> sweepStaleUploads(QString receiveFolder);

    // Backups that could not even be renamed, for the user to recover by hand.
    const QSet<QString> &keptBackups() const { return m_keptBackups; }

    // Runs on the worker thread between an overwrite's backup and the move of the new
    // file; lets a test put something in the new file's way.
    void setAfterBackupHook(std::function<void(const QString &destination)> hook)
    {
        m_afterBackup = std::move(hook);
    }

private:
    struct Stream;
    QCoro::Task<void> writeChunk(Stream &stream, std::vector<QByteArray> pieces,
                                 bool last = false);
    QCoro::Task<void> finishWrite(Stream &stream);

    FileWriterFactory m_writers;
    std::function<void(const QString &)> m_afterBackup;
    QSet<QString> m_keptBackups;
    QThreadPool m_pool;
};

// Renames `from` to `to` without ever replacing an existing `to`; across volumes it
// copies and deletes, removing a half-done copy on failure. Blocking.
void moveFile(const QString &from, const QString &to);

extern const core::Provider<FileSaver> fileSaverProvider;

} // namespace zarvelo::protocol
