#include "protocol/send/upload_tuning.h"

#include <algorithm>

namespace zarvelo::protocol {

namespace {
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kLargeFile = 64 * kMiB;

QCoro::Task<QByteArray> readyBlock(QByteArray block)
{
    co_return block;
}
} // namespace

UploadTuning uploadParallelism(const core::Device &target, bool thisDeviceIsDesktop)
{
    const bool mobileTarget = target.deviceType == core::DeviceType::android ||
                              target.deviceType == core::DeviceType::ios;
    if (thisDeviceIsDesktop && !mobileTarget)
        return {4, true};
    return {3, false};
}

int parallelUploadCount(const UploadTuning &tuning, const std::vector<qint64> &queueSizes)
{
    const int length = int(queueSizes.size());
    if (length <= 1)
        return length;
    const bool anyLarge = std::any_of(queueSizes.begin(), queueSizes.end(),
                                      [](qint64 size) { return size >= kLargeFile; });
    if (anyLarge && !tuning.largeChunks)
        return std::min(2, length);
    return std::min(tuning.parallelUploads, length);
}

qint64 uploadChunkSize(qint64 size, bool largeChunks)
{
    if (largeChunks)
        return size < kMiB ? 512 * 1024 : size < 20 * kMiB ? kMiB : 1536 * 1024;
    return size < kMiB ? 128 * 1024 : size < 10 * kMiB ? 256 * 1024 : 512 * 1024;
}

std::vector<QByteArray> ChunkCoalescer::push(QByteArray block)
{
    std::vector<QByteArray> out;
    if (block.size() >= m_chunkSize) {
        if (!m_buffer.isEmpty())
            out.push_back(std::exchange(m_buffer, {}));
        out.push_back(std::move(block));
        return out;
    }
    m_buffer += block;
    if (m_buffer.size() >= m_chunkSize)
        out.push_back(std::exchange(m_buffer, {}));
    return out;
}

std::optional<QByteArray> ChunkCoalescer::finish()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    return std::exchange(m_buffer, {});
}

FileBodySource::FileBodySource(const QString &path, qint64 chunkSize)
    : m_file(path)
    , m_chunkSize(std::max<qint64>(chunkSize, 1))
{}

bool FileBodySource::open()
{
    // Whole chunks are read straight into the chunk buffers; QFile's own buffer would only
    // add a copy.
    return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

QByteArray *FileBodySource::freeBuffer()
{
    // A buffer is free again once the socket has let go of the chunk it was lent.
    for (QByteArray &buffer : m_buffers) {
        if (buffer.isDetached())
            return &buffer;
    }
    if (m_buffers.size() < kBuffers)
        return &m_buffers.emplace_back();
    return nullptr;
}

QByteArray FileBodySource::next()
{
    if (m_ended)
        return {};
    const qint64 remaining = m_file.size() - m_file.pos();
    // A small file takes a buffer of its own size, not of a whole chunk.
    const qint64 want = remaining > 0 ? std::min(remaining, m_chunkSize) : m_chunkSize;
    QByteArray spare;
    QByteArray *buffer = freeBuffer();
    if (!buffer)
        buffer = &spare;
    buffer->resize(want);
    const qint64 read = m_file.read(buffer->data(), want);
    if (read <= 0) {
        // End of file or a read error: either way the request sees a short body and fails
        // against its announced length.
        m_ended = true;
        return {};
    }
    buffer->resize(read);
    return *buffer;
}

BodyProducer FileBodySource::producer()
{
    // The read happens before the task starts, so the task holds no reference to a lambda
    // that might be gone when it runs.
    return [this] { return readyBlock(next()); };
}

} // namespace zarvelo::protocol
