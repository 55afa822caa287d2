/*
 * Reaches files and folders below a root through open directory descriptors, so that each step is
 * resolved relative to a folder already held rather than by a full path. A path is split into
 * segments below the root, each folder is opened from its parent without following links, and the
 * last segment is then used as a plain name for opening, checking, deleting or moving. The path
 * kept beside the descriptor serves error messages and the paths given to child handles; system
 * calls on entries use the descriptor. Failures are thrown with the errno of the call that failed,
 * which is why errno is saved around cleanup calls.
 */
#include "protocol/receive/folder_handle.h"

#include "protocol/receive/upload_errors.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace zarvelo::protocol {
namespace {

constexpr int kDefaultNameLimit = 255;
constexpr qint64 kCopyBuffer = 1'048'576;

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// "/srv/in//" becomes "/srv/in", while "/" stays as it is because the loop stops at one character.
QString withoutTrailingSeparator(const QString &folder)
{
    QString result = folder;
    while (result.size() > 1 && (result.endsWith(QLatin1Char('/')) || result.endsWith(QDir::separator())))
        result.chop(1);
    return result;
}

// A segment that names an entry of the folder itself: never empty, ".", ".." or a path.
void requireSegment(const QString &name, const QString &path)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/'))) {
        // fromErrno is handed no error code, so errno is set first for a failure that no system
        // call reported.
        errno = EINVAL;
        throw FileSystemError::fromErrno(QStringLiteral("Not a name inside the folder"), path);
    }
}

