#pragma once

#include "core/platform/power_events.h"

#include <QObject>

#include <signal.h>

class QSocketNotifier;

namespace zarvelo::core {

// Catches SIGTERM from this moment on, before any source watches it, so that a request to
// end that comes while the program starts neither kills it by the signal nor is lost: it is
// kept and reported by the first source that gets a handler. Call first thing in main.
void catchTerminationFromStart();

// A SIGTERM came and no source has reported it yet.
bool terminationPending();

// SIGTERM as the power event "terminate_app". The signal handler only writes one byte
// into a pipe; the event is reported from the event loop. One source at a time owns the
// signal; the previous disposition comes back when it is destroyed. Reports nothing
// (and leaves the signal alone) until a handler is set.
class TerminationSignalSource final : public QObject, public PowerEventSource
{
    Q_OBJECT

public:
    explicit TerminationSignalSource(QObject *parent = nullptr);
    ~TerminationSignalSource() override;

    void setHandler(Handler handler) override;

private:
    void install();
    void readPipe();

    Handler m_handler;
    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous = {};
    bool m_installed = false;
};

} // namespace zarvelo::core
