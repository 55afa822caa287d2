#pragma once

#include "core/session_records.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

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

// A warning met where nothing may be logged (a worker thread), logged later on the loop.
struct DiskWarning
{
    QString logger;
    QString message;
    QString error;
};
using DiskWarnings = std::vector<DiskWarning>;

void logDiskWarnings(const DiskWarnings &warnings);

// The name cut to at most `limitBytes` bytes of its stored form, between two characters
// as the user sees them, keeping its extension. Such names are ordinary on systems that
// count their limit in UTF-16 units.
QString fitFileName(const QString &name, int limitBytes);

// The n-th name for an overwritten file's backup that could not be put back, fitted to
// the limit: "report (old).pdf", then "report (old 2).pdf". Plain and visible, so the
// user finds it, and outside the temporary-name pattern, so no sweep ever takes it.
QString keptBackupName(const QString &name, int n, int limitBytes);

// The destination of a file of the session, kept apart from the paths already chosen
// for its other files. Throws FileSystemError when no name is free or the target
// folder cannot be made (also when its path meets a symbolic link below the receive
// folder). Blocking: FileSaver runs it off the loop.
QString resolveDestinationPath(const core::ReceivingFile &file,
                               const core::ReceiveSessionState &session);
// What resolveDestinationPath answers when no other file of the session holds a name: the
// disk alone decides. Blocking, throws as above.
QString resolveDestinationOnDisk(const core::ReceivingFile &file, bool overwrite,
                                 const QString &folder);
// Whether a file of the session already has `path` as its destination.
bool isDestinationReserved(const core::ReceiveSessionState &session, const QString &path);

// The free destination for `desiredName` under `folder` (native separators), every
// name fitted to the file system's limit. An existing folder of that name is never a
// free name, not even for overwriting.
QString findFreeFileName(const QString &desiredName, bool overwrite, const QString &folder,
                         const QSet<QString> &reserved);
// As above, with the reserved paths as a test of one path.
QString findFreeFileNameExcept(const QString &desiredName, bool overwrite, const QString &folder,
                               const std::function<bool(const QString &path)> &isReserved);

// Those of `relativePaths` at which a file (not a folder) is below `folder`, in their order,
// looked up without following a link below the folder; each folder on the way is opened
// once for all the names in it. Blocking.
QStringList filesBelow(const QString &folder, const QStringList &relativePaths);

// A new hidden name beside the destination:
// "." + name + "." + sessionId + "." + 32 hex digits + ".uploading". When that would
// pass the file-name limit the name part is shortened, keeping the rest intact.
QString temporaryUploadPath(const QString &destination, const QString &sessionId);

// Whether a name is exactly a temporary name of this program, of any session.
bool isTemporaryUploadName(const QString &name);

// Deletes the session's temporary files beside the destinations it chose, below its
// receive folder and never through a link; leaves other sessions' files alone, and the
// paths in `keep`. Failures are logged, never thrown. Blocking.
void sweepTemporaryUploads(const core::ReceiveSessionState &session,
                           const QSet<QString> &keep = {});
// The same for worker threads: the warnings are returned, not logged.
DiskWarnings sweepTemporaryUploadsQuietly(const core::ReceiveSessionState &session,
                                          const QSet<QString> &keep);

// Removes every temporary file of this program in `receiveFolder` and its subfolders,
// never through a link: what uploads cut off by a crash or power loss left behind. Only
// while no session runs. Returns how many went; failures become warnings. Blocking.
int sweepStaleUploadsQuietly(const QString &receiveFolder, DiskWarnings &warnings);

// Deletes `file`, below `folder`, when it exists; a failure is logged, never thrown.
void deleteTemporaryFile(const QString &folder, const QString &file);
void deleteTemporaryFileQuietly(const QString &folder, const QString &file,
                                DiskWarnings &warnings);

} // namespace zarvelo::protocol
