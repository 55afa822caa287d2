/*
 * Keeps pending timers in a table and runs their callbacks inside `advance`, on the caller's
 * thread, so time passes only when a test says so. The table is shared with the handles that
 * `start` returns: destroying a handle cancels its timer, even from within a callback.
 */
#pragma once

#include "core/clock.h"
#include "core/timer_source.h"

#include <chrono>
#include <map>
#include <memory>

namespace zarvelo::test {

// Timers on a ManualClock: `advance` moves the clock forward and fires every timer that
// falls due on the way, in time order, each with the clock set to its due time.
class ManualTimers final : public core::TimerSource
{
public:
    explicit ManualTimers(core::ManualClock &clock)
        : m_clock(clock)
    {}

    std::unique_ptr<core::TimerHandle> start(std::chrono::milliseconds delay, bool repeating,
                                             std::function<void()> callback) override
    {
        // Ids only grow, so a late handle cannot erase a newer timer.
        const quint64 id = ++m_nextId;
        m_timers->emplace(id, Entry{m_clock.now() + delay, delay, repeating, std::move(callback)});
        return std::make_unique<Handle>(m_timers, id);
    }

    void advance(core::Clock::Duration by)
    {
        const auto end = m_clock.now() + by;
        for (;;) {
            // Searched again after each callback, which may have started or cancelled timers. The
            // strict comparison lets the lowest id, the timer started first, win a tie.
            auto due = m_timers->end();
            for (auto it = m_timers->begin(); it != m_timers->end(); ++it) {
                if (it->second.dueAt <= end &&
                    (due == m_timers->end() || it->second.dueAt < due->second.dueAt))
                    due = it;
            }
            if (due == m_timers->end())
                break;
            m_clock.advance(due->second.dueAt - m_clock.now());
            // Copied, and the table updated before the call, because the callback may destroy its
            // own handle and with it the entry. A 3 ms repeating timer advanced by 10 ms fires at
            // 3, 6 and 9, and is left due at 12.
            auto callback = due->second.callback;
            if (due->second.repeating)
                due->second.dueAt += due->second.period;
            else
                m_timers->erase(due);
            callback();
        }
        m_clock.advance(end - m_clock.now());
    }

    std::size_t activeCount() const { return m_timers->size(); }

private:
    struct Entry
    {
        core::Clock::TimePoint dueAt;
        std::chrono::milliseconds period;
        bool repeating;
        std::function<void()> callback;
    };
    using Table = std::map<quint64, Entry>;

    class Handle final : public core::TimerHandle
    {
    public:
        Handle(std::weak_ptr<Table> table, quint64 id)
            : m_table(std::move(table))
            , m_id(id)
        {}
        ~Handle() override
        {
            // The weak pointer lets a handle outlive the timers. Erasing the id of a one-shot that
            // has already fired does nothing.
            if (auto table = m_table.lock())
                table->erase(m_id);
        }

    private:
        std::weak_ptr<Table> m_table;
        quint64 m_id;
    };

    core::ManualClock &m_clock;
    std::shared_ptr<Table> m_timers = std::make_shared<Table>();
    quint64 m_nextId = 0;
};

} // namespace zarvelo::test
