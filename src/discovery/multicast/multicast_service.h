#pragma once

#include "core/clock.h"
#include "core/logger.h"
#include "core/platform/network_interface_source.h"
#include "core/settings_state.h"
#include "discovery/multicast/multicast_socket.h"
#include "discovery/registry/nearby_registry_port.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zarvelo::discovery {

// This device's UDP multicast presence: short announcements to the group and a listener
// that answers the announcements of others with a hello probe. An announcement is only a
// hint; the registry learns of a peer only when the probe is answered. Every
// announcement, and each copy of a burst, goes out on every joined interface.
class MulticastService : public QObject
{
public:
    static constexpr std::chrono::seconds kAnnouncementGap{10};
    static constexpr std::chrono::milliseconds kBurstSpacing{120};
    static constexpr int kBurstCopies = 3;
    static constexpr std::chrono::seconds kInterfaceCacheAge{5};

    // What the service reads from the rest of the program, each at the moment it needs it.
    struct Inputs
    {
        std::function<core::SettingsState()> settings;
        std::function<QString()> fingerprint;
        // The running server's port; none while no server runs.
        std::function<std::optional<int>()> serverPort;
        std::function<NearbyRegistryPort &()> registry;
        std::function<void(const QString &)> addNetworkLog;
    };

    MulticastService(const core::Clock &clock, MulticastSocketFactory sockets,
                     std::shared_ptr<const core::NetworkInterfaceSource> interfaces, Inputs inputs,
                     QObject *parent = nullptr);
    ~MulticastService() override;

    // Nothing while discovery is off, else sendAnnouncement.
    QCoro::Task<void> announceDevice(bool burst = true, bool force = false);
    // Never fails. Unless `exit`: only while discoverable with a server running, and at
    // most one (burst) per 10 s unless forced.
    QCoro::Task<void> sendAnnouncement(bool burst = false, bool force = false, bool exit = false);
    // One copy that passes every gate, for exit, sleep and terminate.
    QCoro::Task<void> sendExitAnnouncement();

    QCoro::Task<void> startMulticastListener();
    // True when a listener was open.
    QCoro::Task<bool> stopMulticastListener();
    // After a network change: listens again and announces (true), or stops listening when
    // discovery or multicast is off (false, the caller then re-probes the known devices).
    QCoro::Task<bool> restartMulticastDiscovery();

    struct BoundSocket
    {
        int joined = 0;
        std::unique_ptr<MulticastSocket> socket;
    };
    std::optional<BoundSocket> bindMulticastSocket(const QString &group, quint16 port = 0);

    QList<core::SystemNetworkInterface> cachedNetworkInterfaces();
    void clearInterfaceCache();
    static bool isSkippedInterface(const core::SystemNetworkInterface &iface);

    bool isListening() const { return m_listening; }
    bool isJoined() const { return m_joined; }
    quint16 listenerPort() const { return m_socket ? m_socket->localPort() : 0; }

private:
    quint16 multicastPortOf(const core::SettingsState &settings) const;
    void onMulticastDatagram();
    QCoro::Task<void> handleDatagram(QByteArray payload, QString ip);
    void log(const QString &line) const;

    const core::Clock &m_clock;
    MulticastSocketFactory m_sockets;
    std::shared_ptr<const core::NetworkInterfaceSource> m_interfaces;
    Inputs m_inputs;
    core::Logger m_logger{QStringLiteral("Multicast")};

    bool m_listening = false;
    bool m_starting = false;
    bool m_joined = false;
    std::unique_ptr<MulticastSocket> m_socket;
    std::optional<QList<core::SystemNetworkInterface>> m_interfaceCache;
    core::Clock::TimePoint m_interfaceCacheTime{};
    std::optional<core::Clock::TimePoint> m_lastAnnouncementAt;
};

} // namespace zarvelo::discovery
