#include "core/network_log.h"

#include "core/logger.h"

namespace zarvelo::core {

const Provider<NetworkLogNotifier> networkLogProvider{
    "networkLogProvider",
    [](StateContainer &) { return std::make_shared<NetworkLogNotifier>(); },
};

NetworkLogNotifier::NetworkLogNotifier(const Clock &clock)
    : m_clock(clock)
{
}

const Clock &NetworkLogNotifier::defaultClock()
{
    static const SteadyClock clock;
    return clock;
}

void NetworkLogNotifier::add(const QString &line)
{
    // Lines carry peer-supplied names; escaping is idempotent, so a caller that
    // already escaped loses nothing, and no line can break the console or the page.
    const QString safe = escapeForLog(line);
    Logger(QStringLiteral("Network")).info(safe);
    // A new line always changes the list: appended in place, without comparing the list.
    // A watcher still holding the previous list keeps it, as the list is copied on write.
    mutate([&](QList<LogEntry> &entries) {
        // Kept in UTC, which needs no look-up of the time zone; shown in local time.
        entries.append(
            LogEntry{QDateTime::fromMSecsSinceEpoch(m_clock.wallMillis(), Qt::UTC), safe});
        if (entries.size() > kMaxEntries)
            entries.remove(0, entries.size() - kMaxEntries);
    });
}

void NetworkLogNotifier::clear()
{
    setState({});
}

void addNetworkLog(NetworkLogNotifier &log, const QString &line)
{
    log.add(line);
}

void addNetworkLog(StateContainer &container, const QString &line)
{
    container.read(networkLogProvider).add(line);
}

void clearNetworkLog(NetworkLogNotifier &log)
{
    log.clear();
}

void clearNetworkLog(StateContainer &container)
{
    container.read(networkLogProvider).clear();
}

} // namespace zarvelo::core
