#pragma once

#include "protocol/http/http_request.h"
#include "protocol/http/http_response.h"
#include "protocol/http/router.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zarvelo::protocol {

// What one start of the server hands every route: who this device says it is while that
// server runs. A change of alias or port takes a restart.
struct RouteValues
{
    QString alias;
    QString fingerprint;
    int port = 0;
};

// The one shape in which every route of the peer API is handled.
using RouteHandler =
    std::function<QCoro::Task<HttpResponse>(const RouteValues &values, HttpRequest &request)>;

// One handler per route; the owner of each side fills in its own.
struct RouteHandlers
{
    RouteHandler info;
    RouteHandler hello;
    RouteHandler pair;
    RouteHandler notify;
    RouteHandler preUpload;
    RouteHandler upload;
    RouteHandler cancel;
    RouteHandler show;
};

// Puts the peer API on a fresh router, in its order: info, hello, pair, notify, pre-upload,
// upload, cancel, show. Each handler gets `values` with every request; a route without a
// handler is left out, so its path answers 404 "Route not found".
void registerRoutes(Router &router, const RouteValues &values, const RouteHandlers &handlers);

} // namespace zarvelo::protocol
