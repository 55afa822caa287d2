/*
 * Restarts one single-shot timer on every notice, so the callback runs from the event loop only
 * after a full quiet interval.
 */
#include "discovery/network/change_debouncer.h"

namespace zarvelo::discovery {

ChangeDebouncer::ChangeDebouncer(std::chrono::milliseconds quiet, std::function<void()> onSettled,
                                 QObject *parent)
    : QObject(parent)
    , m_onSettled(std::move(onSettled))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(quiet);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onSettled)
            m_onSettled();
    });
}

void ChangeDebouncer::notice()
{
    // Starting an active QTimer restarts its countdown.
    m_timer.start();
}

void ChangeDebouncer::cancel()
{
    m_timer.stop();
}

} // namespace zarvelo::discovery
