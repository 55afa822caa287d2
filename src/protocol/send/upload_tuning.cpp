#include "protocol/send/upload_tuning.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarvelo::protocol {

namespace {
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kLargeFile = 64 * kMiB;

// Disk reads of every upload; a few threads, so that a slow disk holds up no other work.
QThreadPool &readPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *pool;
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

// One read on its way: the buffer it fills, and how it ended.
struct FileBodySource::Read
{
    QByteArray block;
    qint64 wanted = 0;
    int error = 0;
};

FileBodySource::FileBodySource(const QString &path, qint64 chunkSize)
    : m_path(path)
    , m_chunkSize(std::max<qint64>(chunkSize, 1))
{}

// A read still running holds the descriptor and its buffer itself, and ends on its own.
FileBodySource::~FileBodySource() = default;

bool FileBodySource::open()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_fd = std::shared_ptr<const int>(new int(fd), [](const int *owned) {
        ::close(*owned);
        delete owned;
    });
    struct stat status{};
    if (::fstat(fd, &status) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_fd.reset();
        return false;
    }
    m_size = status.st_size;
    return true;
}

void FileBodySource::startRead()
{
    // A fresh buffer each time: the socket keeps a block it was handed until the last byte is
    // out, and a buffer held here as well would make it copy the block when it touches it.
    // No bigger than what is left of the file as it was at its opening, so a small file
    // takes a small buffer; the read after the last byte is not made at all.
    const qint64 wanted = std::min(m_chunkSize, std::max<qint64>(0, m_size - m_offset));
    m_offset += wanted;
    QByteArray buffer(qsizetype(wanted), Qt::Uninitialized);
    auto read = std::make_shared<Read>();
    read->block = std::move(buffer);
    read->wanted = wanted;
    m_read = read;
    m_job = std::make_unique<OffLoopJob>(readPool(), [read, fd = m_fd] {
        char *data = read->block.data();
        const qint64 want = read->block.size();
        qint64 got = 0;
        while (got < want) {
            const ssize_t done = ::read(*fd, data + got, size_t(want - got));
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                read->error = errno;
            if (done <= 0)
                break;
            got += done;
        }
        read->block.resize(qsizetype(got));
    });
}

QCoro::Task<QByteArray> FileBodySource::nextBlock()
{
    if (!m_fd || m_ended)
        co_return QByteArray();
    if (!m_job)
        startRead();
    std::unique_ptr<OffLoopJob> job = std::move(m_job);
    co_await *job;
    QByteArray block = std::move(m_read->block);
    // End of file or a read error: either way the request sees a short body and fails
    // against its announced length.
    m_ended = m_read->error != 0 || block.size() < m_read->wanted || m_offset >= m_size;
    m_read.reset();
    if (!m_ended)
        startRead();
    co_return block;
}

BodyProducer FileBodySource::producer()
{
    // A member coroutine: the task holds the source, not this lambda, which may be gone
    // when it runs.
    return [this] { return nextBlock(); };
}

} // namespace zarvelo::protocol
