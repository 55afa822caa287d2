/*
 * Finds out which listed peers still answer and drops the silent ones, in two ways: a periodic
 * heartbeat that probes a small batch, and a refresh that goes through the whole list. Both prune
 * long-silent devices first, leave busy peers alone and hand answers to registerDevice.
 * m_heartbeatRun and m_refreshRun mark a run in progress and keep the two apart: a heartbeat round
 * ends early while a refresh runs, and a refresh waits for the heartbeat to finish. Code that has
 * waited checks its own copy of m_alive before it touches the notifier, which may be gone by then.
 */
#include "discovery/registry/nearby_devices_notifier.h"

#include "core/logger.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace zarvelo::discovery {

using namespace std::chrono_literals;

namespace {

constexpr auto kHeartbeatPeriod = 15s;
constexpr auto kSuspectRetryDelay = 2s;
// Beyond this a device is pruned, and a single failed check no longer gets any leniency.
constexpr auto kStaleAfter = 600s;
// Shortest gap between two checks of one device, longer while mDNS or UDP marks still speak for
// it. Suspects are probed without regard to either gap.
constexpr auto kRecheckWithPresence = 180s;
constexpr auto kRecheckWithoutPresence = 30s;
constexpr auto kRefreshQuietTime = 20s;

} // namespace

void NearbyDevicesNotifier::startHeartbeatTimer()
{
    m_heartbeatTimer.reset();
    m_heartbeatTimer =
        m_deps.timers->start(kHeartbeatPeriod, true, [this] { scheduleHeartbeat(); });
}

void NearbyDevicesNotifier::scheduleHeartbeat()
{
    // Two passes at once would probe the same peers twice. A suspect reported meanwhile is left to
    // the retry timer.
    if (m_heartbeatRun) {
        scheduleHeartbeatRetry();
        return;
    }
    auto pass = std::make_shared<Completion>();
    // Set before the pass starts, because the coroutine runs up to its first wait inside this call
    // and may even finish there. Set afterwards, the slot would hold a finished run and block
    // later heartbeats.
    m_heartbeatRun = pass;
    runHeartbeatPass(std::move(pass));
}

// Errors end here as a warning, since scheduleHeartbeat does not await the task and no caller
// could receive them.
QCoro::Task<> NearbyDevicesNotifier::runHeartbeatPass(std::shared_ptr<Completion> pass)
{
    auto alive = m_alive;
    try {
        co_await runHeartbeatRound();
    } catch (const std::exception &error) {
        core::Logger(QStringLiteral("NearbyDevices"))
            .warning(QStringLiteral("Heartbeat failed"), QString::fromUtf8(error.what()));
    }
    // The slot is freed before complete(), so a refresh that waited for this pass finds it empty.
    // complete() runs even when the notifier is gone, or the waiters would stay suspended.
    if (*alive && m_heartbeatRun == pass)
        m_heartbeatRun.reset();
    pass->complete();
    if (*alive)
        scheduleHeartbeatRetry();
}

// Arms one extra heartbeat 2 s ahead while a suspect is still listed and not busy, instead of
// leaving it to the next 15 s tick. A timer already armed is kept, not pushed back.
void NearbyDevicesNotifier::scheduleHeartbeatRetry()
{
    if (m_heartbeatRetryTimer)
        return;
    const auto busy = lowerBusySet();
    bool waiting = false;
    for (const auto &[ip, device] : state().devices) {
        if (m_heartbeatSuspects.contains(device.fingerprint) && !isBusy(device, busy)) {
            waiting = true;
            break;
        }
    }
    if (!waiting)
        return;
    m_heartbeatRetryTimer = m_deps.timers->start(kSuspectRetryDelay, false, [this] {
        // Emptied first, as a filled slot would stop scheduleHeartbeatRetry from arming the next
        // one.
        m_heartbeatRetryTimer.reset();
        scheduleHeartbeat();
    });
}

