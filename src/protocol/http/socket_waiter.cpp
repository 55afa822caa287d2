/*
 * Turns a channel's activity signals and a single-shot timer into wake-ups for one suspended
 * coroutine. Activity that comes while nobody waits stays in m_pending, so the next wait returns
 * without suspending. Both wake-up paths end in resumeNow, and await_resume tells the coroutine
 * which one it was.
 */
#include "protocol/http/socket_waiter.h"

#include "protocol/http/tls_channel.h"

#include <climits>

namespace zarvelo::protocol {

SocketWaiter::SocketWaiter(TlsChannel *channel, QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        resumeNow();
    });
    connect(channel, &TlsChannel::activity, this, &SocketWaiter::poke);
}

void SocketWaiter::poke()
{
    m_pending = true;
    if (!m_handle || m_resumeQueued)
        return;
    // Resuming inside the connection's own signal would let the coroutine delete it while it
    // is still emitting; hop through the event loop instead.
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
    // The handle is emptied before resuming, because the coroutine may wait again inside resume
    // and store a new one.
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
    // Activity wins over a time-out: a poke still queued when the timer fires answers true.
    const bool activity = m_waiter.m_pending || !m_waiter.m_timedOut;
    m_waiter.m_pending = false;
    m_waiter.m_timedOut = false;
    return activity;
}

} // namespace zarvelo::protocol
