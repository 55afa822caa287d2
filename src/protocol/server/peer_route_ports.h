#pragma once

#include "core/device.h"
#include "core/favorite_device.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace zarvelo::protocol {

// What the server's routes and the send side need of the nearby-device registry. The
// registry implements it; tests put a hand-written fake in its place.
class DeviceRegistrar
{
public:
    virtual ~DeviceRegistrar() = default;

    // Whether discovery is allowed; the info, hello, pair and pre-upload routes refuse
    // with 404 "Not available" while it is off.
    virtual bool isDiscoverable() const = 0;
    virtual bool isKnownIp(const QString &ip) const = 0;
    // Records a peer that has just proved itself.
    virtual void registerDevice(const core::Device &device) = 0;
    // Asks the peer at the address who it is and follows its favourite; registers nothing.
    // None when discovery is off or the peer did not answer as expected.
    virtual QCoro::Task<std::optional<core::Device>>
    refreshDeviceInfo(QString ip, int port, std::optional<QString> expectedFingerprint) = 0;
    // After a connection error: registers the peer again when it still answers under its
    // certificate (true), else removes it, only if its address still holds that peer (false).
    virtual QCoro::Task<bool> recheckPeer(core::Device device) = 0;
};

// What the routes need of the favourites.
class FavoriteEndpoints
{
public:
    virtual ~FavoriteEndpoints() = default;

    // The favourites in the user's order.
    virtual std::vector<core::FavoriteDevice> favorites() const = 0;
    // Follows a favourite (by exact fingerprint) to a new alias, address or port; nothing
    // when no favourite has the fingerprint or nothing differs. Done once stored.
    virtual QCoro::Task<> updateFavoriteEndpoint(QString fingerprint, QString alias, QString ip,
                                                 int port) = 0;
};

// The one thing the server asks of the window: come forward (restore, show, focus).
class AppWindowPort
{
public:
    virtual ~AppWindowPort() = default;
    virtual void showAppWindow() = 0;
};

} // namespace zarvelo::protocol
