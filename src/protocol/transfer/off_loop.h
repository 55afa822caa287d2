#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <functional>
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

inline OffLoopCall runOffLoop(QThreadPool &pool, std::function<void()> work)
{
    return OffLoopCall(pool, std::move(work));
}

} // namespace zarvelo::protocol
