#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zarvelo::protocol {

// The body of one request as it arrives. Handlers pull it piece by piece, so an upload is
// never held whole in memory; whatever they leave unread makes the server close the
// connection after the reply.
class RequestBody
{
public:
    virtual ~RequestBody() = default;

    // The next piece, or none at the end of the body. Throws HttpError when the connection
    // breaks, stalls or sends a malformed body.
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;

    // The length the caller declared (Content-Length), none for a chunked body.
    virtual std::optional<std::uint64_t> declaredLength() const = 0;

    // Whether the whole body has been read.
    virtual bool finished() const = 0;
};

struct HttpRequest
{
    QByteArray method;
    QString path;
    // Query values in the order sent, percent-decoded.
    std::vector<std::pair<QString, QString>> query;
    // Header names lower-cased, values as sent.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // The caller's IPv4 address as dotted text.
    QString remoteAddress;
    // The certificate the caller presented in the handshake, if any. It was not checked
    // against any authority: a route that cares compares its fingerprint.
    std::optional<QSslCertificate> peerCertificate;
    RequestBody *body = nullptr;

    std::optional<QString> queryValue(const QString &name) const;
    std::optional<QByteArray> header(const QByteArray &lowerCaseName) const;
};

// Splits "a=1&b=2" into decoded pairs; '+' stands for a space as in forms.
std::vector<std::pair<QString, QString>> parseQuery(const QByteArray &query);

} // namespace zarvelo::protocol