QCoro::Task<> NearbyDevicesNotifier::runHeartbeatRound()
{
    auto alive = m_alive;
    // An unset callback counts as a running server.
    const bool serverRuns = !m_deps.serverRunning || m_deps.serverRunning();
    if (!state().discoverable || state().scanningNow || m_refreshRun || !serverRuns)
        co_return;
    pruneStaleDevices();
    if (state().devices.empty())
        co_return;

    const TimePoint at = now();
    const auto busy = lowerBusySet();
    // Copies, because the list can change while the probes are awaited.
    std::vector<core::Device> candidates;
    for (const auto &[ip, device] : state().devices) {
        if (!isBusy(device, busy))
            candidates.push_back(device);
    }
    // At least one place, even for a setting of 0. With a batch of 4 and 3 suspects, the suspects
    // go in first and one due device fills the last place; with 5 suspects, 4 go now and the retry
    // timer brings the fifth back.
    const std::size_t batch = static_cast<std::size_t>(std::max(1, m_deps.heartbeatBatch));
    std::vector<core::Device> list;
    QSet<QString> suspectsFirst;
    for (const core::Device &device : candidates) {
        if (list.size() < batch && m_heartbeatSuspects.contains(device.fingerprint)) {
            list.push_back(device);
            suspectsFirst.insert(device.fingerprint);
        }
    }
    for (const core::Device &device : candidates) {
        if (list.size() >= batch)
            break;
        if (!suspectsFirst.contains(device.fingerprint) && isHeartbeatDue(device, at))
            list.push_back(device);
    }
    if (list.empty())
        co_return;

    auto pool = runHeartbeatProbes(list);
    while (auto result = co_await pool->next()) {
        if (!*alive || !state().discoverable)
            co_return;
        onHeartbeatResult(result->device, result->ip, result->answer);
    }
}

std::shared_ptr<TaskPool<NearbyDevicesNotifier::HeartbeatResult>>
NearbyDevicesNotifier::runHeartbeatProbes(const std::vector<core::Device> &devices)
{
    const TimePoint startedAt = now();
    auto alive = m_alive;
    std::vector<TaskPool<HeartbeatResult>::Task> tasks;
    for (const core::Device &device : devices) {
        tasks.push_back([this, alive, device, startedAt]() -> QCoro::Task<HeartbeatResult> {
            if (!*alive)
                co_return HeartbeatResult{device, device.ip, std::nullopt};
            // The gap to the next check counts from the start of the round, also for a peer that
            // stays silent. An answer overwrites it in registerDevice.
            m_presence[device.fingerprint].lastCheckAt = startedAt;
            std::optional<QString> expected = device.fingerprint;
            auto [ip, answer] = co_await probeAddress(device.ip, device.port, std::move(expected));
            co_return HeartbeatResult{device, ip, answer};
        });
    }
    return TaskPool<HeartbeatResult>::start(m_deps.heartbeatBatch, std::move(tasks));
}

// A device with no record, no check so far or no contact within 600 s is due. Otherwise the gap
// decides: 100 s after its last check, a device with a mark 250 s old still waits for 180 s to
// pass, while one whose mark is 400 s old was due after 30 s.
bool NearbyDevicesNotifier::isHeartbeatDue(const core::Device &device, TimePoint at) const
{
    const PresenceRecord *record = presenceOf(device.fingerprint);
    if (!record)
        return true;
    const auto contact = lastContact(device, at);
    if (contact && at - *contact <= kStaleAfter && record->lastCheckAt) {
        const auto recheck =
            hasRecentPresence(*record, at) ? kRecheckWithPresence : kRecheckWithoutPresence;
        if (at - *record->lastCheckAt < recheck)
            return false;
    }
    return true;
}

void NearbyDevicesNotifier::onHeartbeatResult(const core::Device &device, const QString &ip,
                                              const std::optional<core::Device> &answer)
{
    PresenceRecord &record = m_presence[device.fingerprint];
    if (answer) {
        registerDevice(*answer);
        return;
    }
    record.failedChecks += 1;
    const int failedChecks = record.failedChecks;
    const TimePoint at = now();
    const auto contact = lastContact(device, at);
    const bool stale = !contact || at - *contact > kStaleAfter;
    const bool recent = hasRecentPresence(record, at);
    // With a recent mark the first failure is forgiven (1 < 2) and the second removes the device
    // (2 < 2 is false). Without one the first is enough (1 < 1 is false).
    const bool keep = failedChecks < (recent ? 2 : 1) && !stale;
    if (keep)
        return;
    // The answer came late; the address may belong to another peer by now.
    const auto current = deviceAt(ip);
    if (!current || current->fingerprint.compare(device.fingerprint, Qt::CaseInsensitive) != 0)
        return;
    log(QStringLiteral("[TCP] Removed %1, %2 after %3 failed heartbeat checks")
            .arg(core::escapeForLog(device.alias), ip)
            .arg(failedChecks));
    removeDeviceIfSamePeer(ip, device.fingerprint);
}

