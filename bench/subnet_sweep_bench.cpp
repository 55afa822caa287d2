// Time to sweep a /24 in which 3 of 254 addresses answer, through the scan service and
// the nearby-device registry. The peer client is simulated: an answering peer replies
// after a short round trip, every other address only after the client's connect
// time-out, so the figure shows how the pool's parallelism spreads the waiting.
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "core/timer_source.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/registry/nearby_registry_adapter.h"
#include "discovery/registry/peer_prober.h"
#include "discovery/scan/scan_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotimer.h>

#include <cstdio>
#include <set>

using namespace zarvelo;
using namespace std::chrono_literals;

namespace {

class SimulatedProber final : public discovery::PeerProber
{
public:
    std::set<QString> answering;
    std::chrono::milliseconds roundTrip{15};
    std::chrono::milliseconds timeout{400};

    QCoro::Task<std::optional<core::Device>> requestDeviceInfo(bool, QString ip, int port,
                                                               std::optional<QString>) override
    {
        if (!answering.count(ip)) {
            co_await QCoro::sleepFor(timeout);
            co_return std::nullopt;
        }
        co_await QCoro::sleepFor(roundTrip);
        co_return core::Device{ip,           port,         "fp-" + ip,
                               "Peer " + ip, std::nullopt, core::DeviceType::linux};
    }
    QCoro::Task<std::optional<core::Device>> sendHello(std::optional<QString> fp, QString ip,
                                                       int port) override
    {
        co_return co_await requestDeviceInfo(false, ip, port, fp);
    }
};

QCoro::Task<void> run(int poolSize)
{
    auto prober = std::make_shared<SimulatedProber>();
    prober->answering = {"10.77.0.10", "10.77.0.100", "10.77.0.200"};
    auto store = std::make_shared<core::MemoryKeyValueStore>();
    auto persistence = std::make_shared<core::PersistenceService>(store, QString());
    discovery::NearbyDevicesDependencies deps;
    deps.clock = std::make_shared<core::SteadyClock>();
    deps.timers = std::make_shared<core::QtTimerSource>();
    deps.prober = prober;
    deps.networkLog = std::make_shared<core::NetworkLogNotifier>();
    auto favorites = std::make_shared<discovery::FavoriteDevicesNotifier>(persistence);
    deps.favorites = favorites;
    deps.busyPeerFingerprints = [] { return QSet<QString>{}; };
    deps.serverRunning = [] { return true; };
    auto registry = std::make_shared<discovery::NearbyDevicesNotifier>(std::move(deps));
    discovery::NearbyRegistryAdapter adapter(registry, favorites);

    QElapsedTimer clock;
    qint64 firstFound = -1;
    auto watch = registry->listen([&](const core::NearbyDevicesState &state) {
        if (firstFound < 0 && !state.devices.empty())
            firstFound = clock.elapsed();
    });
    discovery::ScanService::Inputs inputs;
    inputs.registry = [&adapter]() -> discovery::NearbyRegistryPort & { return adapter; };
    discovery::ScanService scans(inputs);

    clock.start();
    auto sweeping = scans.scanSubnet(QStringList(), "10.77.0.1", 49284, poolSize);
    co_await std::move(sweeping);
    const qint64 total = clock.elapsed();
    std::printf("sweep of a /24 (253 probes, 3 answer, time-out %lld ms, pool %d): %lld ms, "
                "first peer after %lld ms, %zu peers found\n",
                qint64(prober->timeout.count()), poolSize, total, firstFound,
                registry->state().devices.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoro::waitFor([]() -> QCoro::Task<void> {
        co_await run(85);
        co_await run(64);
        co_await run(16);
    }());
    return 0;
}
