#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace zarvelo::protocol {

// `co_await runOffLoop(pool, work)`: runs blocking disk work on a pool thread and resumes
// the awaiting coroutine on the event loop afterwards, rethrowing what the work threw.
// The work must not touch loop-owned objects (loggers, notifiers).
class OffLoopCall
{
public:
    OffLoopCall(QThreadPool &pool, std::function<void()> work)
        : m_pool(pool)
        , m_work(std::move(work))
    {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_pool.start([this, handle] {
            try {
                m_work();
            } catch (...) {
                m_error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }

    void await_resume()
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    QThreadPool &m_pool;
    std::function<void()> m_work;
    std::exception_ptr m_error;
};

// Blocking work started on a pool thread at once and awaited later (`co_await job`, once), so
// the loop goes on with other work meanwhile. What the work captured is released on the pool
// thread before the loop hears of its end. A job that is never awaited still runs to its end.
class OffLoopJob
{
public:
    OffLoopJob(QThreadPool &pool, std::function<void()> work)
        : m_state(std::make_shared<State>())
    {
        pool.start([state = m_state, work = std::move(work)]() mutable {
            try {
                work();
            } catch (...) {
                state->error = std::current_exception();
            }
            work = nullptr;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [state] {
                    state->done = true;
                    if (auto waiting = std::exchange(state->waiting, {}))
                        waiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> handle) { m_state->waiting = handle; }
    void await_resume()
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
    }

private:
    // Touched on the loop thread only, but for `error`, which the pool thread sets before it
    // queues the news of its end.
    struct State
    {
        bool done = false;
        std::coroutine_handle<> waiting;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state;
};

inline OffLoopCall runOffLoop(QThreadPool &pool, std::function<void()> work)
{
    return OffLoopCall(pool, std::move(work));
}

} // namespace zarvelo::protocol
