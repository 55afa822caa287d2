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
    , m_coalescer(chunkSize)
{}

bool FileBodySource::open()
{
    return m_file.open(QIODevice::ReadOnly);
}

QByteArray FileBodySource::next()
{
    while (m_ready.empty() && !m_ended) {
        QByteArray block = m_file.read(kReadBlock);
        if (block.isEmpty()) {
            // End of file or a read error: either way the request sees a short body and
            // fails against its announced length.
            m_ended = true;
            if (auto rest = m_coalescer.finish())
                m_ready.push_back(std::move(*rest));
            break;
        }
        for (auto &ready : m_coalescer.push(std::move(block)))
            m_ready.push_back(std::move(ready));
    }
    if (m_ready.empty())
        return {};
    QByteArray block = std::move(m_ready.front());
    m_ready.erase(m_ready.begin());
    return block;
}

BodyProducer FileBodySource::producer()
{
    // The read happens before the task starts, so the task holds no reference to a lambda
    // that might be gone when it runs.
    return [this] { return readyBlock(next()); };
}

} // namespace zarvelo::protocol
