#pragma once

#include "core/favorite_device.h"
#include "core/settings_state.h"
#include "discovery/registry/nearby_registry_port.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zarvelo::discovery {

// The ways the rest of the program asks for discovery: the quick scan (re-probe the known
// devices, announce once), the smart scan (the full pass with DNS-SD, an announcement
// burst, the favourites and the configured range or the local subnets) and the manual
// scan the user asks for.
class ScanService : public QObject
{
public:
    static constexpr std::chrono::milliseconds kAnswerPause{750};

    struct Inputs
    {
        std::function<core::SettingsState()> settings;
        std::function<bool()> serverRunning;
        std::function<NearbyRegistryPort &()> registry;
        // The multicast announcement (discovery and gates are checked there).
        std::function<QCoro::Task<void>(bool burst, bool force)> announceDevice;
        std::function<QCoro::Task<void>()> startMdnsBrowse;
        std::function<QCoro::Task<void>()> stopMdnsBrowse;
        // The local addresses whose /24 the smart scan may sweep.
        std::function<QStringList()> scanAddresses;
        std::function<void(const QString &)> addNetworkLog;
        // Desktop platforms sweep their subnets side by side.
        bool desktop = true;
        std::chrono::milliseconds answerPause = kAnswerPause;
    };

    explicit ScanService(Inputs inputs, QObject *parent = nullptr);

    // None of the three fails; a failure becomes a "[Scan] " line of the peer log.
    QCoro::Task<void> runQuickScan();
    QCoro::Task<void> runSmartScan(bool fresh = false, bool force = false);
    QCoro::Task<void> startManualScan();

    QCoro::Task<void> recheckFavorites(std::vector<core::FavoriteDevice> favorites);
    // Whether any address was probed.
    QCoro::Task<bool> scanIpRange(QStringList favoriteIps, int port, QString rangeText);
    QCoro::Task<void> scanSubnet(QStringList favoriteIps, QString localIp, int port,
                                 std::optional<int> poolSize = std::nullopt);

private:
    QCoro::Task<void> smartScanSteps(bool fresh, bool force);
    NearbyRegistryPort::DeviceCallback registerWhileDiscoverable();
    void log(const QString &line) const;

    Inputs m_inputs;
};

} // namespace zarvelo::discovery
