#include "protocol/server/rate_limiter.h"

#include <algorithm>

namespace zarvelo::protocol {

RateLimiter::RateLimiter(const core::Clock &clock, std::int64_t capacity,
                         std::chrono::seconds window)
    : m_clock(clock)
    , m_capacity(capacity)
    , m_window(window)
{}

bool RateLimiter::allowRequest(const QString &address)
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    const auto now = m_clock.now();
    const auto staleBefore = now - 2 * m_window;
    m_buckets.removeIf([&](const auto &entry) { return entry.value().lastRefill < staleBefore; });

    auto found = m_buckets.find(address);
    if (found == m_buckets.end()) {
        found = m_buckets.insert(address, RateBucket{m_capacity, now});
    } else {
        const std::int64_t elapsed =
            std::max<std::int64_t>(0, duration_cast<microseconds>(now - found->lastRefill).count());
        const std::int64_t windowMicros = duration_cast<microseconds>(m_window).count();
        // Divide before multiplying where the product could leave 64 bits; a caller away
        // for years must not wrap around to an empty bucket.
        const std::int64_t added = elapsed > INT64_MAX / std::max<std::int64_t>(1, m_capacity)
                                       ? m_capacity
                                       : m_capacity * elapsed / windowMicros;
        // Below one token the bucket stays as it is, so partial time keeps counting.
        if (added >= 1) {
            found->tokens = std::clamp<std::int64_t>(found->tokens + std::min(added, m_capacity), 0,
                                                     m_capacity);
            found->lastRefill = now;
        }
    }
    if (found->tokens < 1)
        return false;
    found->tokens -= 1;
    return true;
}

} // namespace zarvelo::protocol
