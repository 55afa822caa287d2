#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace zarvelo::discovery {

// The end of a running step that several coroutines may wait for. Waiters are resumed
// in the order they came, straight from `complete`, so what they do next happens before
// the completer goes on; one that comes after the end does not wait at all.
class Completion
{
public:
    Completion() = default;
    Completion(const Completion &) = delete;
    Completion &operator=(const Completion &) = delete;

    bool isDone() const { return m_done; }

    void complete()
    {
        if (m_done)
            return;
        m_done = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_waiting, {}))
            waiter.resume();
    }

    class Awaiter
    {
    public:
        explicit Awaiter(Completion &completion)
            : m_completion(completion)
        {}
        bool await_ready() const noexcept { return m_completion.m_done; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_completion.m_waiting.push_back(handle);
        }
        void await_resume() const noexcept {}

    private:
        Completion &m_completion;
    };

    // Keep the Completion alive (a shared_ptr copy in the waiting coroutine) until resumed.
    Awaiter wait() { return Awaiter(*this); }

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace zarvelo::discovery
