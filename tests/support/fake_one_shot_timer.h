#pragma once

#include "core/one_shot_timer.h"

#include <memory>
#include <optional>

namespace zarvelo::test {

// A one-shot timer the test fires by hand. Several timers made by one factory share
// a log, so the test can look at the last one started.
class FakeOneShotTimer final : public core::OneShotTimer
{
public:
    void start(std::chrono::milliseconds delay, std::function<void()> onFire) override
    {
        lastDelay = delay;
        ++starts;
        m_onFire = std::move(onFire);
    }
    void cancel() override { m_onFire = {}; }
    bool isActive() const override { return static_cast<bool>(m_onFire); }

    // Runs the pending callback as the loop would when the delay has passed.
    void fire()
    {
        auto callback = std::exchange(m_onFire, {});
        if (callback)
            callback();
    }

    std::optional<std::chrono::milliseconds> lastDelay;
    int starts = 0;

private:
    std::function<void()> m_onFire;
};

// A factory handing out timers the test keeps pointers to.
struct FakeTimers
{
    std::vector<FakeOneShotTimer *> made;

    core::OneShotTimerFactory factory()
    {
        return [this] {
            auto timer = std::make_unique<FakeOneShotTimer>();
            made.push_back(timer.get());
            return std::unique_ptr<core::OneShotTimer>(std::move(timer));
        };
    }
};

} // namespace zarvelo::test
