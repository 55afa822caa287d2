/*
 * Lets Avahi run on the Qt event loop by filling in its AvahiPoll function table. A watch becomes
 * a pair of socket notifiers, and a timeout becomes a one-shot Qt timer found again through
 * m_timers. When Qt reports activity, dispatch or timerEvent calls Avahi back, and that callback
 * may update or free the very object it was called for. Bookkeeping is therefore finished before a
 * callback runs, and notifiers are deleted later.
 */
#include "discovery/dnssd/avahi_qt_poll.h"

#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/time.h>

#include <climits>
#include <memory>

using zarvelo::discovery::AvahiQtPoll;

// The poll provider defines Avahi's opaque watch and timeout types.
struct AvahiWatch
{
    AvahiQtPoll *poll = nullptr;
    int fd = -1;
    // The events Avahi asked for, which decide the notifiers that are enabled.
    AvahiWatchEvent wanted{};
    // The event last dispatched, kept for Avahi to query through watch_get_events.
    AvahiWatchEvent happened{};
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

struct AvahiTimeout
{
    AvahiQtPoll *poll = nullptr;
    // Zero means not armed; otherwise it is the key of this timeout in m_timers.
    int timerId = 0;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
};

namespace zarvelo::discovery {
namespace {

void dispatch(::AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->happened = event;
    // The callback may free the watch: read everything it needs first.
    const AvahiWatchCallback callback = watch->callback;
    void *const userdata = watch->userdata;
    const int fd = watch->fd;
    callback(watch, fd, event, userdata);
}

// Disconnecting matters as much as disabling: the connected lambda holds the raw watch pointer,
// which watchFree deletes right after this.
void retire(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    // It may be the notifier whose signal is being delivered right now.
    notifier->deleteLater();
    notifier = nullptr;
}

void applyEvents(::AvahiWatch *watch)
{
    const bool wantRead = watch->wanted & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP);
    const bool wantWrite = watch->wanted & AVAHI_WATCH_OUT;
    if (watch->read)
        watch->read->setEnabled(wantRead);
    if (watch->write)
        watch->write->setEnabled(wantWrite);
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject *parent)
    : QObject(parent)
{
    m_api.userdata = this;
    m_api.watch_new = &AvahiQtPoll::watchNew;
    m_api.watch_update = &AvahiQtPoll::watchUpdate;
    m_api.watch_get_events = &AvahiQtPoll::watchGetEvents;
    m_api.watch_free = &AvahiQtPoll::watchFree;
    m_api.timeout_new = &AvahiQtPoll::timeoutNew;
    m_api.timeout_update = &AvahiQtPoll::timeoutUpdate;
    m_api.timeout_free = &AvahiQtPoll::timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll()
{
    // Loops over a copy, because watchFree erases from m_watches and would invalidate the
    // iterator; the timeouts below are handled the same way.
    for (::AvahiWatch *watch : std::set(m_watches))
        watchFree(watch);
    for (::AvahiTimeout *timeout : std::set(m_timeouts))
        timeoutFree(timeout);
}

::AvahiWatch *AvahiQtPoll::watchNew(const ::AvahiPoll *api, int fd, AvahiWatchEvent events,
                                    AvahiWatchCallback callback, void *userdata)
{
    auto *poll = static_cast<AvahiQtPoll *>(api->userdata);
    auto *watch = new ::AvahiWatch;
    watch->poll = poll;
    watch->fd = fd;
    watch->wanted = events;
    watch->callback = callback;
    watch->userdata = userdata;
    // Error and hang-up wake the read notifier too, as poll(2) reports them with input.
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read, poll);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write, poll);
    QObject::connect(watch->read, &QSocketNotifier::activated, poll,
                     [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, poll,
                     [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    // New notifiers start enabled. Without this, a write notifier nobody asked for would fire
    // continuously, as a socket is writable most of the time.
    applyEvents(watch);
    poll->m_watches.insert(watch);
    return watch;
}

void AvahiQtPoll::watchUpdate(::AvahiWatch *watch, AvahiWatchEvent events)
{
    watch->wanted = events;
    applyEvents(watch);
}

AvahiWatchEvent AvahiQtPoll::watchGetEvents(::AvahiWatch *watch)
{
    return watch->happened;
}

void AvahiQtPoll::watchFree(::AvahiWatch *watch)
{
    retire(watch->read);
    retire(watch->write);
    watch->poll->m_watches.erase(watch);
    delete watch;
}

::AvahiTimeout *AvahiQtPoll::timeoutNew(const ::AvahiPoll *api, const struct timeval *tv,
                                        AvahiTimeoutCallback callback, void *userdata)
{
    auto *poll = static_cast<AvahiQtPoll *>(api->userdata);
    auto *timeout = new ::AvahiTimeout;
    timeout->poll = poll;
    timeout->callback = callback;
    timeout->userdata = userdata;
    poll->m_timeouts.insert(timeout);
    // A null time creates the timeout unarmed, to be started through timeoutUpdate.
    poll->arm(timeout, tv);
    return timeout;
}

void AvahiQtPoll::timeoutUpdate(::AvahiTimeout *timeout, const struct timeval *tv)
{
    timeout->poll->arm(timeout, tv);
}

void AvahiQtPoll::timeoutFree(::AvahiTimeout *timeout)
{
    AvahiQtPoll *poll = timeout->poll;
    // Arming with null kills a running timer and removes its map entry, so no timer event can
    // reach the deleted timeout.
    poll->arm(timeout, nullptr);
    poll->m_timeouts.erase(timeout);
    delete timeout;
}

// Replaces whatever timer was set, so a timeout has at most one; null only stops it.
void AvahiQtPoll::arm(::AvahiTimeout *timeout, const struct timeval *tv)
{
    if (timeout->timerId != 0) {
        killTimer(timeout->timerId);
        m_timers.erase(timeout->timerId);
        timeout->timerId = 0;
    }
    if (!tv)
        return;
    // Avahi's deadlines are absolute times of the wall clock (gettimeofday).
    struct timeval now
    {
    };
    gettimeofday(&now, nullptr);
    const long long micros = (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000000LL +
                             (static_cast<long long>(tv->tv_usec) - now.tv_usec);
    // Rounded up so as not to wake before the deadline: 500 microseconds left give (500 + 999) /
    // 1000 = 1 ms, where plain division would give 0. A deadline already past fires at the next
    // turn of the loop.
    long long millis = micros <= 0 ? 0 : (micros + 999) / 1000;
    if (millis > INT_MAX)
        millis = INT_MAX;
    timeout->timerId = startTimer(static_cast<int>(millis), Qt::PreciseTimer);
    // startTimer returns 0 on failure, and the timeout then stays unarmed.
    if (timeout->timerId != 0)
        m_timers[timeout->timerId] = timeout;
}

void AvahiQtPoll::timerEvent(QTimerEvent *event)
{
    const auto it = m_timers.find(event->timerId());
    if (it == m_timers.end()) {
        killTimer(event->timerId());
        return;
    }
    ::AvahiTimeout *timeout = it->second;
    // One shot: Avahi re-arms it through timeout_update when it wants another.
    killTimer(timeout->timerId);
    // Cleared before the callback, which may re-arm this timeout under a new id or free it.
    m_timers.erase(it);
    timeout->timerId = 0;
    const AvahiTimeoutCallback callback = timeout->callback;
    void *const userdata = timeout->userdata;
    callback(timeout, userdata);
}

} // namespace zarvelo::discovery
