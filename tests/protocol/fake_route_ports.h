/*
 * Stands in for the ports through which the server's routes reach the device registry, the
 * favourites and the app window. A test sets public fields to choose the answers and afterwards
 * reads others to see what was asked. The fakes are not linked: registering a device, for example,
 * changes no favourite.
 */
#pragma once

#include "protocol/server/peer_route_ports.h"

#include <QStringList>

#include <functional>

#include <vector>

namespace zarvelo::test {

// A registry that records what the routes ask of it.
class FakeDeviceRegistrar : public protocol::DeviceRegistrar
{
public:
    bool isDiscoverable() const override { return discoverable; }
    bool isKnownIp(const QString &ip) const override
    {
        // An address becomes known as soon as registerDevice() was given a device with it, or a
        // test put one into the vector directly.
        for (const auto &device : registered)
            if (device.ip == ip)
                return true;
        return false;
    }
    // Appends without looking for an earlier entry, so registering the same device twice leaves
    // two entries that a test can count.
    void registerDevice(const core::Device &device) override { registered.push_back(device); }
    QCoro::Task<std::optional<core::Device>>
    refreshDeviceInfo(QString ip, int port, std::optional<QString> expected) override
    {
        if (!lookup)
            co_return std::nullopt;
        co_return co_await lookup(ip, port, expected);
    }
    QCoro::Task<bool> recheckPeer(core::Device device) override
    {
        rechecked.push_back(device);
        // The answer is false for every device, and the device is not taken out of registered.
        co_return false;
    }

    using Lookup = std::function<QCoro::Task<std::optional<core::Device>>(
        QString ip, int port, std::optional<QString> expected)>;

    bool discoverable = true;
    std::vector<core::Device> registered;
    std::vector<core::Device> rechecked;
    // Answers refreshDeviceInfo; none when unset.
    Lookup lookup;
};

// Favourites held in memory; endpoint updates are recorded as "fp alias ip port".
class FakeFavoriteEndpoints : public protocol::FavoriteEndpoints
{
public:
    std::vector<core::FavoriteDevice> favorites() const override { return list; }
    QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                         int port) override
    {
        // Only the call is noted; list is not touched, so favorites() goes on returning the old
        // endpoint.
        updates << QStringLiteral("%1 %2 %3 %4").arg(fingerprint, alias, ip).arg(port);
        co_return;
    }

    std::vector<core::FavoriteDevice> list;
    QStringList updates;
};

class FakeAppWindow : public protocol::AppWindowPort
{
public:
    void showAppWindow() override { ++shown; }
    int shown = 0;
};

} // namespace zarvelo::test
