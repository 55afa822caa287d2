/*
 * Takes a snapshot of the system's network interfaces, copying what Qt reports into plain structs
 * and using sysfs as a second way to recognise wireless ones. Nothing is kept between calls, so a
 * caller sees changes only by asking again.
 */
#include "core/platform/network_interface_source.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QNetworkInterface>

namespace zarvelo::core {

QtNetworkInterfaceSource::QtNetworkInterfaceSource(QString sysfsNetDir)
    : m_sysfsNetDir(std::move(sysfsNetDir))
{}

bool QtNetworkInterfaceSource::isWireless(const QString &interfaceName) const
{
    // An interface name could hold "/" or ".." only on a broken system; never let it
    // lead the lookup outside the folder.
    if (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/')) ||
        interfaceName == QLatin1String("..") || interfaceName == QLatin1String("."))
        return false;
    // With the default folder, "wlan0" is looked up as /sys/class/net/wlan0/wireless and
    // /sys/class/net/wlan0/phy80211; either one is enough.
    const QString base = m_sysfsNetDir + QLatin1Char('/') + interfaceName;
    return QFileInfo::exists(base + QStringLiteral("/wireless")) ||
           QFileInfo::exists(base + QStringLiteral("/phy80211"));
}

QList<SystemNetworkInterface> QtNetworkInterfaceSource::interfaces() const
{
    QList<SystemNetworkInterface> result;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        SystemNetworkInterface entry;
        entry.name = iface.name();
        entry.index = iface.index();
        const auto flags = iface.flags();
        entry.isUp = flags.testFlag(QNetworkInterface::IsUp);
        entry.isRunning = flags.testFlag(QNetworkInterface::IsRunning);
        entry.isLoopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        entry.canMulticast = flags.testFlag(QNetworkInterface::CanMulticast);
        // Sysfs is consulted only when Qt has not already identified the interface as Wi-Fi.
        entry.isWireless = iface.type() == QNetworkInterface::Wifi || isWireless(entry.name);
        for (const QNetworkAddressEntry &address : iface.addressEntries()) {
            SystemInterfaceAddress item;
            item.ip = address.ip();
            item.prefixLength = address.prefixLength();
            // Only a known, limited lifetime can make an address deprecated. Such an address stays
            // in the list with preferred set to false, leaving the choice to the caller.
            item.preferred = !address.isLifetimeKnown() || address.isPermanent() ||
                             !address.preferredLifetime().hasExpired();
            entry.addresses.append(item);
        }
        result.append(std::move(entry));
    }
    return result;
}

} // namespace zarvelo::core
