/*
 * Runs the discovery scans as coroutines that reach the rest of the program only through the
 * callbacks in the inputs. A smart scan refreshes known devices, restarts the DNS-SD browse,
 * announces, pauses for answers, then probes the favourites, the configured range and at last the
 * local subnets; settings and earlier results decide which stages run. The registry's scanningNow
 * flag keeps smart scans from overlapping, and its runningIps does the same for sweeps of one
 * subnet. The service may be destroyed while a coroutine is suspended, so its members are used
 * after an await only once a QPointer shows it still exists.
 */
#include "discovery/scan/scan_service.h"

#include "core/effective_port.h"
#include "discovery/scan/ip_ranges.h"

#include <QPointer>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <exception>

namespace zarvelo::discovery {

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

constexpr int kDefaultPoolDesktop = 85;
constexpr int kDefaultPoolOther = 64;

} // namespace

ScanService::ScanService(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{}

void ScanService::log(const QString &line) const
{
    // The log sink may be left empty; the other callbacks are called unchecked and must be set.
    if (m_inputs.addNetworkLog)
        m_inputs.addNetworkLog(line);
}

// The callback captures a copy of the registry getter instead of this, so it does not depend on
// the service's lifetime. Discoverability is asked again for each device found, because it may be
// switched off while probes are still running.
NearbyRegistryPort::DeviceCallback ScanService::registerWhileDiscoverable()
{
    auto registry = m_inputs.registry;
    return [registry](const core::Device &device) {
        NearbyRegistryPort &nearby = registry();
        if (nearby.isDiscoverable())
            nearby.registerDevice(device);
    };
}

// Unlike the smart scan this one does not raise scanningNow, so a smart scan can start while it is
// suspended. The settings are read after the refresh, so a change made meanwhile counts.
QCoro::Task<void> ScanService::runQuickScan()
{
    if (!m_inputs.serverRunning() || m_inputs.registry().nearbyState().scanningNow)
        co_return;
    QPointer<ScanService> self(this);
    try {
        co_await m_inputs.registry().refreshKnownDevices(false);
        if (self && m_inputs.settings().multicastScan)
            co_await m_inputs.announceDevice(false, false);
    } catch (const std::exception &e) {
        if (self)
            log(QStringLiteral("[Scan] Quick scan failed: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> ScanService::startManualScan()
{
    // Not fresh, so known devices are refreshed and the subnets may be swept; force is handed on
    // to the refresh and the announcement.
    co_await runSmartScan(false, true);
}

QCoro::Task<void> ScanService::runSmartScan(bool fresh, bool force)
{
    if (!m_inputs.serverRunning() || m_inputs.registry().nearbyState().scanningNow)
        co_return;
    // Raised before the first suspension, so a second call finds it set and returns. It is lowered
    // below the catch block, which covers a failed pass too.
    m_inputs.registry().setScanningNow(true);
    QPointer<ScanService> self(this);
    try {
        co_await smartScanSteps(fresh, force);
    } catch (const std::exception &e) {
        if (self)
            log(QStringLiteral("[Scan] Smart scan failed: %1").arg(errorText(e)));
    }
    if (self)
        m_inputs.registry().setScanningNow(false);
}

QCoro::Task<void> ScanService::smartScanSteps(bool fresh, bool force)
{
    QPointer<ScanService> self(this);
    if (!fresh) {
        co_await m_inputs.registry().refreshKnownDevices(force);
        if (!self)
            co_return;
    }
    // One copy serves the rest of the pass, so settings changed during a later await do not take
    // effect halfway through.
    const core::SettingsState settings = m_inputs.settings();
    if (settings.mdnsScan) {
        if (fresh) {
            // Not awaited: a fresh scan goes straight on to its announcement, and a failure inside
            // this task does not reach the scan's catch block.
            m_inputs.startMdnsBrowse();
        } else {
            co_await m_inputs.stopMdnsBrowse();
            if (!self)
                co_return;
            co_await m_inputs.startMdnsBrowse();
            if (!self)
                co_return;
        }
    }
    if (settings.multicastScan) {
        co_await m_inputs.announceDevice(true, fresh || force);
        if (!self)
            co_return;
    }
    if (settings.multicastScan || settings.mdnsScan) {
        // Devices that answer during the pause can become known, and the probes below skip known
        // addresses.
        co_await QCoro::sleepFor(m_inputs.answerPause);
        if (!self)
            co_return;
    }
    const std::vector<core::FavoriteDevice> favorites = m_inputs.registry().favorites();
    co_await recheckFavorites(favorites);
    if (!self || !settings.fullNetScan)
        co_return;

    // The favourites had their own probe above, so the range and subnet passes leave these
    // addresses out.
    QStringList favoriteIps;
    for (const core::FavoriteDevice &favorite : favorites)
        favoriteIps.append(favorite.ip);
    const int port = core::effectivePort(settings.port);
    bool probed = false;
    if (settings.scanIpRange) {
        // A range that does not parse, or has no address left to probe, yields false, and the
        // subnets get their turn instead.
        probed = co_await scanIpRange(favoriteIps, port, *settings.scanIpRange);
        if (!self)
            co_return;
    }
    const QStringList subnets = uniqueSubnets(m_inputs.scanAddresses());
    if (probed || fresh || subnets.isEmpty())
        co_return;

    // Without a pool size each sweep uses the platform default. They run one after another, and a
    // failure ends the loop before the remaining subnets.
    if (!m_inputs.desktop) {
        for (const QString &subnet : subnets) {
            co_await scanSubnet(favoriteIps, subnet, port);
            if (!self)
                co_return;
        }
        co_return;
    }
    // Side by side, sharing one budget of parallel probes. Every sweep is waited for
    // before a failure is passed on, so none outlives the scan.
    const int poolSize = subnetPoolSize(int(subnets.size()));
    // Sized once and not resized afterwards, because each sweep keeps a pointer to its own slot.
    std::vector<std::exception_ptr> failures(subnets.size());
    std::vector<QCoro::Task<void>> sweeps;
    sweeps.reserve(subnets.size());
    for (qsizetype i = 0; i < subnets.size(); ++i) {
        // A QCoro task starts when it is created, so the sweeps overlap. The lambda captures
        // nothing, as its object is gone after this statement while the parameters live on in the
        // coroutine frame.
        sweeps.push_back([](ScanService *scan, QStringList ips, QString subnet, int port, int pool,
                            std::exception_ptr *failure) -> QCoro::Task<void> {
            try {
                co_await scan->scanSubnet(ips, subnet, port, pool);
            } catch (...) {
                *failure = std::current_exception();
            }
        }(this, favoriteIps, subnets[i], port, poolSize, &failures[std::size_t(i)]));
    }
    for (QCoro::Task<void> &sweep : sweeps)
        co_await std::move(sweep);
    // Only the first failure in subnet order is passed on; others are dropped.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// With favourites at addresses A, A and B, and B already known, a single probe goes to the first
// favourite at A.
QCoro::Task<void> ScanService::recheckFavorites(std::vector<core::FavoriteDevice> favorites)
{
    NearbyRegistryPort &registry = m_inputs.registry();
    if (!registry.isDiscoverable())
        co_return;
    // One probe per address: only the first favourite listed at an address speaks for it.
    std::vector<core::FavoriteDevice> targets;
    QSet<QString> seenIps;
    for (const core::FavoriteDevice &favorite : favorites) {
        if (seenIps.contains(favorite.ip))
            continue;
        seenIps.insert(favorite.ip);
        if (!registry.isKnownIp(favorite.ip))
            targets.push_back(favorite);
    }
    if (targets.empty())
        co_return;
    co_await registry.probeFavorites(std::move(targets), registerWhileDiscoverable());
}

QCoro::Task<bool> ScanService::scanIpRange(QStringList favoriteIps, int port, QString rangeText)
{
    NearbyRegistryPort &registry = m_inputs.registry();
    if (!registry.isDiscoverable())
        co_return false;
    const auto range = parseIpRange(rangeText);
    if (!range)
        co_return false;
    const RangeAddresses expanded = expandIpRange(range->first, range->second);
    if (expanded.cut)
        log(QStringLiteral("[Scan] IP range %1 is longer than %2 addresses; only the first %2 "
                           "are scanned")
                .arg(rangeText)
                .arg(kMaxIpRangeAddresses));
    const QSet<QString> favorites(favoriteIps.begin(), favoriteIps.end());
    QStringList targets;
    for (const QString &address : expanded.addresses) {
        // An address is probed only if it passes as a host address and is neither a favourite nor
        // known already.
        if (isHostAddress(address) && !favorites.contains(address) && !registry.isKnownIp(address))
            targets.append(address);
    }
    if (targets.isEmpty())
        co_return false;
    co_await registry.probeAddresses(std::move(targets), port, registerWhileDiscoverable());
    co_return true;
}

QCoro::Task<void> ScanService::scanSubnet(QStringList favoriteIps, QString localIp, int port,
                                          std::optional<int> poolSize)
{
    NearbyRegistryPort &registry = m_inputs.registry();
    // A subnet whose sweep is still running is skipped, not queued.
    if (!registry.isDiscoverable() || registry.nearbyState().runningIps.count(localIp))
        co_return;
    registry.setSweepRunning(localIp, true);
    const QStringList addresses = subnetSweepAddresses(
        localIp, favoriteIps, [&registry](const QString &ip) { return registry.isKnownIp(ip); });
    // Side-by-side sweeps pass in their share of the budget; a sweep on its own gets 85 parallel
    // probes on desktop and 64 elsewhere.
    const int pool = poolSize.value_or(m_inputs.desktop ? kDefaultPoolDesktop : kDefaultPoolOther);
    QPointer<ScanService> self(this);
    std::exception_ptr failure;
    try {
        co_await registry.sweepAddresses(localIp, addresses, port, pool,
                                         registerWhileDiscoverable());
    } catch (...) {
        // Kept instead of rethrown here, so success and failure both pass through the release
        // below.
        failure = std::current_exception();
    }
    // A failed sweep still frees its address, or the subnet could never be swept again.
    if (self)
        m_inputs.registry().setSweepRunning(localIp, false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zarvelo::discovery
