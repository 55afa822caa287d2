/*
 * Binds the handlers that are set to their method and API path, wrapping each so that it receives
 * the route values along with the request.
 */
#include "protocol/server/route_table.h"

#include "core/enums.h"

namespace zarvelo::protocol {

void registerRoutes(Router &router, const RouteValues &values, const RouteHandlers &handlers)
{
    const auto add = [&](const QByteArray &method, QStringView name, const RouteHandler &handler) {
        if (!handler)
            return;
        // Handler and values are captured by copy, because the router calls this after
        // registerRoutes has returned.
        router.add(method, core::apiPath(name),
                   [handler, values](HttpRequest &request) { return handler(values, request); });
    };
    add("GET", u"info", handlers.info);
    add("POST", u"hello", handlers.hello);
    add("POST", u"pair", handlers.pair);
    add("POST", u"notify", handlers.notify);
    add("POST", u"pre-upload", handlers.preUpload);
    add("POST", u"upload", handlers.upload);
    add("POST", u"cancel", handlers.cancel);
    add("POST", u"show", handlers.show);
}

} // namespace zarvelo::protocol
