#pragma once

#include <chrono>
#include <cstdint>

namespace zarvelo::core {

// Monotonic time for every age, timeout, rate limit and debounce. Tests hand the code
// a ManualClock and move it forward by hand.
class Clock
{
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;

    // Milliseconds since the epoch, for the timestamps that go into records and logs.
    virtual std::int64_t wallMillis() const = 0;
};

class SteadyClock final : public Clock
{
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t wallMillis() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

class ManualClock final : public Clock
{
public:
    TimePoint now() const override { return m_now; }
    std::int64_t wallMillis() const override { return m_wall; }

    void advance(Duration by)
    {
        m_now += by;
        m_wall += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
    }
    void setWallMillis(std::int64_t millis) { m_wall = millis; }

private:
    TimePoint m_now{std::chrono::hours(1)};
    std::int64_t m_wall = 1'700'000'000'000;
};

} // namespace zarvelo::core
