/*
 * Plays the system's interface list from memory: a test fills `list` with entries built by the
 * static helpers, and the code under test reads them through `interfaces()`. Each read looks at
 * the fields afresh, so a test can change the list or switch failure on and off between reads.
 */
#pragma once

#include "core/platform/network_interface_source.h"

#include <stdexcept>

namespace zarvelo::test {

// An interface list set by the test; `failWith` makes every read throw.
class FakeNetworkInterfaceSource final : public core::NetworkInterfaceSource
{
public:
    QList<core::SystemNetworkInterface> list;
    QString failWith;

    QList<core::SystemNetworkInterface> interfaces() const override
    {
        // Empty text means no failure, so a failing read needs a non-empty message.
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
        return list;
    }

    // An interface that is up, has a carrier and can multicast.
    static core::SystemNetworkInterface up(const QString &name, int index,
                                           QList<core::SystemInterfaceAddress> addresses,
                                           bool wireless = false)
    {
        core::SystemNetworkInterface iface;
        iface.name = name;
        iface.index = index;
        iface.isUp = true;
        iface.isRunning = true;
        iface.canMulticast = true;
        iface.isWireless = wireless;
        iface.addresses = std::move(addresses);
        return iface;
    }

    static core::SystemInterfaceAddress address(const QString &ip, int prefix = 24,
                                                bool preferred = true)
    {
        // Text that QHostAddress cannot parse gives a null address, not an error.
        return core::SystemInterfaceAddress{QHostAddress(ip), prefix, preferred};
    }
};

} // namespace zarvelo::test
