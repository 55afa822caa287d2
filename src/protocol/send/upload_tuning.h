#pragma once

#include "core/device.h"
#include "protocol/http/https_client.h"
#include "protocol/transfer/off_loop.h"

#include <QByteArray>
#include <QFile>

#include <memory>
#include <optional>
#include <vector>

namespace zarvelo::protocol {

// How hard one session pushes: parallel uploads and whether the larger chunk sizes apply.
struct UploadTuning
{
    int parallelUploads = 3;
    bool largeChunks = false;
};

UploadTuning uploadParallelism(const core::Device &target, bool thisDeviceIsDesktop);

// Workers for a queue of files of these sizes.
int parallelUploadCount(const UploadTuning &tuning, const std::vector<qint64> &queueSizes);

qint64 uploadChunkSize(qint64 size, bool largeChunks);

// Merges small blocks of a stream into blocks of at least `chunkSize` bytes; a block that
// is already that large passes unsplit (after whatever was buffered before it).
class ChunkCoalescer
{
public:
    explicit ChunkCoalescer(qint64 chunkSize)
        : m_chunkSize(chunkSize)
    {}

    // The blocks ready to go after this one came in, in order.
    std::vector<QByteArray> push(QByteArray block);
    // What is left at the end of the input, if anything.
    std::optional<QByteArray> finish();

private:
    qint64 m_chunkSize;
    QByteArray m_buffer;
};

// Streams a file from disk as an upload body, in blocks of the chunk size, so the file is
// never held whole. Reads run on a worker thread, one block ahead of the request, straight
// into the block that goes out. Reading stops with the request.
class FileBodySource
{
public:
    FileBodySource(const QString &path, qint64 chunkSize);
    ~FileBodySource();

    bool open();
    QString errorString() const { return m_error; }

    // The producer for a streamed request; the source must outlive the request.
    BodyProducer producer();

private:
    struct Read;
    QCoro::Task<QByteArray> nextBlock();
    void startRead();

    QString m_path;
    qint64 m_chunkSize;
    std::shared_ptr<const int> m_fd;
    qint64 m_size = 0;
    qint64 m_offset = 0;
    QString m_error;
    std::shared_ptr<Read> m_read;
    std::unique_ptr<OffLoopJob> m_job;
    bool m_ended = false;
};

} // namespace zarvelo::protocol
