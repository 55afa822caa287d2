#pragma once

#include "protocol/http/http_request.h"
#include "protocol/http/http_response.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace zarvelo::protocol {

using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest &)>;

// Method + exact path to handler; no path parameters. A GET route also answers HEAD.
class Router
{
public:
    void add(const QByteArray &method, const QString &path, Handler handler);
    void get(const QString &path, Handler handler) { add("GET", path, std::move(handler)); }
    void post(const QString &path, Handler handler) { add("POST", path, std::move(handler)); }

    // The handler for a request, or null when no route matches.
    const Handler *find(const QByteArray &method, const QString &path) const;

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace zarvelo::protocol
