#pragma once

#include <QObject>

#include <avahi-common/watch.h>

#include <map>
#include <set>

namespace zarvelo::discovery {

// Avahi's event-loop hooks served by the Qt event loop: file descriptor watches become
// QSocketNotifiers and timeouts become Qt timers, so every Avahi callback runs on the
// program's one loop, with no thread of Avahi's own.
//
// Avahi may free or change a watch or timeout from inside its own callback; the adapter
// touches neither after calling back.
class AvahiQtPoll final : public QObject
{
    Q_OBJECT
public:
    explicit AvahiQtPoll(QObject *parent = nullptr);
    // Everything created through api() must be freed first (avahi_client_free does that).
    ~AvahiQtPoll() override;

    const ::AvahiPoll *api() const { return &m_api; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    static ::AvahiWatch *watchNew(const ::AvahiPoll *api, int fd, AvahiWatchEvent events,
                                  AvahiWatchCallback callback, void *userdata);
    static void watchUpdate(::AvahiWatch *watch, AvahiWatchEvent events);
    static AvahiWatchEvent watchGetEvents(::AvahiWatch *watch);
    static void watchFree(::AvahiWatch *watch);
    static ::AvahiTimeout *timeoutNew(const ::AvahiPoll *api, const struct timeval *tv,
                                      AvahiTimeoutCallback callback, void *userdata);
    static void timeoutUpdate(::AvahiTimeout *timeout, const struct timeval *tv);
    static void timeoutFree(::AvahiTimeout *timeout);

    void arm(::AvahiTimeout *timeout, const struct timeval *tv);

    ::AvahiPoll m_api{};
    std::set<::AvahiWatch *> m_watches;
    std::set<::AvahiTimeout *> m_timeouts;
    std::map<int, ::AvahiTimeout *> m_timers;
};

} // namespace zarvelo::discovery
