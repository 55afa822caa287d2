#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/stat.h>

namespace zarvelo::protocol {

// A folder at or below the receive folder, held open by its descriptor. Below the receive
// folder it is reached one real folder at a time (openat with O_DIRECTORY | O_NOFOLLOW,
// mkdirat for missing ones), and every entry is named relative to the descriptor: a
// symbolic link anywhere below the receive folder, made by the user or by any program,
// ends the walk with the OS error, so nothing is read, written, moved or deleted through
// it. The receive folder itself is the user's choice and may be reached through links.
//
// Every call blocks and may run on a worker thread; failures throw FileSystemError.
class FolderHandle
{
public:
    // The receive folder itself; with `create`, made with its missing parents.
    static FolderHandle openRoot(const QString &root, bool create = false);
    // The folder `segments` below `root`; with `create`, missing folders (the receive
    // folder's own too) are made.
    static FolderHandle open(const QString &root, const QStringList &segments, bool create);
    // The folder that holds `path`, which lies below `root` (native separators); `name`
    // gets the entry's own name.
    static FolderHandle openParent(const QString &root, const QString &path, QString *name,
                                   bool create = false);

    FolderHandle(FolderHandle &&other) noexcept;
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;
    ~FolderHandle();

    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    // The entry's full path, for messages and for the names handed back to callers.
    QString pathOf(const QString &name) const;

    // The entry itself, never what a link points to; none when nothing is there.
    std::optional<struct stat> stat(const QString &name) const;
    // A folder directly inside, never through a link; with `create`, made when missing.
    FolderHandle child(const QString &name, bool create = false) const;
    // The names inside, "." and ".." left out.
    QStringList entries() const;
    // Opens a file inside (never through a link) and returns its descriptor.
    int openFile(const QString &name, int flags, mode_t mode = 0666) const;
    // Deletes a file inside; false when there was none.
    bool remove(const QString &name) const;
    // Renames `name` to `toName` in `to` without ever replacing an entry there (an
    // appeared entry gives UploadError "Destination already exists"); across volumes it
    // copies and deletes, removing a half-done copy on failure.
    void move(const QString &name, const FolderHandle &to, const QString &toName) const;
    // The longest entry name this folder's file system takes, in bytes.
    int nameLimit() const;

private:
    FolderHandle(int fd, QString path);

    int m_fd = -1;
    QString m_path;
};

// `folder` + separator + `name`, without doubling a trailing separator.
QString joinPath(const QString &folder, const QString &name);

} // namespace zarvelo::protocol
