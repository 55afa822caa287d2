#pragma once

#include "core/session_records.h"

#include <QSet>
#include <QString>

namespace zarvelo::protocol {

// Offered names are made safe for the strictest file systems (Windows) on every
// platform, so a name received here can be copied anywhere later.

// One safe name: no path separators, reserved characters or control characters, no
// trailing dots or spaces, no device names; never empty.
QString sanitizeFileName(const QString &name);

// A safe relative path with "/" between its segments: "." and ".." are dropped, a root
// becomes a folder "_", and the result is "file" when nothing is left. Joined to a
// folder it never leaves that folder.
QString sanitizeRelativePath(const QString &path);

// "Photo.JPG", 2 -> "Photo-2.jpg"; "report-3.pdf", 2 -> "report-2.pdf".
QString numberedFileName(const QString &name, int n);

// The destination of a file of the session, kept apart from the paths already chosen
// for its other files. Throws FileSystemError when no name is free or the target
// folder cannot be made.
QString resolveDestinationPath(const core::ReceivingFile &file,
                               const core::ReceiveSessionState &session);

// The free destination for `desiredName` under `folder` (native separators). An
// existing folder of that name is never a free name, not even for overwriting.
QString findFreeFileName(const QString &desiredName, bool overwrite, const QString &folder,
                         const QSet<QString> &reserved);

// A new hidden name beside the destination:
// "." + name + "." + sessionId + "." + 32 hex digits + ".uploading". When that would
// pass the file-name limit the name part is shortened, keeping the rest intact.
QString temporaryUploadPath(const QString &destination, const QString &sessionId);

// Deletes the session's temporary files beside the destinations it chose; leaves other
// sessions' files alone, and the paths in `keep` (FileSaver passes the backups it could
// not put back). Failures are logged, never thrown.
void sweepTemporaryUploads(const core::ReceiveSessionState &session,
                           const QSet<QString> &keep = {});

// Deletes the file when it exists; a failure is logged, never thrown.
void deleteTemporaryFile(const QString &file);

} // namespace zarvelo::protocol
