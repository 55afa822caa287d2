#pragma once

#include "core/clock.h"
#include "core/one_shot_timer.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zarvelo::test {

// One-shot timers that fire only when the test moves its ManualClock forward through
// `advance`, each at its own due time, in due order.
class ManualTimers
{
public:
    explicit ManualTimers(core::ManualClock &clock)
        : m_clock(clock)
    {}

    core::OneShotTimerFactory factory()
    {
        return [this] { return std::make_unique<Timer>(*this); };
    }

    // Moves the clock by `by`, firing every timer that falls due on the way.
    void advance(core::Clock::Duration by)
    {
        const auto target = m_clock.now() + by;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *timer : m_timers) {
                if (timer->m_onFire && (!next || timer->m_due < next->m_due))
                    next = timer;
            }
            if (!next || next->m_due > target)
                break;
            if (next->m_due > m_clock.now())
                m_clock.advance(next->m_due - m_clock.now());
            auto fire = std::exchange(next->m_onFire, {});
            fire();
        }
        if (target > m_clock.now())
            m_clock.advance(target - m_clock.now());
    }

    int activeCount() const
    {
        int count = 0;
        for (const Timer *timer : m_timers)
            count += timer->isActive() ? 1 : 0;
        return count;
    }

private:
    class Timer final : public core::OneShotTimer
    {
    public:
        explicit Timer(ManualTimers &owner)
            : m_owner(owner)
        {
            m_owner.m_timers.push_back(this);
        }
        ~Timer() override { std::erase(m_owner.m_timers, this); }

        void start(std::chrono::milliseconds delay, std::function<void()> onFire) override
        {
            m_due = m_owner.m_clock.now() + delay;
            m_onFire = std::move(onFire);
        }
        void cancel() override { m_onFire = {}; }
        bool isActive() const override { return bool(m_onFire); }

        ManualTimers &m_owner;
        core::Clock::TimePoint m_due{};
        std::function<void()> m_onFire;
    };

    core::ManualClock &m_clock;
    std::vector<Timer *> m_timers;
};

} // namespace zarvelo::test
