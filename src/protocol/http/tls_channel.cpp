#include "protocol/http/tls_channel.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QThread>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace zarvelo::protocol {

namespace {

// Decrypted bytes the worker holds for the loop before it stops reading from the network.
constexpr qsizetype kInboundCap = 2 * 1024 * 1024;
// Room the worker reads into at a time, and the socket's own buffer of decrypted bytes.
constexpr qint64 kReadPiece = 1024 * 1024;
// Plaintext in the socket (not yet encrypted or not yet sent) before the worker waits.
constexpr qint64 kSocketWindow = 1024 * 1024;

// The threads that carry the connections. A few are enough: each can encrypt at the speed of
// a fast link, and several transfers at once spread over them.
class ChannelThreads
{
public:
    static ChannelThreads &instance()
    {
        static ChannelThreads threads;
        return threads;
    }

    QThread *pick()
    {
        std::lock_guard lock(m_mutex);
        if (m_threads.empty()) {
            // Loads and sets up the TLS library here, at once, so that the first connection's
            // time-outs count only its own handshake.
            QSslSocket::supportsSsl();
            const int count = std::clamp(QThread::idealThreadCount(), 2, 4);
            for (int i = 0; i < count; ++i) {
                auto *thread = new QThread;
                thread->setObjectName(QStringLiteral("tls-%1").arg(i));
                thread->start();
                m_threads.push_back(thread);
            }
            if (!m_postRoutineAdded) {
                m_postRoutineAdded = true;
                qAddPostRoutine([] { instance().stop(); });
            }
        }
        return m_threads[m_next++ % m_threads.size()];
    }

    // Ends the threads with the application; a later application starts new ones.
    void stop()
    {
        std::vector<QThread *> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
            m_postRoutineAdded = false;
        }
        for (QThread *thread : threads) {
            thread->quit();
            thread->wait();
            delete thread;
        }
    }

    ~ChannelThreads() { stop(); }

private:
    std::mutex m_mutex;
    std::vector<QThread *> m_threads;
    std::size_t m_next = 0;
    bool m_postRoutineAdded = false;
};

} // namespace

// What the loop side and the worker share; every field under `mutex`.
struct TlsChannel::Shared
{
    mutable std::mutex mutex;
    // The loop side, cleared when it goes: the worker then tells nobody.
    TlsChannel *loop = nullptr;
    bool deliverQueued = false;
    bool serviceQueued = false;

    State state = State::Handshaking;
    bool reachedTcp = false;
    QString error;
    QSslCertificate peerCertificate;
    QHostAddress peerAddress;

    // Decrypted, not yet read by the loop; the first `inHead` bytes are already read.
    QByteArray in;
    qsizetype inHead = 0;
    bool readPaused = false;
    bool discarding = false;
    qint64 discarded = 0;

    // Plaintext queued by the loop, and what the socket still holds of earlier pieces.
    std::deque<QByteArray> out;
    qint64 outBytes = 0;
    qint64 socketPending = 0;

    bool closeWanted = false;
    bool abortWanted = false;

    qsizetype buffered() const { return in.size() - inHead; }

    // Asks the loop side to look again; at most one such request waits at a time.
    void tellLoop()
    {
        if (!loop || deliverQueued)
            return;
        deliverQueued = true;
        QMetaObject::invokeMethod(loop, &TlsChannel::deliver, Qt::QueuedConnection);
    }
};

class TlsChannel::Worker : public QObject
{
public:
    Worker(std::shared_ptr<Shared> shared, QSslConfiguration config)
        : m_shared(std::move(shared))
        , m_config(std::move(config))
    {}

    void accept(qintptr descriptor)
    {
        makeSocket();
        if (!m_socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            closed();
            return;
        }
        // A reply head and body written apart must not wait on the peer's delayed ACK.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->reachedTcp = true;
            m_shared->peerAddress = m_socket->peerAddress();
        }
        m_socket->startServerEncryption();
    }

    void connectTo(const QString &host, quint16 port)
    {
        makeSocket();
        connect(m_socket, &QAbstractSocket::connected, this, [this] {
            // A request head and body written apart must not wait on the peer's delayed ACK.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            std::lock_guard lock(m_shared->mutex);
            m_shared->reachedTcp = true;
            m_shared->peerAddress = m_socket->peerAddress();
            m_shared->tellLoop();
        });
        m_socket->connectToHostEncrypted(host, port);
    }

    // What the loop asked for: a close or an abort, or more plaintext to send.
    void service()
    {
        bool abortNow = false;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->serviceQueued = false;
            abortNow = m_shared->abortWanted;
        }
        if (abortNow) {
            dropSocket();
            closed();
            return;
        }
        pump();
    }

    // The loop side is gone: drop the connection and go.
    void finish()
    {
        dropSocket();
        deleteLater();
    }

