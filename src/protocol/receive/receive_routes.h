#pragma once

#include "protocol/http/http_request.h"
#include "protocol/http/http_response.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace zarvelo::protocol {

// What one start of the server hands every route: who this device says it is while that
// server runs. A change of alias or port takes a restart.
struct RouteValues
{
    QString alias;
    QString fingerprint;
    int port = 0;
};

// The receiving side of the server (pairing prompts, the receive session and its files),
// plugged into the route table by its owner. The table registers these four routes in
// their places only while receive routes are plugged in; without them the paths answer
// 404 "Route not found".
class ReceiveRoutes
{
public:
    virtual ~ReceiveRoutes() = default;

    virtual QCoro::Task<HttpResponse> handlePair(RouteValues values, HttpRequest &request) = 0;
    virtual QCoro::Task<HttpResponse> handlePreUpload(RouteValues values, HttpRequest &request) = 0;
    virtual QCoro::Task<HttpResponse> handleUpload(RouteValues values, HttpRequest &request) = 0;
    virtual QCoro::Task<HttpResponse> handleCancel(RouteValues values, HttpRequest &request) = 0;

    // Part of every stop, before the server closes: ends the current receive session
    // without a statistics line.
    virtual QCoro::Task<> closeReceiveSession() = 0;
};

} // namespace zarvelo::protocol
