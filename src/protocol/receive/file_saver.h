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

namespace zarvelo::protocol {

// Streams upload bodies into temporary files and moves finished files into place.
// Memory stays flat whatever the file size: at most one buffer of 1 MiB is held per
// upload, and the disk calls run on worker threads while the loop serves others.
class FileSaver
{
public:
    static constexpr qint64 kBufferLimit = 1'048'576;
    static constexpr qint64 kFlushStep = 67'108'864;
    static constexpr int kProgressIntervalMs = 250;

    explicit FileSaver(FileWriterFactory writers = makePosixFileWriter);
    // Waits for disk calls still running.
    ~FileSaver();

    // Writes the body to `temporaryPath` and returns the number of bytes written, which
    // equals `announcedSize`. Fails with UploadError SIZE_MISMATCH as soon as the
    // declared length or the running count passes the size (the rest is left unread) or
    // when the body ends short; with UploadCanceled when `cancelled` turns true between
    // writes. `progress` gets the count at most about four times a second and once at
    // the end. On any failure the temporary file is gone before the failure passes on.
    QCoro::Task<qint64> writeUploadStream(QString temporaryPath, qint64 announcedSize,
                                          std::function<bool()> cancelled,
                                          std::function<void(qint64)> progress, RequestBody &body);

    // Moves the finished temporary file to `destination`. Without `overwrite` an
    // existing entry there fails with UploadError "Destination already exists: ...".
    // With it, the old file waits under a hidden backup name until the new one is
    // verified in place, and is put back when the move fails. Never replaces an entry
    // that appeared meanwhile. Failures: UploadError or FileSystemError.
    QCoro::Task<void> writeReceivedFile(QString destination, bool overwrite, QString sessionId,
                                        QString temporaryPath);

    // Deletes the session's temporary files, except a backup that could not be put back
    // after a failed overwrite: that is the only copy left of the user's old file.
    void sweepTemporaryUploads(const core::ReceiveSessionState &session) const;

    // Backups kept for that reason, for the user to recover by hand.
    const QSet<QString> &keptBackups() const { return m_keptBackups; }

private:
    struct Stream;
    QCoro::Task<void> writeChunk(Stream &stream, QByteArray bytes);

    FileWriterFactory m_writers;
    QSet<QString> m_keptBackups;
    QThreadPool m_pool;
};

// Renames `from` to `to` without ever replacing an existing `to`; across volumes it
// copies and deletes, removing a half-done copy on failure. Blocking.
void moveFile(const QString &from, const QString &to);

extern const core::Provider<FileSaver> fileSaverProvider;

} // namespace zarvelo::protocol