private:
    // Deleted at once rather than aborted and kept: the socket's own queued steps (flushing,
    // decrypting) must never run on a connection whose TLS state is gone. Never called from
    // the socket's own signals.
    void dropSocket()
    {
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        delete m_socket;
        m_socket = nullptr;
    }

    // Moves queued plaintext into the socket and decrypted bytes out of it, and closes once
    // everything queued is in the socket when the loop asked for that.
    void pump()
    {
        while (m_socket && pumpOnce()) {
        }
    }

    bool pumpOnce()
    {
        std::vector<QByteArray> toWrite;
        bool close = false;
        const qint64 room = kSocketWindow - pendingInSocket();
        {
            std::lock_guard lock(m_shared->mutex);
            qint64 taken = 0;
            while (!m_shared->abortWanted && !m_shared->out.empty() && taken < room) {
                taken += m_shared->out.front().size();
                m_shared->outBytes -= m_shared->out.front().size();
                toWrite.push_back(std::move(m_shared->out.front()));
                m_shared->out.pop_front();
            }
            m_shared->socketPending += taken;
            close = m_shared->closeWanted && m_shared->out.empty() && !m_closing;
        }
        for (const QByteArray &piece : toWrite)
            m_socket->write(piece);
        pull();
        if (close && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
        return m_socket && written();
    }

    void makeSocket()
    {
        m_socket = new QSslSocket(this);
        m_socket->setSslConfiguration(m_config);
        m_socket->setReadBufferSize(kReadPiece);
        connect(m_socket, &QSslSocket::encrypted, this, [this] {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->state == State::Handshaking)
                m_shared->state = State::Encrypted;
            m_shared->peerCertificate = m_socket->peerCertificate();
            m_shared->tellLoop();
        });
        connect(m_socket, &QIODevice::readyRead, this, [this] { pull(); });
        connect(m_socket, &QIODevice::bytesWritten, this, [this] { pump(); });
        connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { closed(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState ||
                m_socket->error() != QAbstractSocket::RemoteHostClosedError)
                closed();
        });
    }

    qint64 pendingInSocket() const
    {
        return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
    }

    // Decrypted bytes into the shared buffer, while it has room (all of them once closed).
    void pull(bool all = false)
    {
        if (!m_socket)
            return;
        bool paused = false;
        while (true) {
            const qint64 available = m_socket->bytesAvailable();
            if (available <= 0)
                break;
            {
                std::lock_guard lock(m_shared->mutex);
                if (m_shared->abortWanted)
                    return;
                if (!all && m_shared->buffered() >= kInboundCap) {
                    paused = true;
                    m_shared->readPaused = true;
                    break;
                }
            }
            QByteArray piece(qsizetype(std::min(available, kReadPiece)), Qt::Uninitialized);
            const qint64 got = m_socket->read(piece.data(), piece.size());
            if (got <= 0)
                break;
            piece.truncate(qsizetype(got));
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->discarding) {
                m_shared->discarded += got;
                continue;
            }
            if (m_shared->buffered() == 0) {
                m_shared->in = std::move(piece);
                m_shared->inHead = 0;
            } else {
                if (m_shared->inHead > 0) {
                    m_shared->in.remove(0, m_shared->inHead);
                    m_shared->inHead = 0;
                }
                m_shared->in.append(piece);
            }
            m_shared->tellLoop();
        }
        if (!paused) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->readPaused = false;
        }
    }

    // The socket took or sent some of what it held: tells the loop, which may be waiting for
    // it, and answers whether there is room for more of what is queued.
    bool written()
    {
        if (!m_socket)
            return false;
        const qint64 pending = pendingInSocket();
        bool more = false;
        {
            std::lock_guard lock(m_shared->mutex);
            if (pending != m_shared->socketPending) {
                m_shared->socketPending = pending;
                m_shared->tellLoop();
            }
            more = !m_shared->abortWanted && !m_shared->out.empty() && pending < kSocketWindow &&
                   m_socket->state() == QAbstractSocket::ConnectedState;
        }
        return more;
    }

    void closed()
    {
        pull(true);
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->state == State::Closed)
            return;
        m_shared->state = State::Closed;
        m_shared->socketPending = 0;
        if (m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError)
            m_shared->error = m_socket->errorString();
        else if (m_shared->error.isEmpty())
            m_shared->error = QStringLiteral("Connection closed");
        m_shared->tellLoop();
    }

    std::shared_ptr<Shared> m_shared;
    QSslConfiguration m_config;
    QSslSocket *m_socket = nullptr;
    bool m_closing = false;
};

TlsChannel::TlsChannel(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
    m_shared->loop = this;
}

