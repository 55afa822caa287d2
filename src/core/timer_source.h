#pragma once

#include "core/core_providers.h"

#include "core/clock.h"
#include "core/state_container.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zarvelo::core {

// A started timer; dropping the handle stops it, so an owner that goes away can never be
// called back.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
};

// Starts timers. Logic that waits for time takes one of these instead of QTimer, so tests
// can move a ManualClock and fire exactly the timers that fall due.
class TimerSource
{
public:
    virtual ~TimerSource() = default;

    // Calls `callback` once after `delay`, or every `delay` when `repeating`, until the
    // handle is dropped.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle>
    start(std::chrono::milliseconds delay, bool repeating, std::function<void()> callback) = 0;
};

// Timers of the Qt event loop.
class QtTimerSource final : public TimerSource
{
public:
    std::unique_ptr<TimerHandle> start(std::chrono::milliseconds delay, bool repeating,
                                       std::function<void()> callback) override;
};

extern const Provider<TimerSource> timerSourceProvider;

// The program's monotonic clock is `clockProvider` (core_providers.h).

} // namespace zarvelo::core
