#pragma once

#include "core/platform/host_channel.h"
#include "core/platform/network_interface_source.h"
#include "discovery/network/interface_address.h"

#include <QStringList>

#include <optional>

namespace zarvelo::discovery {

// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16, written as a plain IPv4 address.
bool isPrivateLanAddress(const QString &text);

// An address whose subnet the smart scan may sweep: up, preferred, and not a lone
// host route (a missing prefix length counts as not 32).
bool isScanCandidate(const InterfaceAddress &address);

// Display order of this device's addresses: the Wi-Fi address first (unless it ends in
// ".1"), addresses ending in ".1" (usually a router or a host-only bridge) last.
QStringList orderLocalIps(const QStringList &addresses, const std::optional<QString> &wifi);

// The IPv4 address of the first wireless interface that is up and has a carrier.
std::optional<QString> wifiIpv4Address(const QList<core::SystemNetworkInterface> &interfaces);

// Every address of every interface, from the host channel when it gives a well-formed
// answer, else from the system's own list (no prefix lengths, all taken as up and
// preferred). Throws only when that list fails too.
QCoro::Task<QList<InterfaceAddress>>
loadNetworkInterfaces(core::HostChannel &channel, const core::NetworkInterfaceSource &system);

} // namespace zarvelo::discovery
