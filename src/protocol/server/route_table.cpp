#include "protocol/server/route_table.h"

namespace zarvelo::protocol {

namespace {

QString routePath(const char *name)
{
    return QStringLiteral("/vondex/talvic/") + QLatin1String(name);
}

template <typename Owner, typename Method>
Handler bind(std::shared_ptr<Owner> owner, Method method, const RouteValues &values)
{
    return [owner = std::move(owner), method, values](HttpRequest &request) {
        return ((*owner).*method)(values, request);
    };
}

} // namespace

void registerRoutes(Router &router, const RouteValues &values, std::shared_ptr<PeerRoutes> peer,
                    std::shared_ptr<ReceiveRoutes> receive)
{
    router.get(routePath("info"), bind(peer, &PeerRoutes::handleInfo, values));
    router.post(routePath("hello"), bind(peer, &PeerRoutes::handleHello, values));
    if (receive)
        router.post(routePath("pair"), bind(receive, &ReceiveRoutes::handlePair, values));
    router.post(routePath("notify"), bind(peer, &PeerRoutes::handleNotify, values));
    if (receive) {
        router.post(routePath("pre-upload"),
                    bind(receive, &ReceiveRoutes::handlePreUpload, values));
        router.post(routePath("upload"), bind(receive, &ReceiveRoutes::handleUpload, values));
        router.post(routePath("cancel"), bind(receive, &ReceiveRoutes::handleCancel, values));
    }
    router.post(routePath("show"), bind(peer, &PeerRoutes::handleShow, values));
}

} // namespace zarvelo::protocol
