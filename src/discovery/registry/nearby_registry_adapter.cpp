/*
 * Forwards the port's calls to the notifier and turns its result pools into callbacks. For a
 * probe, a pool is started and deliverAnswers reads it until it closes, calling onAnswer for each
 * peer that answered. Sweeps build their own pool and keep it under the local address in the
 * registry's sweep map, so that a later sweep of the same address can cancel it. Coroutines that
 * need the registry across a wait hold their own shared pointer to it.
 */
#include "discovery/registry/nearby_registry_adapter.h"

namespace zarvelo::discovery {

namespace {

using AnswerPool = NearbyDevicesNotifier::AnswerPool;

// Reads a pool to its end; the pool keeps itself alive while it is read.
QCoro::Task<void> deliverAnswers(std::shared_ptr<AnswerPool> pool,
                                 NearbyRegistryPort::DeviceCallback onAnswer)
{
    while (true) {
        // Two levels of optional: an outer none means the pool has ended, an inner none means one
        // task brought no answer and reading goes on.
        std::optional<std::optional<core::Device>> result = co_await pool->next();
        if (!result)
            co_return;
        if (*result)
            onAnswer(**result);
    }
}

} // namespace

NearbyRegistryAdapter::NearbyRegistryAdapter(std::shared_ptr<NearbyDevicesNotifier> registry,
                                             std::shared_ptr<FavoriteDevicesNotifier> favorites)
    : m_registry(std::move(registry))
    , m_favorites(std::move(favorites))
{}

void NearbyRegistryAdapter::registerDevice(const core::Device &device)
{
    m_registry->registerDevice(device);
}

bool NearbyRegistryAdapter::removeDevice(const QString &ip, const QString &expectedFingerprint)
{
    return m_registry->removeDevice(ip, expectedFingerprint);
}

void NearbyRegistryAdapter::setScanningNow(bool scanning)
{
    m_registry->setScanningNow(scanning);
}

void NearbyRegistryAdapter::setSweepRunning(const QString &localIp, bool running)
{
    if (running)
        m_registry->addRunningIp(localIp);
    else
        m_registry->removeRunningIp(localIp);
}

void NearbyRegistryAdapter::markSeenByUdp(const QString &fingerprint)
{
    m_registry->markSeenByUdp(fingerprint);
}

void NearbyRegistryAdapter::markSeenByMdns(const QString &fingerprint)
{
    m_registry->markSeenByMdns(fingerprint);
}

std::optional<core::Device>
NearbyRegistryAdapter::deviceByFingerprint(const QString &fingerprint) const
{
    return m_registry->deviceByFingerprint(fingerprint);
}

void NearbyRegistryAdapter::suspectDeviceLost(const QString &fingerprint, const QString &ip,
                                              int port)
{
    m_registry->suspectDeviceLost(fingerprint, ip, port);
}

QCoro::Task<std::optional<core::Device>>
NearbyRegistryAdapter::verifyEndpoint(QString ip, int port,
                                      std::optional<QString> expectedFingerprint)
{
    // The local copy keeps the registry alive during the wait, even if this adapter is destroyed
    // meanwhile.
    auto registry = m_registry;
    co_return co_await registry->verifyEndpoint(ip, port, expectedFingerprint);
}

QCoro::Task<void> NearbyRegistryAdapter::refreshKnownDevices(bool force)
{
    auto registry = m_registry;
    co_await registry->refreshKnownDevices(force);
}

// Returns a copy, so a caller can keep the list across waits while the favourites change.
std::vector<core::FavoriteDevice> NearbyRegistryAdapter::favorites() const
{
    return m_favorites->state();
}

QCoro::Task<void> NearbyRegistryAdapter::probeAddresses(QStringList ips, int port,
                                                        DeviceCallback onAnswer)
{
    if (ips.isEmpty())
        co_return;
    // The pool is created before the first wait and the adapter is not touched afterwards.
    co_await deliverAnswers(m_registry->probeAddresses(ips, port), std::move(onAnswer));
}

QCoro::Task<void> NearbyRegistryAdapter::probeFavorites(std::vector<core::FavoriteDevice> favorites,
                                                        DeviceCallback onAnswer)
{
    if (favorites.empty())
        co_return;
    // The tasks copy each favourite, so they do not depend on this parameter.
    co_await deliverAnswers(m_registry->probeFavorites(favorites), std::move(onAnswer));
}

QCoro::Task<void> NearbyRegistryAdapter::sweepAddresses(QString localIp, QStringList addresses,
                                                        int port, int poolSize,
                                                        DeviceCallback onAnswer)
{
    auto registry = m_registry;
    auto &sweeps = registry->subnetSweeps();
    if (const auto old = sweeps.find(localIp); old != sweeps.end()) {
        // Cancelling drops the queued probes. Those already running end by themselves, and the
        // older sweep's reader sees the end once the last one is back.
        old->second->cancel();
        sweeps.erase(old);
    }
    // Weak, because the pool is stored in the registry's own map: strong captures in queued tasks
    // would make the registry hold itself alive.
    std::weak_ptr<NearbyDevicesNotifier> weak = registry;
    std::vector<AnswerPool::Task> tasks;
    tasks.reserve(std::size_t(addresses.size()));
    for (const QString &address : addresses) {
        tasks.push_back([weak, address, port]() -> QCoro::Task<std::optional<core::Device>> {
            // Locked per task, so the registry stays alive for the length of this one probe.
            auto nearby = weak.lock();
            // Found meanwhile by another path: no need to ask again.
            if (!nearby || nearby->isKnownIp(address))
                co_return std::nullopt;
            co_return co_await nearby->refreshDeviceInfo(address, port, std::nullopt);
        });
    }
    const auto pool = AnswerPool::start(poolSize, std::move(tasks));
    sweeps[localIp] = pool;
    co_await deliverAnswers(pool, std::move(onAnswer));
    // Only this sweep's own pool may be removed. If a newer sweep of the same address has replaced
    // the entry during the wait, erasing by address alone would take away the pool that the next
    // sweep has to cancel.
    auto &current = registry->subnetSweeps();
    if (const auto it = current.find(localIp); it != current.end() && it->second == pool)
        current.erase(it);
}

} // namespace zarvelo::discovery
