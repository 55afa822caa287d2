#pragma once

#include <QObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace zarvelo::core {

// One holder at a time across awaits, granted in the order asked: `auto guard = co_await
// lock.lock();` Dropping the guard hands the lock to the oldest waiter.
class AsyncLock : public QObject
{
    Q_OBJECT
public:
    class Guard
    {
    public:
        Guard() = default;
        explicit Guard(AsyncLock *lock)
            : m_lock(lock)
        {}
        Guard(Guard &&other) noexcept
            : m_lock(std::exchange(other.m_lock, nullptr))
        {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_lock = std::exchange(other.m_lock, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release()
        {
            if (auto *lock = std::exchange(m_lock, nullptr))
                lock->unlock();
        }

    private:
        AsyncLock *m_lock = nullptr;
    };

    class Awaiter
    {
    public:
        explicit Awaiter(AsyncLock &lock)
            : m_lock(lock)
        {}
        bool await_ready() noexcept
        {
            if (m_lock.m_locked)
                return false;
            m_lock.m_locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { m_lock.m_waiting.push_back(handle); }
        Guard await_resume() noexcept { return Guard(&m_lock); }

    private:
        AsyncLock &m_lock;
    };

    Awaiter lock() { return Awaiter(*this); }
    bool isLocked() const { return m_locked; }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// Coroutines parked until someone wakes them; each re-checks its own condition after waking.
class WakeQueue : public QObject
{
    Q_OBJECT
public:
    class Awaiter
    {
    public:
        explicit Awaiter(WakeQueue &queue)
            : m_queue(queue)
        {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { m_queue.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}

    private:
        WakeQueue &m_queue;
    };

    Awaiter wait() { return Awaiter(*this); }
    // Resumes every parked coroutine from the event loop.
    void wakeAll();

private:
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace zarvelo::core
