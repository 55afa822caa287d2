/*
 * Runs callbacks on the Qt event loop. QtTimerSource hands each caller a handle that owns its own
 * QTimer, and the timer lives exactly as long as that handle.
 */
#include "core/timer_source.h"

#include <QTimer>

namespace zarvelo::core {

namespace {

class QtTimerHandle final : public TimerHandle
{
public:
    QtTimerHandle(std::chrono::milliseconds delay, bool repeating, std::function<void()> callback)
    {
        m_timer.setSingleShot(!repeating);
        // Coarse timers may be off by about 5%, so a 1000 ms delay can fire some 50 ms early or
        // late.
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [callback = std::move(callback)] {
            // A copy: the callback may drop this handle while it runs.
            auto call = callback;
            call();
        });
        m_timer.start(delay);
    }

private:
    // Destroying it stops the timer and removes the connection holding the callback, which is how
    // dropping the handle cancels it.
    QTimer m_timer;
};

} // namespace

std::unique_ptr<TimerHandle> QtTimerSource::start(std::chrono::milliseconds delay, bool repeating,
                                                  std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, repeating, std::move(callback));
}

const Provider<TimerSource> timerSourceProvider{
    "timerSourceProvider", [](StateContainer &) -> std::shared_ptr<TimerSource> {
        return std::make_shared<QtTimerSource>();
    }};

} // namespace zarvelo::core
