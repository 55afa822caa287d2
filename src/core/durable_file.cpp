/*
 * Replaces a file by writing a complete copy beside it and renaming that over the target. The
 * helpers report an errno value instead of throwing, so the main function can still close the
 * descriptor and remove the copy before it throws. Errors are fatal up to the rename; after it the
 * new file is in place, and trouble with the folder only changes the return value.
 */
#include "core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelo::core {
namespace {

[[noreturn]] void fail(const char *step, int error)
{
    throw DurableWriteError(std::string(step) + ": " + std::strerror(error));
}

int closeChecked(int fd)
{
    // Linux releases the descriptor even when close fails; retrying could close another
    // thread's new descriptor.
    return ::close(fd) == 0 ? 0 : errno;
}

// Repeats because write() may take only part of the data: if 4,096 of 10,000 bytes are accepted,
// the next round starts at byte 4,096 with 5,904 left.
bool writeAll(int fd, const char *data, std::size_t size, int *error)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        // No progress and no errno; reported as a full disk so the loop cannot spin forever.
        if (written == 0) {
            *error = ENOSPC;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool fsyncChecked(int fd, int *error)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            *error = errno;
            return false;
        }
    }
    return true;
}

} // namespace

bool replaceFileDurably(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // Same folder as the target, since rename() cannot cross file systems. mkostemp overwrites the
    // six X characters in place.
    QByteArray temporary = target + kDurableTempSuffix + "XXXXXX";
    // mkostemp creates the file with mode 0600, so the bytes are never readable by others.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        fail("cannot create a temporary file", errno);
    int error = 0;
    // Stays null while all goes well; the first failure sets it, and later steps neither run nor
    // replace its error.
    const char *step = nullptr;
    if (::fchmod(fd, 0600) != 0) {
        error = errno;
        step = "cannot restrict the file's mode";
    } else if (!writeAll(fd, bytes.constData(), std::size_t(bytes.size()), &error)) {
        step = "cannot write the file";
    } else if (!fsyncChecked(fd, &error)) {
        step = "cannot flush the file to the disk";
    }
    // Closes on every path, but a close error counts only if nothing failed earlier.
    const int closeError = closeChecked(fd);
    if (!step && closeError != 0) {
        error = closeError;
        step = "cannot close the file";
    }
    if (!step && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        step = "cannot replace the file";
    }
    if (step) {
        ::unlink(temporary.constData());
        fail(step, error);
    }

    // The rename only survives a power loss once the folder's entry is on the disk too.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    const bool synced = fsyncChecked(folderFd, &error);
    // The folder is closed even when its flush failed.
    return closeChecked(folderFd) == 0 && synced;
}

} // namespace zarvelo::core
