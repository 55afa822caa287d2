/*
 * Reads this device's addresses and splits them into a list to show and a list to scan. Both the
 * start of the watch and each connectivity notice go through refreshNetworkStateAction, which lets
 * one refresh run at a time and publishes its result. refreshNetworkState does the reading and
 * sorting, and returns both lists without storing them.
 */
#include "discovery/network/network_watcher.h"

#include "discovery/network/local_addresses.h"

namespace zarvelo::discovery {
namespace {

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

NetworkWatcher::NetworkWatcher(core::HostChannel &channel,
                               std::shared_ptr<const core::NetworkInterfaceSource> system,
                               ConnectivityEvents &events, NetworkStateWriter writeState)
    : m_channel(channel)
    , m_system(std::move(system))
    , m_events(events)
    , m_writeState(std::move(writeState))
{}

NetworkWatcher::~NetworkWatcher()
{
    *m_alive = false;
}

QCoro::Task<void> NetworkWatcher::startNetworkWatch()
{
    // Ends the old subscription before making the new one, so a second start does not leave two of
    // them triggering refreshes.
    m_connectivitySubscription.reset();
    // Subscribing comes before the first read, so a change reported during that read causes
    // another pass and is not missed.
    m_connectivitySubscription = m_events.subscribe([this] {
        // Runs on its own; a refresh that outlives the watcher stops at its next step.
        refreshNetworkStateAction();
    });
    m_watching = true;
    co_await refreshNetworkStateAction();
}

QCoro::Task<void> NetworkWatcher::refreshNetworkStateAction()
{
    // This caller returns at once, before the new reading exists. Three requests during one read
    // cause a single extra pass.
    if (m_refreshing) {
        m_refreshAgain = true;
        co_return;
    }
    auto alive = m_alive;
    m_refreshing = true;
    do {
        // Cleared before the read, not after it, so that a request arriving during the wait is
        // still seen by the loop condition.
        m_refreshAgain = false;
        Addresses addresses;
        try {
            addresses = co_await refreshNetworkState();
        } catch (...) {
            // Every expected failure is handled inside; whatever else escapes must not
            // leave the watch believing a refresh still runs.
            if (*alive)
                m_refreshing = false;
            throw;
        }
        if (!*alive)
            co_return;
        // Stored before the writer runs, so whoever reacts to the new state already finds the
        // matching scan addresses.
        m_scanAddresses = addresses.scan;
        m_logger.info(QStringLiteral("Network state: %1, legacy scan: %2")
                          .arg(listText(addresses.local), listText(addresses.scan)));
        if (m_writeState)
            m_writeState(addresses.local);
    } while (m_refreshAgain);
    m_refreshing = false;
}

std::optional<QString> NetworkWatcher::readWifiAddress()
{
    try {
        const auto wifi = wifiIpv4Address(m_system->interfaces());
        // A Wi-Fi address outside the private ranges counts as no Wi-Fi address.
        if (wifi && isPrivateLanAddress(*wifi))
            return wifi;
    } catch (const std::exception &e) {
        m_logger.warning(QStringLiteral("Failed to get wifi IP"), QString::fromStdString(e.what()));
    }
    return std::nullopt;
}

QCoro::Task<NetworkWatcher::Addresses> NetworkWatcher::refreshNetworkState()
{
    const std::optional<QString> wifi = readWifiAddress();

    QList<InterfaceAddress> addresses;
    try {
        addresses = co_await loadNetworkInterfaces(m_channel, *m_system);
    } catch (const std::exception &e) {
        m_logger.log(core::LogLevel::Info, QStringLiteral("Failed to get network interfaces"),
                     QString::fromStdString(e.what()));
        // With no interfaces left, a known Wi-Fi address still forms both lists alone, since
        // orderLocalIps adds it.
        addresses.clear();
    }

    QList<InterfaceAddress> usable;
    QStringList ignored;
    for (const InterfaceAddress &address : addresses) {
        if (!isPrivateLanAddress(address.address))
            continue;
        if (!isScanCandidate(address))
            ignored.append(address.toString());
        if (address.isUp && address.isPreferred)
            usable.append(address);
    }
    if (!ignored.isEmpty())
        m_logger.info(
            QStringLiteral("Ignoring automatic legacy scan addresses: %1").arg(listText(ignored)));

    QStringList usableTexts;
    QStringList scanTexts;
    bool wifiIsNoScanCandidate = false;
    for (const InterfaceAddress &address : usable) {
        usableTexts.append(address.address);
        if (isScanCandidate(address))
            scanTexts.append(address.address);
        else if (wifi && address.address == *wifi)
            wifiIsNoScanCandidate = true;
    }
    const QStringList local = orderLocalIps(usableTexts, wifi);
    // orderLocalIps inserts the Wi-Fi address it is given, so passing a /32 one here would bring
    // it back into the scan list.
    const std::optional<QString> scanWifi = wifiIsNoScanCandidate ? std::nullopt : wifi;
    // The order follows the struct, scan before local; both are QStringList, so a swap would still
    // compile.
    co_return Addresses{orderLocalIps(scanTexts, scanWifi), local};
}

} // namespace zarvelo::discovery
