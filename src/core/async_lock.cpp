#include "core/async_lock.h"

namespace zarvelo::core {

void AsyncLock::unlock()
{
    if (m_waiting.empty()) {
        m_locked = false;
        return;
    }
    // Stays locked: ownership passes straight to the oldest waiter, resumed from the event
    // loop rather than from inside the releasing coroutine.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

void WakeQueue::wakeAll()
{
    for (const std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
        QMetaObject::invokeMethod(
            this, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace zarvelo::core
