#pragma once

#include "core/persistence_service.h"
#include "protocol/peer_route_ports.h"

#include <memory>

namespace zarvelo::app {

// Serves the routes while the nearby-device registry is not part of the program: every
// peer may call, none is remembered, so a hello or an info request is answered and
// registers nothing.
class OpenDeviceRegistrar final : public protocol::DeviceRegistrar
{
public:
    bool isDiscoverable() const override { return true; }
    bool isKnownIp(const QString &) const override { return false; }
    void registerDevice(const core::Device &) override {}
    bool removeDevice(const QString &, const std::optional<QString> &) override { return false; }
};

// The stored favourites, read as they stand; an address change of a favourite is kept
// for the favourites service, which stores it, so nothing here rewrites the list.
class StoredFavoriteEndpoints final : public protocol::FavoriteEndpoints
{
public:
    explicit StoredFavoriteEndpoints(std::shared_ptr<core::PersistenceService> persistence)
        : m_persistence(std::move(persistence))
    {}

    std::vector<core::FavoriteDevice> favorites() const override
    {
        return m_persistence->getFavorites();
    }
    QCoro::Task<> updateFavoriteEndpoint(QString, QString, QString, int) override { co_return; }

private:
    std::shared_ptr<core::PersistenceService> m_persistence;
};

} // namespace zarvelo::app
