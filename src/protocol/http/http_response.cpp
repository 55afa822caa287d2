/*
 * Builds HTTP/1.1 replies as plain values and turns them into the bytes to write. text and
 * replyJson fill a HttpResponse with status, content type and body, and the two fixed answers go
 * through text. Nothing is formatted for the wire until serializeResponse, which takes the status
 * words from reasonPhrase and derives the length header from the body.
 */
#include "protocol/http/http_response.h"

namespace zarvelo::protocol {

HttpResponse HttpResponse::text(int status, const QByteArray &text)
{
    return HttpResponse{status, QByteArrayLiteral("text/plain; charset=utf-8"), text};
}

// A message wins over a body passed with it, and a code passed without a message is dropped. The
// status goes only into the response, not into the JSON.
HttpResponse replyJson(int status, const std::optional<nlohmann::ordered_json> &body,
                       const std::optional<QString> &message, const std::optional<QString> &code)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (message) {
        json["message"] = message->toStdString();
        if (code)
            json["code"] = code->toStdString();
    } else if (body) {
        json = *body;
    }
    return HttpResponse{status, QByteArrayLiteral("application/json"),
                        QByteArray::fromStdString(json.dump())};
}

HttpResponse routeNotFound()
{
    return HttpResponse::text(404, QByteArrayLiteral("Route not found"));
}

HttpResponse internalServerError()
{
    return HttpResponse::text(500, QByteArrayLiteral("Internal Server Error"));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 423:
        return "Locked";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    // Statuses not listed fall back by range: 204 gives "OK", 418 gives "Error".
    default:
        return status < 400 ? "OK" : "Error";
    }
}

QByteArray serializeResponse(const HttpResponse &response, bool headOnly, bool closeAfter)
{
    QByteArray out;
    out.reserve(160 + (headOnly ? 0 : response.body.size()));
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
           "\r\n";
    if (!response.contentType.isEmpty())
        out += "content-type: " + response.contentType + "\r\n";
    // Counted from the body even when headOnly leaves it out; with a kept-open connection this
    // number is how the caller finds the end of the reply.
    out += "content-length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter)
        out += "connection: close\r\n";
    out += "\r\n";
    if (!headOnly)
        out += response.body;
    return out;
}

} // namespace zarvelo::protocol
