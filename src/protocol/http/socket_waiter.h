#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace zarvelo::protocol {

class TlsChannel;

// Lets one coroutine sleep until its connection does anything (data, written bytes, handshake,
// error, close) or a time-out passes. The coroutine re-checks the socket's state after every
// wake-up, so spurious wake-ups are harmless and no event is lost between check and wait.
class SocketWaiter : public QObject
{
    Q_OBJECT
public:
    explicit SocketWaiter(TlsChannel *channel, QObject *parent = nullptr);

    // Wakes the waiting coroutine from outside (cancellation, server shutdown).
    void poke();

    class Awaiter
    {
    public:
        Awaiter(SocketWaiter &waiter, std::chrono::milliseconds timeout)
            : m_waiter(waiter)
            , m_timeout(timeout)
        {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        bool await_resume() noexcept;

    private:
        SocketWaiter &m_waiter;
        std::chrono::milliseconds m_timeout;
    };

    // Answers true on activity, false when `timeout` passed first. A negative time-out, or one
    // beyond what a timer can hold (about 24 days), never fires.
    Awaiter wait(std::chrono::milliseconds timeout) { return Awaiter(*this, timeout); }

private:
    void resumeNow();

    std::coroutine_handle<> m_handle;
    QTimer m_timer;
    bool m_pending = false;
    bool m_timedOut = false;
    bool m_resumeQueued = false;
};

} // namespace zarvelo::protocol
