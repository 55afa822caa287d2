#include "protocol/receive/file_writer.h"

#include "protocol/receive/folder_handle.h"
#include "protocol/receive/upload_errors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zarvelo::protocol {
namespace {

class PosixFileWriter final : public FileWriter
{
public:
    ~PosixFileWriter() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void open(const QString &folder, const QString &path) override
    {
        m_path = path;
        QString name;
        const FolderHandle parent = FolderHandle::openParent(folder, path, &name);
        // Never through a link: the name is ours and new, anything else there is not.
        m_fd = parent.openFile(name, O_WRONLY | O_CREAT | O_TRUNC);
    }

    void write(const char *data, qint64 size) override
    {
        while (size > 0) {
            const ssize_t done = ::write(m_fd, data, size_t(size));
            if (done < 0) {
                if (errno == EINTR)
                    continue;
                throw FileSystemError::fromErrno(QStringLiteral("Cannot write to file"), m_path);
            }
            data += done;
            size -= done;
        }
    }

    void sync() override
    {
        if (::fdatasync(m_fd) != 0)
            throw FileSystemError::fromErrno(QStringLiteral("Cannot flush file"), m_path);
    }

    // Failures of write-back alone (an unsupported file system) leave the bound to the kernel;
    // an I/O error or a full disk is the upload's failure.
    void startWriteBack(qint64 offset, qint64 length) override
    {
        writeBack(offset, length, SYNC_FILE_RANGE_WRITE);
    }

    void awaitWriteBack(qint64 offset, qint64 length) override
    {
        writeBack(offset, length,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }

    void close() override
    {
        if (m_fd < 0)
            return;
        const int fd = std::exchange(m_fd, -1);
        // A full disk on a network or delayed-allocation file system may only show here.
        if (::close(fd) != 0)
            throw FileSystemError::fromErrno(QStringLiteral("Cannot close file"), m_path);
    }

private:
    void writeBack(qint64 offset, qint64 length, unsigned int flags)
    {
        if (::sync_file_range(m_fd, offset, length, flags) == 0)
            return;
        if (errno == EIO || errno == ENOSPC)
            throw FileSystemError::fromErrno(QStringLiteral("Cannot flush file"), m_path);
        if (errno == ESPIPE || errno == EINVAL || errno == ENOSYS) {
            if (flags & SYNC_FILE_RANGE_WAIT_AFTER)
                sync();
            return;
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot flush file"), m_path);
    }

    QString m_path;
    int m_fd = -1;
};

} // namespace

std::unique_ptr<FileWriter> makePosixFileWriter()
{
    return std::make_unique<PosixFileWriter>();
}

} // namespace zarvelo::protocol
