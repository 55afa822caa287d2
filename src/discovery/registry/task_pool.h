#pragma once

#include "core/logger.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvelo::discovery {

// Runs a list of asynchronous tasks with at most `limit` of them at once and hands their
// results to the reader in the order they finish, so a long sweep updates the registry
// while it still runs. A reader that stops reading does not stop the pool; only `cancel`
// does, after which the running tasks end but their results are dropped.
template <typename T> class TaskPool : public std::enable_shared_from_this<TaskPool<T>>
{
public:
    using Task = std::function<QCoro::Task<T>()>;

    static std::shared_ptr<TaskPool> start(int limit, std::vector<Task> tasks)
    {
        std::shared_ptr<TaskPool> pool(new TaskPool(limit, std::move(tasks)));
        // With no task no worker would ever close the results, and the reader would
        // wait forever.
        if (pool->m_queue.empty())
            pool->closeResults();
        pool->pump();
        return pool;
    }

    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    // The next result; none once every result has been read and the pool has ended.
    QCoro::Task<std::optional<T>> next()
    {
        auto self = this->shared_from_this();
        while (self->m_results.empty() && !self->m_closed) {
            // Named: no braces inside co_await (tests/core/coroutine_arguments_test.cpp).
            ReaderAwaiter waiting{*self};
            co_await waiting;
        }
        if (self->m_results.empty())
            co_return std::nullopt;
        T result = std::move(self->m_results.front());
        self->m_results.pop_front();
        co_return result;
    }

    void cancel()
    {
        m_cancelled = true;
        m_queue.clear();
        if (m_running == 0)
            closeResults();
    }

    int running() const { return m_running; }
    bool isCancelled() const { return m_cancelled; }
    bool isClosed() const { return m_closed; }

private:
    TaskPool(int limit, std::vector<Task> tasks)
        : m_limit(limit > 0 ? limit : 1)
    {
        for (auto &task : tasks)
            m_queue.push_back(std::move(task));
    }

    struct ReaderAwaiter
    {
        TaskPool &pool;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { pool.m_readers.push_back(handle); }
        void await_resume() const noexcept {}
    };

    void pump()
    {
        while (!m_cancelled && !m_queue.empty() && m_running < m_limit && !m_closed) {
            ++m_running;
            runWorker(this->shared_from_this());
        }
    }

    static QCoro::Task<> runWorker(std::shared_ptr<TaskPool> self)
    {
        while (!self->m_queue.empty() && !self->m_cancelled) {
            Task task = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            std::optional<T> result;
            try {
                result = co_await task();
            } catch (const std::exception &error) {
                // Tasks turn their failures into results of their own; one that throws
                // anyway loses only its own result.
                core::Logger(QStringLiteral("NearbyDevices"))
                    .warning(QStringLiteral("Pool task failed"), QString::fromUtf8(error.what()));
            }
            if (self->m_cancelled || self->m_closed)
                break;
            if (result) {
                self->m_results.push_back(std::move(*result));
                self->wakeReaders();
            }
        }
        self->onWorkerDone();
    }

    void onWorkerDone()
    {
        // After a cancel the last worker to come back closes the results, so the reader
        // sees the end only once nothing of the pool runs any more.
        --m_running;
        if (m_running == 0)
            closeResults();
    }

    void closeResults()
    {
        if (m_closed)
            return;
        m_closed = true;
        wakeReaders();
    }

    void wakeReaders()
    {
        for (std::coroutine_handle<> reader : std::exchange(m_readers, {}))
            reader.resume();
    }

    std::deque<Task> m_queue;
    std::deque<T> m_results;
    std::vector<std::coroutine_handle<>> m_readers;
    int m_limit;
    int m_running = 0;
    bool m_cancelled = false;
    bool m_closed = false;
};

template <typename T> void cancelTaskPool(TaskPool<T> &pool)
{
    pool.cancel();
}

// The next result of a pool of optional answers that is an answer, skipping the nones.
template <typename T>
QCoro::Task<std::optional<T>> nextAnswer(std::shared_ptr<TaskPool<std::optional<T>>> pool)
{
    for (;;) {
        std::optional<std::optional<T>> result = co_await pool->next();
        if (!result)
            co_return std::nullopt;
        if (*result)
            co_return std::move(**result);
    }
}

} // namespace zarvelo::discovery