std::unique_ptr<TlsChannel> TlsChannel::accept(qintptr descriptor, const QSslConfiguration &config)
{
    auto shared = std::make_shared<Shared>();
    std::unique_ptr<TlsChannel> channel(new TlsChannel(shared));
    auto *worker = new Worker(shared, config);
    worker->moveToThread(ChannelThreads::instance().pick());
    channel->m_worker = worker;
    QMetaObject::invokeMethod(worker, [worker, descriptor] { worker->accept(descriptor); },
                              Qt::QueuedConnection);
    return channel;
}

std::unique_ptr<TlsChannel> TlsChannel::connectTo(const QString &host, quint16 port,
                                                  const QSslConfiguration &config)
{
    auto shared = std::make_shared<Shared>();
    std::unique_ptr<TlsChannel> channel(new TlsChannel(shared));
    auto *worker = new Worker(shared, config);
    worker->moveToThread(ChannelThreads::instance().pick());
    channel->m_worker = worker;
    QMetaObject::invokeMethod(worker, [worker, host, port] { worker->connectTo(host, port); },
                              Qt::QueuedConnection);
    return channel;
}

TlsChannel::~TlsChannel()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->loop = nullptr;
        m_shared->abortWanted = true;
        m_shared->out.clear();
        m_shared->outBytes = 0;
    }
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->finish(); }, Qt::QueuedConnection);
}

void TlsChannel::deliver()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->deliverQueued = false;
    }
    emit activity();
}

void TlsChannel::serviceWorker()
{
    // Called with the mutex held.
    if (m_shared->serviceQueued)
        return;
    m_shared->serviceQueued = true;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->service(); }, Qt::QueuedConnection);
}

template <typename T>
T TlsChannel::locked(T Shared::*field) const
{
    std::lock_guard lock(m_shared->mutex);
    return (*m_shared).*field;
}

TlsChannel::State TlsChannel::state() const
{
    return locked(&Shared::state);
}

bool TlsChannel::reachedTcp() const
{
    return locked(&Shared::reachedTcp);
}

QString TlsChannel::errorString() const
{
    return locked(&Shared::error);
}

QSslCertificate TlsChannel::peerCertificate() const
{
    return locked(&Shared::peerCertificate);
}

QHostAddress TlsChannel::peerAddress() const
{
    return locked(&Shared::peerAddress);
}

qint64 TlsChannel::bytesAvailable() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->buffered();
}

qint64 TlsChannel::readInto(QByteArray &to, qint64 max)
{
    std::lock_guard lock(m_shared->mutex);
    Shared &shared = *m_shared;
    const qsizetype count = qsizetype(std::min<qint64>(max, shared.buffered()));
    if (count <= 0)
        return 0;
    if (to.isEmpty() && shared.inHead == 0 && count == shared.in.size()) {
        // All of it: hand the buffer over instead of copying it.
        to.swap(shared.in);
        shared.in.clear();
    } else {
        to.append(shared.in.constData() + shared.inHead, count);
        shared.inHead += count;
        if (shared.inHead == shared.in.size()) {
            shared.in.clear();
            shared.inHead = 0;
        }
    }
    if (shared.readPaused && shared.buffered() <= kInboundCap / 2) {
        shared.readPaused = false;
        serviceWorker();
    }
    return count;
}

void TlsChannel::discardInput()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->discarding = true;
    m_shared->discarded += m_shared->buffered();
    m_shared->in.clear();
    m_shared->inHead = 0;
    if (m_shared->readPaused) {
        m_shared->readPaused = false;
        serviceWorker();
    }
}

qint64 TlsChannel::discardedBytes() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->discarded;
}

void TlsChannel::write(QByteArray data)
{
    if (data.isEmpty())
        return;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == State::Closed || m_shared->abortWanted || m_shared->closeWanted)
        return;
    m_shared->outBytes += data.size();
    m_shared->out.push_back(std::move(data));
    serviceWorker();
}

qint64 TlsChannel::bytesToWrite() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->outBytes + m_shared->socketPending;
}

void TlsChannel::disconnectFromHost()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->state == State::Closed || m_shared->closeWanted)
        return;
    m_shared->closeWanted = true;
    serviceWorker();
}

void TlsChannel::abort()
{
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->abortWanted)
        return;
    m_shared->abortWanted = true;
    m_shared->out.clear();
    m_shared->outBytes = 0;
    // Nothing more is read: what waits is dropped, and the loop sees the end at once.
    m_shared->in.clear();
    m_shared->inHead = 0;
    if (m_shared->state != State::Closed) {
        m_shared->state = State::Closed;
        if (m_shared->error.isEmpty())
            m_shared->error = QStringLiteral("Connection aborted");
    }
    m_shared->socketPending = 0;
    serviceWorker();
}

} // namespace zarvelo::protocol
