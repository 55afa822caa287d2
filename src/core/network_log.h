#pragma once

#include "core/clock.h"
#include "core/log_entry.h"
#include "core/notifier.h"
#include "core/state_container.h"

#include <QList>

namespace zarvelo::core {

// The peer log: the last lines about peer traffic (discovery, requests, transfer
// statistics), oldest first, for the diagnostics page. Lives in memory only.
class NetworkLogNotifier final : public Notifier<QList<LogEntry>>
{
public:
    static constexpr int kMaxEntries = 300;

    // The clock stamps each line; it must outlive the notifier.
    explicit NetworkLogNotifier(const Clock &clock = defaultClock());

    // Writes the line at INFO to the logger "Network" and appends it to the peer log,
    // dropping the oldest lines beyond the limit. The peer log keeps the line even
    // when the console level hides INFO.
    void add(const QString &line);
    void clear();

private:
    static const Clock &defaultClock();

    const Clock &m_clock;
};

extern const Provider<NetworkLogNotifier> networkLogProvider;

void addNetworkLog(NetworkLogNotifier &log, const QString &line);
void addNetworkLog(StateContainer &container, const QString &line);
void clearNetworkLog(NetworkLogNotifier &log);
void clearNetworkLog(StateContainer &container);

} // namespace zarvelo::core
