#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarvelo::protocol {

// One complete reply. Every reply of the peer API is small (JSON or a short text), so it is
// built whole and written after the handler returns.
struct HttpResponse
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;

    static HttpResponse text(int status, const QByteArray &text);
};

// The one way a route answers: {"message", "code"?} when a message is given, else the body,
// else {} — always JSON with the content type "application/json".
HttpResponse replyJson(int status, const std::optional<nlohmann::ordered_json> &body = std::nullopt,
                       const std::optional<QString> &message = std::nullopt,
                       const std::optional<QString> &code = std::nullopt);

// The framework's own plain-text answers.
HttpResponse routeNotFound();
HttpResponse internalServerError();

// Status line, headers and (unless `headOnly`) the body, ready for the socket. A HEAD reply
// carries the headers of the GET reply, Content-Length included.
QByteArray serializeResponse(const HttpResponse &response, bool headOnly, bool closeAfter);

QByteArray reasonPhrase(int status);

} // namespace zarvelo::protocol
