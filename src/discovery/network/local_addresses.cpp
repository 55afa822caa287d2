/*
 * Obtains this device's addresses, filters them and puts them in order. loadNetworkInterfaces
 * gives the raw entries, the two predicates decide which of them may be shown or scanned, and
 * orderLocalIps merges the remaining texts with the address that wifiIpv4Address found.
 */
#include "discovery/network/local_addresses.h"

#include <QHostAddress>

#include <algorithm>

namespace zarvelo::discovery {
namespace {

bool endsInDotOne(const QString &address)
{
    return address.endsWith(QStringLiteral(".1"));
}

} // namespace

bool isPrivateLanAddress(const QString &text)
{
    // QHostAddress also takes shorthand ("10.1") and IPv6 forms; only a dotted quad is an
    // address this list may hold.
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 ip = address.toIPv4Address();
    const int first = int(ip >> 24);
    const int second = int((ip >> 16) & 0xff);
    return first == 10 || (first == 192 && second == 168) ||
           (first == 172 && second >= 16 && second <= 31);
}

bool isScanCandidate(const InterfaceAddress &address)
{
    return address.isUp && address.isPreferred && address.prefixLength.value_or(-1) != 32;
}

QStringList orderLocalIps(const QStringList &addresses, const std::optional<QString> &wifi)
{
    if (!wifi) {
        QStringList sorted = addresses;
        std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return !endsInDotOne(a) && endsInDotOne(b);
        });
        return sorted;
    }
    if (addresses.isEmpty())
        return {*wifi};
    // The Wi-Fi address joins the list even when `addresses` lacks it, and duplicates are dropped
    // here, unlike in the branch without Wi-Fi.
    QStringList list{*wifi};
    for (const QString &address : addresses) {
        if (!list.contains(address))
            list.append(address);
    }
    const QString wifiAddress = *wifi;
    const bool wifiLeads = !endsInDotOne(wifiAddress);
    auto rank = [&](const QString &address) {
        if (wifiLeads && address == wifiAddress)
            return 0;
        return endsInDotOne(address) ? 2 : 1;
    };
    std::stable_sort(list.begin(), list.end(),
                     [&](const QString &a, const QString &b) { return rank(a) < rank(b); });
    return list;
}

std::optional<QString> wifiIpv4Address(const QList<core::SystemNetworkInterface> &interfaces)
{
    for (const core::SystemNetworkInterface &iface : interfaces) {
        if (!iface.isWireless || !iface.isUp || !iface.isRunning || iface.isLoopback)
            continue;
        // An interface without a preferred IPv4 address does not end the search; the next wireless
        // one is tried.
        for (const core::SystemInterfaceAddress &address : iface.addresses) {
            if (address.ip.protocol() == QAbstractSocket::IPv4Protocol && address.preferred)
                return address.ip.toString();
        }
    }
    return std::nullopt;
}

QCoro::Task<QList<InterfaceAddress>>
loadNetworkInterfaces(core::HostChannel &channel, const core::NetworkInterfaceSource &system)
{
    std::optional<QList<InterfaceAddress>> fromHost;
    try {
        // A malformed answer and a failed call both leave `fromHost` empty and lead to the
        // system's list. A well-formed empty list does not: it is returned as it is.
        fromHost = parseInterfaceAddressMaps(
            co_await channel.invokeMethod(core::hostMethods::getNetworkInterfaceAddresses));
    } catch (const std::exception &) {
        fromHost.reset();
    }
    if (fromHost)
        co_return *fromHost;

    QList<InterfaceAddress> result;
    // IPv6 addresses are included here, so callers that want only private IPv4 must filter the
    // result.
    for (const core::SystemNetworkInterface &iface : system.interfaces()) {
        for (const core::SystemInterfaceAddress &address : iface.addresses) {
            InterfaceAddress entry;
            entry.address = address.ip.toString();
            entry.interfaceName = iface.name;
            entry.interfaceIndex = iface.index;
            entry.isUp = true;
            entry.isPreferred = true;
            result.append(std::move(entry));
        }
    }
    co_return result;
}

} // namespace zarvelo::discovery