void NearbyDevicesNotifier::suspectDeviceLost(const QString &fingerprint, const QString &ip,
                                              int port)
{
    std::optional<core::Device> device = deviceByFingerprint(fingerprint);
    if (!device) {
        // The port has to match too, so that another service at the same address is not suspected.
        if (auto atIp = deviceAt(ip); atIp && atIp->port == port)
            device = atIp;
    }
    // Presence records are found by exact spelling, so the listed device's own fingerprint goes
    // before the caller's.
    const QString key = device ? device->fingerprint : fingerprint;
    if (key.isEmpty())
        return;
    // Without the mDNS mark, only a recent UDP mark can still earn the device a second try in
    // onHeartbeatResult.
    if (auto it = m_presence.find(key); it != m_presence.end())
        it->second.mdnsSeenAt.reset();
    if (!device)
        return;
    m_heartbeatSuspects.insert(device->fingerprint);
    scheduleHeartbeat();
}

QCoro::Task<> NearbyDevicesNotifier::refreshKnownDevices(bool force)
{
    auto alive = m_alive;
    while (state().discoverable) {
        // Callers share a refresh under way, forced or not; `force` skips just the quiet time
        // below.
        if (m_refreshRun) {
            auto running = m_refreshRun;
            co_await running->wait();
            co_return;
        }
        if (!m_heartbeatRun) {
            // A refresh that ended 12 s ago is taken as fresh enough; from 20 s on a new one runs.
            if (!force && m_lastRefreshEnd && now() - *m_lastRefreshEnd < kRefreshQuietTime)
                co_return;
            auto pass = std::make_shared<Completion>();
            m_refreshRun = pass;
            // Kept until the run is closed, so a failed round also frees the slot, starts the
            // quiet time and wakes the waiters. The exception then goes to the caller that started
            // the round.
            std::exception_ptr failure;
            try {
                co_await runRefreshRound();
            } catch (...) {
                failure = std::current_exception();
            }
            if (*alive) {
                m_lastRefreshEnd = now();
                if (m_refreshRun == pass)
                    m_refreshRun.reset();
            }
            pass->complete();
            if (failure)
                std::rethrow_exception(failure);
            co_return;
        }
        // Back to the top after the wait, since another caller may have started a refresh by then.
        auto heartbeat = m_heartbeatRun;
        co_await heartbeat->wait();
        if (!*alive)
            co_return;
    }
}

QCoro::Task<> NearbyDevicesNotifier::runRefreshRound()
{
    auto alive = m_alive;
    if (!state().discoverable)
        co_return;
    pruneStaleDevices();
    const auto busy = lowerBusySet();
    std::vector<core::Device> list;
    // A result carries the address but not the fingerprint that was probed, which the removal
    // below needs to spare a peer that took the address over.
    std::map<QString, QString> probedFingerprints;
    for (const auto &[ip, device] : state().devices) {
        if (!isBusy(device, busy)) {
            list.push_back(device);
            probedFingerprints[ip] = device.fingerprint;
        }
    }
    if (list.empty())
        co_return;
    auto pool = runProbesLimited(list);
    while (auto result = co_await pool->next()) {
        if (!*alive || !state().discoverable)
            co_return;
        const auto &[ip, answer] = *result;
        // One silent probe is enough here: recent marks give no second chance as they do in the
        // heartbeat.
        if (answer)
            registerDevice(*answer);
        else
            removeDeviceIfSamePeer(ip, probedFingerprints[ip]);
    }
}

void NearbyDevicesNotifier::pruneStaleDevices()
{
    const TimePoint at = now();
    prunePresence(at);
    if (state().devices.empty())
        return;
    const auto busy = lowerBusySet();
    std::vector<QString> staleIps;
    for (const auto &[ip, device] : state().devices) {
        // A peer in a session stays, however old its last contact is.
        if (isBusy(device, busy))
            continue;
        const auto contact = lastContact(device, at);
        if (!contact || at - *contact > kStaleAfter)
            staleIps.push_back(ip);
    }
    if (staleIps.empty())
        return;
    // The stale devices leave together in one state change.
    auto next = state().devices;
    for (const QString &ip : staleIps) {
        const QString fingerprint = next.at(ip).fingerprint;
        m_lastSeen.erase(ip);
        m_presence.erase(fingerprint);
        m_heartbeatSuspects.remove(fingerprint);
        next.erase(ip);
    }
    if (m_heartbeatSuspects.isEmpty())
        m_heartbeatRetryTimer.reset();
    setState(state().withDevices(std::move(next)));
}

} // namespace zarvelo::discovery
