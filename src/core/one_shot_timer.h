#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace zarvelo::core {

// A restartable one-shot timer behind a seam, so that debounces and time-outs can be
// driven by tests instead of waiting in real time.
class OneShotTimer
{
public:
    virtual ~OneShotTimer() = default;

    // Replaces a pending run: `onFire` runs once, `delay` from now, unless cancelled first.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> onFire) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using OneShotTimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

// The event loop's own timer.
class QtOneShotTimer final : public OneShotTimer
{
public:
    QtOneShotTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may restart this timer; take it out first.
            auto fire = std::move(m_onFire);
            m_onFire = {};
            if (fire)
                fire();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> onFire) override
    {
        m_onFire = std::move(onFire);
        m_timer.start(delay);
    }
    void cancel() override
    {
        m_timer.stop();
        m_onFire = {};
    }
    bool isActive() const override { return m_timer.isActive(); }

    static std::unique_ptr<OneShotTimer> make() { return std::make_unique<QtOneShotTimer>(); }

private:
    QTimer m_timer;
    std::function<void()> m_onFire;
};

} // namespace zarvelo::core
