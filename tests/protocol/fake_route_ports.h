#pragma once

#include "protocol/peer_route_ports.h"

#include <QStringList>

#include <vector>

namespace zarvelo::test {

// A registry that records what the routes ask of it.
class FakeDeviceRegistrar : public protocol::DeviceRegistrar
{
public:
    bool isDiscoverable() const override { return discoverable; }
    bool isKnownIp(const QString &ip) const override
    {
        for (const auto &device : registered)
            if (device.ip == ip)
                return true;
        return false;
    }
    void registerDevice(const core::Device &device) override { registered.push_back(device); }
    bool removeDevice(const QString &ip, const std::optional<QString> &expected) override
    {
        removed << ip + QLatin1Char('/') + expected.value_or(QString());
        return true;
    }

    bool discoverable = true;
    std::vector<core::Device> registered;
    QStringList removed;
};

// Favourites held in memory; endpoint updates are recorded as "fp alias ip port".
class FakeFavoriteEndpoints : public protocol::FavoriteEndpoints
{
public:
    std::vector<core::FavoriteDevice> favorites() const override { return list; }
    QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                         int port) override
    {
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
