#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace zarvelo::protocol {

// The file an upload streams into. Every call blocks and may run on a worker thread;
// failures throw FileSystemError with the OS error (ENOSPC for a full disk).
class FileWriter
{
public:
    virtual ~FileWriter() = default;

    // Creates or truncates the file at `path`, which lies below the receive folder
    // `folder`; never through a symbolic link on the way.
    virtual void open(const QString &folder, const QString &path) = 0;
    virtual void write(const char *data, qint64 size) = 0;
    // Returns once the disk holds every byte written so far.
    virtual void sync() = 0;
    // Starts writing the bytes at [offset, offset + length) to the disk, without waiting.
    virtual void startWriteBack(qint64 offset, qint64 length)
    {
        (void)offset;
        (void)length;
    }
    // Returns once the disk holds the bytes at [offset, offset + length).
    virtual void awaitWriteBack(qint64 offset, qint64 length)
    {
        (void)offset;
        (void)length;
        sync();
    }
    virtual void close() = 0;
};

using FileWriterFactory = std::function<std::unique_ptr<FileWriter>()>;

// Plain POSIX file descriptor, opened relative to its folder's descriptor.
std::unique_ptr<FileWriter> makePosixFileWriter();

} // namespace zarvelo::protocol
