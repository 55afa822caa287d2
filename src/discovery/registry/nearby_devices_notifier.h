#pragma once

#include "core/clock.h"
#include "core/device.h"
#include "core/discovery_states.h"
#include "core/network_log.h"
#include "core/notifier.h"
#include "core/platform_checks.h"
#include "core/state_container.h"
#include "core/timer_source.h"
#include "discovery/registry/completion.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/peer_prober.h"
#include "discovery/registry/task_pool.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarvelo::discovery {

// What the registry knows about one peer's signs of life, by fingerprint.
struct PresenceRecord
{
    std::optional<core::Clock::TimePoint> registeredAt;
    std::optional<core::Clock::TimePoint> mdnsSeenAt;
    std::optional<core::Clock::TimePoint> udpSeenAt;
    std::optional<core::Clock::TimePoint> lastCheckAt;
    int failedChecks = 0;
};

enum class PresenceSource { mdns, udp };

struct NearbyDevicesDependencies
{
    std::shared_ptr<const core::Clock> clock;
    std::shared_ptr<core::TimerSource> timers;
    std::shared_ptr<PeerProber> prober;
    std::shared_ptr<core::NetworkLogNotifier> networkLog;
    std::shared_ptr<FavoriteDevicesNotifier> favorites;
    // Fingerprints of the peers in a running session; unset means none.
    std::function<QSet<QString>()> busyPeerFingerprints;
    // Whether this device's server runs; the heartbeat waits for it.
    std::function<bool()> serverRunning;
    int heartbeatBatch = core::isDesktop() ? 8 : 4;
    int probeParallelism = core::isDesktop() ? 85 : 64;
};

// The one place that knows which peers are near. A peer enters only through
// `registerDevice`, after it answered over HTTPS (a probe or its own hello request), and
// stays while it keeps answering: a periodic heartbeat re-probes a few devices at a time,
// suspects first, and devices without contact for too long are pruned. All on the event
// loop; steps that waited re-read the current state before they act.
class NearbyDevicesNotifier : private core::Notifier<core::NearbyDevicesState>
{
public:
    using TimePoint = core::Clock::TimePoint;
    using ProbeResult = std::pair<QString, std::optional<core::Device>>;
    using ProbePool = TaskPool<ProbeResult>;
    using AnswerPool = TaskPool<std::optional<core::Device>>;

    // Starts the periodic heartbeat.
    explicit NearbyDevicesNotifier(NearbyDevicesDependencies dependencies);
    // Stops the timers and cancels the subnet sweeps.
    ~NearbyDevicesNotifier() override;

    using core::Notifier<core::NearbyDevicesState>::state;
    using core::Notifier<core::NearbyDevicesState>::listen;

    // A peer that has just proved itself: a probe's answer or its own hello request.
    void registerDevice(const core::Device &device);
    // Removes the device at `ip` only when it is the peer with that fingerprint (any
    // case), so another peer that took the address over is never dropped. A mismatch is
    // logged as an ignored exit announcement: the multicast listener's exit path.
    bool removeDevice(const QString &ip, const QString &expectedFingerprint);
    // The same without the log line, for callers that found the peer silent (heartbeat,
    // refresh, a recheck after a failed request).
    bool removeDeviceIfSamePeer(const QString &ip, const QString &fingerprint);
    void clearNearbyDevices();
    void setScanningNow(bool scanning);
    // The local addresses whose /24 is being swept.
    void addRunningIp(const QString &localIp);
    void removeRunningIp(const QString &localIp);
    // The running subnet sweeps by local address; cancelled when the registry goes.
    std::map<QString, std::shared_ptr<AnswerPool>> &subnetSweeps() { return m_subnetSweeps; }

    void markSeenByUdp(const QString &fingerprint)
    {
        markPresence(fingerprint, PresenceSource::udp);
    }
    void markSeenByMdns(const QString &fingerprint)
    {
        markPresence(fingerprint, PresenceSource::mdns);
    }

    std::optional<TimePoint> lastContact(const core::Device &device, TimePoint now) const;
    static bool hasRecentPresence(const PresenceRecord &record, TimePoint now);
    static std::optional<TimePoint> latestPresence(const PresenceRecord &record);
    const PresenceRecord *presenceOf(const QString &fingerprint) const;
    bool isSuspect(const QString &fingerprint) const
    {
        return m_heartbeatSuspects.contains(fingerprint);
    }

