#include "protocol/http/socket_waiter.h"

#include <QSslSocket>

#include <climits>

namespace zarvelo::protocol {

SocketWaiter::SocketWaiter(QAbstractSocket *socket, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        resumeNow();
    });
    connect(socket, &QIODevice::readyRead, this, &SocketWaiter::poke);
    connect(socket, &QIODevice::bytesWritten, this, &SocketWaiter::poke);
    connect(socket, &QAbstractSocket::connected, this, &SocketWaiter::poke);
    connect(socket, &QAbstractSocket::disconnected, this, &SocketWaiter::poke);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketWaiter::poke);
    connect(socket, &QIODevice::readChannelFinished, this, &SocketWaiter::poke);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        connect(ssl, &QSslSocket::encrypted, this, &SocketWaiter::poke);
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &SocketWaiter::poke);
        connect(ssl, &QSslSocket::sslErrors, this, &SocketWaiter::poke);
        connect(ssl, &QSslSocket::handshakeInterruptedOnError, this, &SocketWaiter::poke);
    }
}

void SocketWaiter::poke()
{
    m_pending = true;
    if (!m_handle || m_resumeQueued)
        return;
    // Resuming inside the socket's own signal would let the coroutine close or delete the
    // socket while Qt is still emitting from it; hop through the event loop instead.
    m_resumeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_resumeQueued = false;
            resumeNow();
        },
        Qt::QueuedConnection);
}

void SocketWaiter::resumeNow()
{
    m_timer.stop();
    if (auto handle = std::exchange(m_handle, {}))
        handle.resume();
}

bool SocketWaiter::Awaiter::await_ready() noexcept
{
    if (m_waiter.m_pending) {
        m_waiter.m_pending = false;
        return true;
    }
    return false;
}

void SocketWaiter::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_waiter.m_handle = handle;
    m_waiter.m_timedOut = false;
    if (m_timeout.count() >= 0 && m_timeout.count() <= INT_MAX)
        m_waiter.m_timer.start(m_timeout);
}

bool SocketWaiter::Awaiter::await_resume() noexcept
{
    const bool activity = m_waiter.m_pending || !m_waiter.m_timedOut;
    m_waiter.m_pending = false;
    m_waiter.m_timedOut = false;
    return activity;
}

} // namespace zarvelo::protocol
