#pragma once

#include "core/clock.h"
#include "core/device.h"
#include "core/peer_dtos.h"

#include "protocol/http/http_request.h"
#include "protocol/http/http_response.h"
#include "protocol/server/peer_route_ports.h"
#include "protocol/server/rate_limiter.h"
#include "protocol/server/route_table.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace zarvelo::protocol {

struct PeerRoutesDependencies
{
    std::shared_ptr<DeviceRegistrar> registrar;
    std::shared_ptr<FavoriteEndpoints> favorites;
    // Null where there is no window to bring forward.
    std::shared_ptr<AppWindowPort> window;
    std::function<void(const QString &line)> peerLog;
    core::DeviceRawInfo deviceInfo;
    QString applicationId;
    bool desktopPlatform = true;
};

// The info, hello, notify and show routes. One object for the life of the server's owner,
// so the rate buckets of info, hello and notify survive stops and restarts. Each check runs in its
// order and the first that fails decides the reply.
class PeerRoutes : public std::enable_shared_from_this<PeerRoutes>
{
public:
    PeerRoutes(const core::Clock &clock, PeerRoutesDependencies dependencies);

    QCoro::Task<HttpResponse> handleInfo(RouteValues values, HttpRequest &request);
    QCoro::Task<HttpResponse> handleHello(RouteValues values, HttpRequest &request);
    QCoro::Task<HttpResponse> handleNotify(RouteValues values, HttpRequest &request);
    QCoro::Task<HttpResponse> handleShow(RouteValues values, HttpRequest &request);

    // This device's description while a server runs with `values`.
    core::RegisterDto ownRegisterDto(const RouteValues &values) const;

    RateLimiter &infoLimiter() { return m_infoLimiter; }
    RateLimiter &helloLimiter() { return m_helloLimiter; }
    RateLimiter &notifyLimiter() { return m_notifyLimiter; }

private:
    QCoro::Task<> announceBack(QString address, int port);

    PeerRoutesDependencies m_deps;
    RateLimiter m_infoLimiter;
    RateLimiter m_helloLimiter;
    RateLimiter m_notifyLimiter;
};

// The info, hello, notify and show routes of `routes` in `handlers`.
void addPeerRoutes(RouteHandlers &handlers, std::shared_ptr<PeerRoutes> routes);

// True for 127.0.0.0/8 and ::1 (also written as an IPv4-mapped address).
bool isLoopbackAddress(const QString &address);

// Compares two texts in a time that does not depend on where they differ.
bool constantTimeEquals(const QString &left, const QString &right);

} // namespace zarvelo::protocol
