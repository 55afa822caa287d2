#pragma once

#include "protocol/http/http_request.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace zarvelo::protocol {

// The cap on the small JSON bodies (hello, pair, notify).
inline constexpr std::uint64_t kSmallBodyLimit = 65'536;
// The cap on a pre-upload body: its file list may be long, but not without end.
inline constexpr std::uint64_t kPreUploadBodyLimit = 16ull * 1024 * 1024;

// The whole body as bytes, or none as soon as it is known to exceed `limit` (declared length
// first, then the running count; the rest is left unread). Never holds more than `limit`.
QCoro::Task<std::optional<QByteArray>> readBodyUpTo(HttpRequest &request, std::uint64_t limit);

// The small bodies: strict UTF-8 text, or none above 65,536 bytes (413 "Request body too
// large"). Throws on bytes that are not UTF-8, which the server answers with its 500.
QCoro::Task<std::optional<QString>> readLimitedBody(HttpRequest &request);

// The pre-upload body: text in the character set the content type names (strict UTF-8 when
// it names none), or none above 16 MiB. Throws on undecodable bytes or an unknown charset.
QCoro::Task<std::optional<QString>> readPreUploadBody(HttpRequest &request);

// The body text as a JSON object, or none when it is not JSON or not an object (400 "Request
// body malformed"). Keys keep their order.
std::optional<nlohmann::ordered_json> decodeJsonObject(const QString &text);

// Strict UTF-8; throws std::runtime_error on any invalid sequence.
QString decodeUtf8Strict(const QByteArray &bytes);

} // namespace zarvelo::protocol
