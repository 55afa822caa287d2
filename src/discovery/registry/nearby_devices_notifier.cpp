/*
 * Keeps the list of nearby peers with the signs of life behind it, and builds the notifier from
 * its providers. The list and m_lastSeen go by address, while m_presence and the suspects go by
 * fingerprint, so a device that enters, moves or leaves has to be followed in all of them.
 * registerDevice puts peers in and dropDevice takes one out; mDNS and UDP marks touch presence
 * records alone and add no device. lastContact joins those times into the one value that pruning
 * and the heartbeat go by. Changes edit a copy of the state and publish it through setState.
 */
#include "discovery/registry/nearby_devices_notifier.h"

#include "core/core_providers.h"
#include "core/logger.h"
#include "discovery/registry/busy_peer_sources.h"

#include <chrono>

namespace zarvelo::discovery {

using namespace std::chrono_literals;

namespace {

// How long an mDNS or UDP mark counts, both as a sign of life and as a reason to keep the record
// of an unlisted peer.
constexpr auto kRecentPresence = 300s;
constexpr auto kPresencePruneEvery = 30s;
// Room for records of peers that are not listed; the number of listed devices comes on top.
constexpr std::size_t kMaxUnclaimedPresence = 1024;

bool sameFingerprintAnyCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(NearbyDevicesDependencies dependencies)
    : m_deps(std::move(dependencies))
{
    startHeartbeatTimer();
}

NearbyDevicesNotifier::~NearbyDevicesNotifier()
{
    *m_alive = false;
    // m_alive is already false here, so a coroutine that resumes later leaves the members alone.
    // The timers go next because their callbacks hold a bare `this`.
    m_heartbeatTimer.reset();
    m_heartbeatRetryTimer.reset();
    for (auto &[localIp, pool] : m_subnetSweeps)
        pool->cancel();
    m_subnetSweeps.clear();
}

void NearbyDevicesNotifier::log(const QString &line) const
{
    core::addNetworkLog(*m_deps.networkLog, line);
}

// Gives a copy, which stays valid when the caller then replaces the state.
std::optional<core::Device> NearbyDevicesNotifier::deviceAt(const QString &ip) const
{
    const auto &devices = state().devices;
    auto it = devices.find(ip);
    if (it == devices.end())
        return std::nullopt;
    return it->second;
}

// Takes a proven answer as a full sign of life: it renews the times, clears failed checks and
// lifts suspicion before it looks at the list. The list is keyed by address, so a peer seen before
// has to be searched by fingerprint to tell a move from a discovery.
void NearbyDevicesNotifier::registerDevice(const core::Device &device)
{
    const TimePoint at = now();
    m_lastSeen[device.ip] = at;
    PresenceRecord &record = m_presence[device.fingerprint];
    record.registeredAt = at;
    record.lastCheckAt = at;
    record.failedChecks = 0;
    forgetSuspect(device.fingerprint);

    const auto &devices = state().devices;
    // A copy, since the log lines below still read the old address after setState has replaced the
    // list.
    std::optional<core::Device> existing;
    for (const auto &[ip, known] : devices) {
        if (known.fingerprint == device.fingerprint) {
            existing = known;
            break;
        }
    }
    // A repeated answer with the same values has renewed the times above and publishes nothing.
    if (existing && *existing == device)
        return;

    const QString alias = core::escapeForLog(device.alias);
    // The peer moved: its old entry and old last-seen time go, or it would be listed twice. Going
    // from .5 to .9 leaves one entry at .9, which also replaces whichever peer was listed there.
    if (existing && existing->ip != device.ip) {
        m_lastSeen.erase(existing->ip);
        auto moved = devices;
        moved.erase(existing->ip);
        moved.insert_or_assign(device.ip, device);
        setState(state().withDevices(std::move(moved)));
        log(QStringLiteral("[TCP] Updated %1, %2 => %3").arg(alias, existing->ip, device.ip));
        return;
    }
    // Either a new peer or new values at the same address; both overwrite what the address held.
    auto next = devices;
    next.insert_or_assign(device.ip, device);
    setState(state().withDevices(std::move(next)));
    log(existing ? QStringLiteral("[TCP] Updated %1, %2").arg(alias, device.ip)
                 : QStringLiteral("[TCP] Discovered %1, %2").arg(alias, device.ip));
}

bool NearbyDevicesNotifier::removeDevice(const QString &ip, const QString &expectedFingerprint)
{
    const auto device = deviceAt(ip);
    if (!device)
        return false;
    if (!sameFingerprintAnyCase(device->fingerprint, expectedFingerprint)) {
        log(QStringLiteral("[UDP] Ignored exit announcement from %1 with mismatched fingerprint")
                .arg(ip));
        return false;
    }
    dropDevice(ip);
    return true;
}

bool NearbyDevicesNotifier::removeDeviceIfSamePeer(const QString &ip, const QString &fingerprint)
{
    const auto device = deviceAt(ip);
    if (!device || !sameFingerprintAnyCase(device->fingerprint, fingerprint))
        return false;
    dropDevice(ip);
    return true;
}

// Callers check the fingerprint first; this removes whatever is at the address. The presence
// record goes as well, so a peer that comes back starts with no failed checks.
void NearbyDevicesNotifier::dropDevice(const QString &ip)
{
    const auto device = deviceAt(ip);
    if (!device)
        return;
    m_lastSeen.erase(ip);
    auto next = state().devices;
    next.erase(ip);
    setState(state().withDevices(std::move(next)));
    forgetSuspect(device->fingerprint);
    m_presence.erase(device->fingerprint);
}

// The retry timer serves suspects alone, so it is cancelled with the last of them. While others
// remain it keeps running.
void NearbyDevicesNotifier::forgetSuspect(const QString &fingerprint)
{
    m_heartbeatSuspects.remove(fingerprint);
    if (m_heartbeatSuspects.isEmpty())
        m_heartbeatRetryTimer.reset();
}

// Does not stop a heartbeat or refresh under way: a peer that answers it afterwards is registered
// again.
void NearbyDevicesNotifier::clearNearbyDevices()
{
    m_lastSeen.clear();
    m_presence.clear();
    m_heartbeatSuspects.clear();
    m_heartbeatRetryTimer.reset();
    setState(state().withDevices({}));
}

// While this is set, heartbeat rounds return without probing.
void NearbyDevicesNotifier::setScanningNow(bool scanning)
{
    setState(state().withScanningNow(scanning));
}

void NearbyDevicesNotifier::addRunningIp(const QString &localIp)
{
    auto ips = state().runningIps;
    ips.insert(localIp);
    setState(state().withRunningIps(std::move(ips)));
}

void NearbyDevicesNotifier::removeRunningIp(const QString &localIp)
{
    auto ips = state().runningIps;
    ips.erase(localIp);
    setState(state().withRunningIps(std::move(ips)));
}

void NearbyDevicesNotifier::markPresence(const QString &fingerprint, PresenceSource source)
{
    if (fingerprint.isEmpty())
        return;
    const TimePoint at = now();
    // Pruning walks the whole map, so a burst of marks triggers it at most once in 30 s. It comes
    // before the size check so that expired records make room first.
    if (!m_lastPresencePrune || at - *m_lastPresencePrune >= kPresencePruneEvery) {
        m_lastPresencePrune = at;
        prunePresence(at);
    }
    // With 3 listed devices the limit is 1027 records. From there on a mark for an unknown
    // fingerprint is dropped, while peers that have a record or are listed are still marked.
    if (!m_presence.contains(fingerprint) &&
        m_presence.size() >= kMaxUnclaimedPresence + state().devices.size() &&
        !deviceByFingerprint(fingerprint)) {
        // Marks come from datagrams anyone on the network can send; a flood of made-up
        // fingerprints must not grow the map without end. A mark is only a hint: the
        // probe that follows it still registers the peer.
        return;
    }
    // Sets one of the two mark times and leaves registeredAt alone, so a mark is not mistaken for
    // a proven answer.
    PresenceRecord &record = m_presence[fingerprint];
    (source == PresenceSource::mdns ? record.mdnsSeenAt : record.udpSeenAt) = at;
}

// The later of the two marks, the one that exists, or nothing when neither source has seen the
// peer.
std::optional<NearbyDevicesNotifier::TimePoint>
NearbyDevicesNotifier::latestPresence(const PresenceRecord &record)
{
    if (record.mdnsSeenAt && record.udpSeenAt)
        return std::max(*record.mdnsSeenAt, *record.udpSeenAt);
    return record.mdnsSeenAt ? record.mdnsSeenAt : record.udpSeenAt;
}

bool NearbyDevicesNotifier::hasRecentPresence(const PresenceRecord &record, TimePoint now)
{
    const auto latest = latestPresence(record);
    return latest && now - *latest <= kRecentPresence;
}

// The pointer leads into m_presence and is valid until that record is erased. The fingerprint has
// to match in exact spelling.
const PresenceRecord *NearbyDevicesNotifier::presenceOf(const QString &fingerprint) const
{
    auto it = m_presence.find(fingerprint);
    return it == m_presence.end() ? nullptr : &it->second;
}

// The last answer, or a newer mark if that is still recent; empty when there is neither. An answer
// 700 s ago with a mark 100 s ago gives 100 s, so the device is not stale. With the mark 400 s old
// it no longer counts, and the result is 700 s.
std::optional<NearbyDevicesNotifier::TimePoint>
NearbyDevicesNotifier::lastContact(const core::Device &device, TimePoint now) const
{
    const PresenceRecord *record = presenceOf(device.fingerprint);
    std::optional<TimePoint> seen;
    // The time for the address goes first; the registration time in the record stands in when the
    // address has none.
    if (auto it = m_lastSeen.find(device.ip); it != m_lastSeen.end())
        seen = it->second;
    else if (record)
        seen = record->registeredAt;
    std::optional<TimePoint> recent;
    if (record && hasRecentPresence(*record, now))
        recent = latestPresence(*record);
    if (seen && recent)
        return std::max(*seen, *recent);
    return seen ? seen : recent;
}

// Records of listed devices stay whatever their age, as they carry the check times and failure
// counts. Others go once they have no mark within 300 s, including those that never had one.
void NearbyDevicesNotifier::prunePresence(TimePoint now)
{
    QSet<QString> current;
    for (const auto &[ip, device] : state().devices)
        current.insert(device.fingerprint);
    std::erase_if(m_presence, [&](const auto &entry) {
        if (current.contains(entry.first))
            return false;
        const auto latest = latestPresence(entry.second);
        return !latest || now - *latest > kRecentPresence;
    });
}

QSet<QString> NearbyDevicesNotifier::busyPeerFingerprints() const
{
    return m_deps.busyPeerFingerprints ? m_deps.busyPeerFingerprints() : QSet<QString>{};
}

// Lower case on both sides makes the set lookup in isBusy ignore case. Built once per pass and
// handed to isBusy, so the sources are not asked again for each device.
QSet<QString> NearbyDevicesNotifier::lowerBusySet() const
{
    QSet<QString> lower;
    for (const QString &fingerprint : busyPeerFingerprints())
        lower.insert(fingerprint.toLower());
    return lower;
}

bool NearbyDevicesNotifier::isBusy(const core::Device &device, const QSet<QString> &busy) const
{
    return busy.contains(device.fingerprint.toLower());
}

std::optional<core::Device>
NearbyDevicesNotifier::deviceByFingerprint(const QString &fingerprint) const
{
    // An empty fingerprint identifies nobody, so it must not match a device that has none either.
    if (fingerprint.isEmpty())
        return std::nullopt;
    for (const auto &[ip, device] : state().devices) {
        if (sameFingerprintAnyCase(device.fingerprint, fingerprint))
            return device;
    }
    return std::nullopt;
}

std::optional<QString> NearbyDevicesNotifier::knownIpOfFingerprint(const QString &fingerprint) const
{
    const auto device = deviceByFingerprint(fingerprint);
    return device ? std::optional<QString>(device->ip) : std::nullopt;
}

// Passes the device on unless both sides are known and differ. A missing device stays missing, and
// without an expected fingerprint there is nothing to compare; only a real mismatch is logged and
// withheld.
std::optional<core::Device> NearbyDevicesNotifier::checkCachedFingerprint(
    const std::optional<core::Device> &device,
    const std::optional<QString> &expectedFingerprint) const
{
    if (!device || !expectedFingerprint ||
        sameFingerprintAnyCase(device->fingerprint, *expectedFingerprint))
        return device;
    log(QStringLiteral(
            "[TCP] Ignored cached device fingerprint mismatch from %1: expected %2, got %3")
            .arg(device->ip, core::escapeForLog(*expectedFingerprint),
                 core::escapeForLog(device->fingerprint)));
    return std::nullopt;
}

const core::Provider<PeerProber> peerProberProvider{"peerProberProvider", nullptr};

const core::Provider<BusyPeerSources> busyPeerSourcesProvider{
    "busyPeerSourcesProvider", [](core::StateContainer &container) {
        auto sources = std::make_shared<BusyPeerSources>();
        // Held weakly and locked at each call, so the source does not keep the server's notifier
        // alive; once that is gone nobody is busy.
        std::weak_ptr<core::Notifier<std::optional<core::ServerState>>> server =
            container.readShared(core::serverStateProvider);
        sources->add([server] {
            QSet<QString> busy;
            auto notifier = server.lock();
            if (!notifier || !notifier->state() || !notifier->state()->session)
                return busy;
            const core::ReceiveSessionState &session = *notifier->state()->session;
            // Only a session that is waiting or sending makes its sender busy. In other states the
            // peer can be probed, pruned and removed like the rest.
            if (session.status == core::SessionStatus::waiting ||
                session.status == core::SessionStatus::sending)
                busy.insert(session.sender.fingerprint);
            return busy;
        });
        return sources;
    }};

const core::Provider<NearbyDevicesNotifier> nearbyDevicesProvider{
    "nearbyDevicesProvider", [](core::StateContainer &container) {
        NearbyDevicesDependencies deps;
        deps.clock = container.readShared(core::clockProvider);
        deps.timers = container.readShared(core::timerSourceProvider);
        deps.prober = container.readShared(peerProberProvider);
        deps.networkLog = container.readShared(core::networkLogProvider);
        deps.favorites = container.readShared(favoriteDevicesProvider);
        std::weak_ptr<BusyPeerSources> busy = container.readShared(busyPeerSourcesProvider);
        // Asks the sources anew at each call, so a session that starts later is seen by the next
        // pass. If they are gone, the answer is an empty set.
        deps.busyPeerFingerprints = [busy] {
            auto sources = busy.lock();
            return sources ? sources->fingerprints() : QSet<QString>{};
        };
        std::weak_ptr<core::Notifier<std::optional<core::ServerState>>> server =
            container.readShared(core::serverStateProvider);
        // False when the notifier is gone or holds no server state, which makes heartbeat rounds
        // return early. This differs from an unset callback, which counts as running.
        deps.serverRunning = [server] {
            auto notifier = server.lock();
            return notifier && notifier->state().has_value();
        };
        return std::make_shared<NearbyDevicesNotifier>(std::move(deps));
    }};

} // namespace zarvelo::discovery
