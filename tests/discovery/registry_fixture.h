#pragma once

#include "core/clock.h"
#include "core/key_value_store.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "discovery/registry/completion.h"
#include "discovery/registry/favorite_devices_notifier.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "discovery/registry/peer_prober.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

namespace zarvelo::test {

// Answers probes from a table of peers by address. With `hold` set, each request waits
// until the test releases it, so tests can interleave what happens meanwhile.
class FakePeerProber final : public discovery::PeerProber
{
public:
    QCoro::Task<std::optional<core::Device>>
    requestDeviceInfo(bool announce, QString ip, int port,
                      std::optional<QString> expectedFingerprint) override
    {
        calls << QStringLiteral("info %1:%2%3").arg(ip).arg(port).arg(announce ? " announce" : "");
        co_return co_await answer(ip, expectedFingerprint);
    }

    QCoro::Task<std::optional<core::Device>> sendHello(std::optional<QString> expectedFingerprint,
                                                       QString ip, int port) override
    {
        calls << QStringLiteral("hello %1:%2").arg(ip).arg(port);
        co_return co_await answer(ip, expectedFingerprint);
    }

    // Lets the oldest held request go on.
    void releaseNext()
    {
        ASSERT_FALSE(held.empty());
        auto gate = held.front();
        held.pop_front();
        gate->complete();
    }
    void releaseAll()
    {
        while (!held.empty())
            releaseNext();
    }

    std::map<QString, core::Device> peers;
    bool hold = false;
    QStringList calls;
    std::deque<std::shared_ptr<discovery::Completion>> held;

private:
    QCoro::Task<std::optional<core::Device>> answer(QString ip, std::optional<QString> expected)
    {
        if (hold) {
            auto gate = std::make_shared<discovery::Completion>();
            held.push_back(gate);
            co_await gate->wait();
        }
        auto it = peers.find(ip);
        if (it == peers.end())
            co_return std::nullopt;
        if (expected && it->second.fingerprint.compare(*expected, Qt::CaseInsensitive) != 0)
            co_return std::nullopt;
        // A copy made here: QCoro moves from an lvalue of another type handed to co_return,
        // which would empty the table's entry.
        co_return std::optional<core::Device>(it->second);
    }
};

inline core::Device peer(const QString &ip, const QString &fingerprint,
                         const QString &alias = QStringLiteral("Peer"), int port = 49284)
{
    return core::Device{.ip = ip,
                        .port = port,
                        .fingerprint = fingerprint,
                        .alias = alias,
                        .deviceModel = std::nullopt,
                        .deviceType = core::DeviceType::linux};
}

// A registry on a manual clock, with a fake prober, an in-memory store for the
// favourites and a server that runs.
class RegistryFixture : public ::testing::Test
{
protected:
    std::unique_ptr<discovery::NearbyDevicesNotifier> makeRegistry(int heartbeatBatch = 8)
    {
        discovery::NearbyDevicesDependencies deps;
        deps.clock = clock;
        deps.timers = timers;
        deps.prober = prober;
        deps.networkLog = networkLog;
        deps.favorites = favorites;
        deps.busyPeerFingerprints = [this] { return busy; };
        deps.serverRunning = [this] { return serverRunning; };
        deps.heartbeatBatch = heartbeatBatch;
        deps.probeParallelism = 85;
        return std::make_unique<discovery::NearbyDevicesNotifier>(std::move(deps));
    }

    QStringList logLines() const
    {
        QStringList lines;
        for (const core::LogEntry &entry : networkLog->state())
            lines << entry.log;
        return lines;
    }

    QStringList deviceIps(const discovery::NearbyDevicesNotifier &registry) const
    {
        QStringList ips;
        for (const auto &[ip, device] : registry.state().devices)
            ips << ip;
        return ips;
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>(*clock);
    std::shared_ptr<FakePeerProber> prober = std::make_shared<FakePeerProber>();
    std::shared_ptr<core::NetworkLogNotifier> networkLog =
        std::make_shared<core::NetworkLogNotifier>(*clock);
    std::shared_ptr<core::MemoryKeyValueStore> store =
        std::make_shared<core::MemoryKeyValueStore>();
    std::shared_ptr<core::PersistenceService> persistence =
        std::make_shared<core::PersistenceService>(store, QStringLiteral("/tmp/inbox"));
    std::shared_ptr<discovery::FavoriteDevicesNotifier> favorites =
        std::make_shared<discovery::FavoriteDevicesNotifier>(persistence);
    QSet<QString> busy;
    bool serverRunning = true;
};

} // namespace zarvelo::test

namespace zarvelo::test {

// Runs a task in the background and keeps its result for the test to look at.
template <typename T> QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

inline QCoro::Task<> markDone(QCoro::Task<> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace zarvelo::test
