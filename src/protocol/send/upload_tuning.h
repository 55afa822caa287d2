#pragma once

#include "core/device.h"
#include "protocol/http/https_client.h"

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
// never held whole. Reading stops with the request. The blocks are lent from a few buffers
// that are reused once the socket has let go of them: a fresh chunk buffer per block was
// returned to the system and faulted back in on every chunk.
class FileBodySource
{
public:
    FileBodySource(const QString &path, qint64 chunkSize);

    bool open();
    QString errorString() const { return m_file.errorString(); }

    // The producer for a streamed request; the source must outlive the request.
    BodyProducer producer();

private:
    // Chunks that may be in flight at once: the one being written and the ones the
    // socket's send window still holds.
    static constexpr std::size_t kBuffers = 3;

    QByteArray next();
    QByteArray *freeBuffer();

    QFile m_file;
    qint64 m_chunkSize;
    std::vector<QByteArray> m_buffers;
    bool m_ended = false;
};

} // namespace zarvelo::protocol