// mkdir -p for the user's own folder, reporting the OS error of the step that failed.
void makeFolders(const QString &folder)
{
    struct stat info
    {
    };
    if (::stat(encoded(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    // Parents come first: for "/a/b" the cut is at 2, so "/a" is made before "/a/b". For "/a" the
    // cut is 0 and the recursion ends.
    const int cut = int(folder.lastIndexOf(QDir::separator()));
    if (cut > 0)
        makeFolders(folder.left(cut));
    // EEXIST is accepted because another thread or process may create the folder after the check
    // above. If the entry is not a folder, the O_DIRECTORY open in openRoot still fails.
    if (::mkdir(encoded(folder).constData(), 0777) != 0 && errno != EEXIST)
        throw FileSystemError::fromErrno(QStringLiteral("Could not create folder"), folder);
}

} // namespace

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder + name;
    return folder + QDir::separator() + name;
}

FolderHandle::FolderHandle(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this handle.
FolderHandle::FolderHandle(FolderHandle &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The root may itself be a symbolic link, as O_NOFOLLOW is not set here; only the segments below
// it are held to that. An empty root opens the current folder.
FolderHandle FolderHandle::openRoot(const QString &root, bool create)
{
    const QString path = withoutTrailingSeparator(root);
    const QByteArray bytes = encoded(path.isEmpty() ? QStringLiteral(".") : path);
    int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        makeFolders(path);
        fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open folder"), path);
    return FolderHandle(fd, path);
}

FolderHandle FolderHandle::open(const QString &root, const QStringList &segments, bool create)
{
    FolderHandle folder = openRoot(root, create);
    // child() runs on the old handle before the assignment closes it, so the walk keeps only the
    // deepest folder open.
    for (const QString &segment : segments)
        folder = folder.child(segment, create);
    return folder;
}

FolderHandle FolderHandle::openParent(const QString &root, const QString &path, QString *name,
                                      bool create)
{
    const QString base = withoutTrailingSeparator(root);
    // The separator belongs to the prefix, so that with root "/srv/in" the path "/srv/inbox/x" is
    // refused.
    const QString prefix = base.endsWith(QDir::separator()) ? base : base + QDir::separator();
    if (!path.startsWith(prefix) || path.size() == prefix.size()) {
        errno = EINVAL;
        throw FileSystemError::fromErrno(QStringLiteral("Not a path inside the receive folder"),
                                         path);
    }
    // For root "/srv/in" and path "/srv/in/a/b.txt" the segments are "a" and "b.txt"; `name` gets
    // "b.txt" and the handle returned is for "a". A doubled separator yields an empty segment,
    // which child() refuses.
    QStringList segments = path.mid(prefix.size()).split(QDir::separator());
    *name = segments.takeLast();
    requireSegment(*name, path);
    return open(base, segments, create);
}

QString FolderHandle::pathOf(const QString &name) const
{
    return joinPath(m_path, name);
}

// Gives nullopt only when the entry does not exist. A symbolic link is described itself, not its
// target.
std::optional<struct stat> FolderHandle::stat(const QString &name) const
{
    requireSegment(name, pathOf(name));
    struct stat info
    {
    };
    if (::fstatat(m_fd, encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return info;
    if (errno == ENOENT)
        return std::nullopt;
    throw FileSystemError::fromErrno(QStringLiteral("Cannot read file information"), pathOf(name));
}

FolderHandle FolderHandle::child(const QString &name, bool create) const
{
    const QString path = pathOf(name);
    requireSegment(name, path);
    const QByteArray bytes = encoded(name);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(m_fd, bytes.constData(), flags);
    if (fd < 0 && errno == ENOENT && create) {
        // If someone else created the entry first, the second open decides: it still refuses a
        // link or a plain file.
        if (::mkdirat(m_fd, bytes.constData(), 0777) != 0 && errno != EEXIST)
            throw FileSystemError::fromErrno(QStringLiteral("Could not create folder"), path);
        fd = ::openat(m_fd, bytes.constData(), flags);
    }
    if (fd < 0) {
        throw FileSystemError::fromErrno(create ? QStringLiteral("Could not create folder")
                                                : QStringLiteral("Cannot open folder"),
                                         path);
    }
    return FolderHandle(fd, path);
}

QStringList FolderHandle::entries() const
{
    // closedir() also closes the descriptor given to fdopendir(), so it gets a duplicate and m_fd
    // stays usable.
    const int copy = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    DIR *directory = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!directory) {
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Could not list folder"), m_path);
    }
    // The copy shares its reading position with this handle: start from the top.
    ::rewinddir(directory);
    QStringList names;
    // readdir() returns null both at the end and on failure; only errno tells them apart, so it
    // has to start at zero.
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0) {
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Could not list folder"), m_path);
    }
    return names;
}

// The caller owns the returned descriptor and must close it.
int FolderHandle::openFile(const QString &name, int flags, mode_t mode) const
{
    requireSegment(name, pathOf(name));
    const int fd =
        ::openat(m_fd, encoded(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open file"), pathOf(name));
    return fd;
}

// Returns false if the entry was already gone. With no flags, unlinkat() does not remove folders.
bool FolderHandle::remove(const QString &name) const
{
    requireSegment(name, pathOf(name));
    if (::unlinkat(m_fd, encoded(name).constData(), 0) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw FileSystemError::fromErrno(QStringLiteral("Could not delete file"), pathOf(name));
}

namespace {

// Copies into a new entry of `to`; a half-done copy is removed before the failure passes on.
void copyInto(const FolderHandle &from, const QString &name, const FolderHandle &to,
              const QString &toName)
{
    const int in = from.openFile(name, O_RDONLY);
    int out = -1;
    try {
        out = to.openFile(toName, O_WRONLY | O_CREAT | O_EXCL);
    } catch (const FileSystemError &error) {
        ::close(in);
        if (error.osCode() == EEXIST)
            throw UploadError::destinationExists(to.pathOf(toName));
        throw;
    }
    // Closes both descriptors, so it may be used only while both are open.
    auto fail = [&](const QString &message, const QString &path) {
        const int error = errno;
        ::close(in);
        ::close(out);
        ::unlinkat(to.fd(), encoded(toName).constData(), 0);
        errno = error;
        throw FileSystemError::fromErrno(message, path);
    };
    QByteArray buffer(int(kCopyBuffer), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot read file"), from.pathOf(name));
        }
        if (got == 0)
            break;
        const char *data = buffer.constData();
        ssize_t left = got;
        // write() may take less than asked: of 1,048,576 bytes it may accept 1,000,000, and the
        // next round writes the other 48,576.
        while (left > 0) {
            const ssize_t done = ::write(out, data, size_t(left));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Cannot write to file"), to.pathOf(toName));
            }
            data += done;
            left -= done;
        }
    }
    // move() deletes the source after this copy, so the data has to reach the disk first.
    if (::fsync(out) != 0)
        fail(QStringLiteral("Cannot flush file"), to.pathOf(toName));
    ::close(in);
    if (::close(out) != 0) {
        // Both descriptors are already given up here, so `fail`, which would close them again,
        // can't be used.
        const int error = errno;
        ::unlinkat(to.fd(), encoded(toName).constData(), 0);
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot close file"), to.pathOf(toName));
    }
}

} // namespace

void FolderHandle::move(const QString &name, const FolderHandle &to, const QString &toName) const
{
    requireSegment(name, pathOf(name));
    requireSegment(toName, to.pathOf(toName));
    const QByteArray source = encoded(name);
    const QByteArray target = encoded(toName);
    // Never replace: an entry that appeared at the target after its name was chosen is
    // someone else's file.
    if (::renameat2(m_fd, source.constData(), to.fd(), target.constData(), RENAME_NOREPLACE) == 0)
        return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without no-replace renames: a hard link fails on an existing target too.
        if (::linkat(m_fd, source.constData(), to.fd(), target.constData(), 0) == 0) {
            ::unlinkat(m_fd, source.constData(), 0);
            return;
        }
        error = errno;
        // The file system refuses hard links too, so this is treated like a move across volumes
        // and falls through to the copy.
        if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP)
            error = EXDEV;
    }
    if (error == EEXIST)
        throw UploadError::destinationExists(to.pathOf(toName));
    if (error != EXDEV) {
        errno = error;
        throw FileSystemError::fromErrno(QStringLiteral("Cannot move file"), pathOf(name));
    }
    copyInto(*this, name, to, toName);
    // The file is in place; a source left behind is swept with the session.
    ::unlinkat(m_fd, source.constData(), 0);
}

int FolderHandle::nameLimit() const
{
    // fpathconf() gives -1 on failure or when there is no fixed limit; the default applies then.
    // The limit counts encoded bytes, not QString characters.
    const long limit = ::fpathconf(m_fd, _PC_NAME_MAX);
    return limit > 0 ? int(limit) : kDefaultNameLimit;
}

} // namespace zarvelo::protocol
