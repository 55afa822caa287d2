#pragma once

#include "core/clock.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>

namespace zarvelo::protocol {

struct RateBucket
{
    std::int64_t tokens = 0;
    core::Clock::TimePoint lastRefill;
};

// A token bucket per caller address: `capacity` requests at once, refilled at `capacity` per
// window in whole tokens. Buckets untouched for twice the window are forgotten.
class RateLimiter
{
public:
    RateLimiter(const core::Clock &clock, std::int64_t capacity,
                std::chrono::seconds window = std::chrono::seconds(60));

    // True when the request may go on; false means 429 "Too many requests".
    bool allowRequest(const QString &address);

    std::int64_t capacity() const { return m_capacity; }
    int bucketCount() const { return int(m_buckets.size()); }

private:
    const core::Clock &m_clock;
    std::int64_t m_capacity;
    std::chrono::seconds m_window;
    QHash<QString, RateBucket> m_buckets;
};

} // namespace zarvelo::protocol
