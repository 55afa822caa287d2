/*
 * Keeps routes in the order they were added and scans them linearly, so the first of two equal
 * routes answers.
 */
#include "protocol/http/router.h"

namespace zarvelo::protocol {

void Router::add(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.push_back(Route{method, path, std::move(handler)});
}

// The returned pointer may go stale once add grows the list.
const Handler *Router::find(const QByteArray &method, const QString &path) const
{
    const QByteArray wanted = method == "HEAD" ? QByteArray("GET") : method;
    for (const Route &route : m_routes)
        if (route.method == wanted && route.path == path)
            return &route.handler;
    return nullptr;
}

} // namespace zarvelo::protocol