    QSet<QString> busyPeerFingerprints() const;
    std::optional<core::Device> deviceByFingerprint(const QString &fingerprint) const;
    bool isKnownIp(const QString &ip) const { return state().devices.contains(ip); }
    std::optional<QString> knownIpOfFingerprint(const QString &fingerprint) const;
    std::optional<core::Device>
    checkCachedFingerprint(const std::optional<core::Device> &device,
                           const std::optional<QString> &expectedFingerprint) const;

    // Heartbeat, refresh and pruning.
    void scheduleHeartbeat();
    void scheduleHeartbeatRetry();
    void suspectDeviceLost(const QString &fingerprint, const QString &ip, int port);
    QCoro::Task<> refreshKnownDevices(bool force = false);
    void pruneStaleDevices();
    bool heartbeatRunning() const { return m_heartbeatRun != nullptr; }
    bool refreshRunning() const { return m_refreshRun != nullptr; }

    // Probes. Pools deliver results as they finish; the caller reads them to the end.
    QCoro::Task<ProbeResult> probeAddress(QString ip, int port,
                                          std::optional<QString> expectedFingerprint);
    std::shared_ptr<ProbePool> runProbesLimited(const std::vector<core::Device> &devices);
    std::shared_ptr<AnswerPool> probeAddresses(const QStringList &ips, int port);
    std::shared_ptr<AnswerPool> probeFavorites(const FavoriteList &favorites);
    // The hello probe of announcements and DNS-SD, shared by concurrent callers of one
    // endpoint and not repeated within 5 s of an answer.
    QCoro::Task<std::optional<core::Device>>
    verifyEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint);
    // Hello to a peer; registers it and follows its favourite when it answers.
    QCoro::Task<std::optional<core::Device>>
    helloEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint);
    // Info from a peer; follows its favourite but does not register it.
    QCoro::Task<std::optional<core::Device>>
    refreshDeviceInfo(QString ip, int port, std::optional<QString> expectedFingerprint);
    // After a failed request to a peer: is it still there under its certificate? Registers
    // it again when it answers, else removes it, but only while its address still holds
    // that peer.
    QCoro::Task<bool> recheckPeer(core::Device device);

private:
    struct HeartbeatResult
    {
        core::Device device;
        QString ip;
        std::optional<core::Device> answer;
    };

    TimePoint now() const { return m_deps.clock->now(); }
    void log(const QString &line) const;
    std::optional<core::Device> deviceAt(const QString &ip) const;
    bool isBusy(const core::Device &device, const QSet<QString> &busy) const;
    QSet<QString> lowerBusySet() const;

    void markPresence(const QString &fingerprint, PresenceSource source);
    void prunePresence(TimePoint now);
    void dropDevice(const QString &ip);
    void forgetSuspect(const QString &fingerprint);
    QCoro::Task<> followFavorite(core::Device device);

    void startHeartbeatTimer();
    QCoro::Task<> runHeartbeatPass(std::shared_ptr<Completion> pass);
    QCoro::Task<> runHeartbeatRound();
    std::shared_ptr<TaskPool<HeartbeatResult>>
    runHeartbeatProbes(const std::vector<core::Device> &devices);
    bool isHeartbeatDue(const core::Device &device, TimePoint now) const;
    void onHeartbeatResult(const core::Device &device, const QString &ip,
                           const std::optional<core::Device> &answer);
    QCoro::Task<> runRefreshRound();

    NearbyDevicesDependencies m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::map<QString, std::shared_ptr<Completion>> m_pendingHellos;
    std::map<QString, TimePoint> m_lastHelloAt;
    std::map<QString, TimePoint> m_lastSeen;
    std::map<QString, PresenceRecord> m_presence;
    QSet<QString> m_heartbeatSuspects;
    std::map<QString, std::shared_ptr<AnswerPool>> m_subnetSweeps;
    std::shared_ptr<Completion> m_refreshRun;
    std::shared_ptr<Completion> m_heartbeatRun;
    std::optional<TimePoint> m_lastRefreshEnd;
    std::optional<TimePoint> m_lastPresencePrune;
    std::unique_ptr<core::TimerHandle> m_heartbeatTimer;
    std::unique_ptr<core::TimerHandle> m_heartbeatRetryTimer;
};

extern const core::Provider<NearbyDevicesNotifier> nearbyDevicesProvider;

} // namespace zarvelo::discovery
