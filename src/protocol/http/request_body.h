#pragma once

#include "protocol/http/http_request.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string_view>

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

// The charset parameter of a content type, when it names one.
std::optional<QByteArray> charsetOf(const std::optional<QByteArray> &contentType);

// Body bytes in `charset` (strict UTF-8 when none) as UTF-8 JSON text. Throws, as reading
// the text would, on undecodable bytes or an unknown charset. Runs on any thread.
QByteArray jsonTextAsUtf8(QByteArray bytes, const std::optional<QByteArray> &charset);

// Bounds on what a JSON body may make the parser build, far above any honest request: beyond
// them parsing stops at once, so a hostile body costs neither time nor memory.
struct JsonBounds
{
    // Nesting of arrays and objects; honest bodies nest three deep at most.
    int maxDepth = 32;
    // Bytes of any one string (key or value) as written, and of all strings together: the
    // parser holds each string whole before it hands it on, and the tree holds them all.
    std::uint64_t maxStringBytes = 1024 * 1024;
    std::uint64_t maxStringBytesInAll = 8 * 1024 * 1024;
    // Whitespace in one run between tokens: the parser keeps all it skipped since the last
    // string, number or literal.
    std::uint64_t maxWhitespaceRun = 64 * 1024;
    // Members of any one object (keys are looked up as they are stored, so a huge object
    // costs time far beyond its size).
    std::uint64_t maxObjectMembers = 65'536;
    // Values of every kind (objects, arrays, keys, strings, numbers, ...).
    std::uint64_t maxValues = 100'000;
};

struct BoundedJson
{
    // The object, or none when the text is not JSON, not an object, or out of bounds.
    std::optional<nlohmann::ordered_json> object;
    // The text went beyond the string, whitespace, member or value bounds (too deep counts as
    // malformed).
    bool tooLarge = false;
};

// UTF-8 JSON text as a JSON object (keys keep their order), within `bounds`.
BoundedJson decodeBoundedJsonObject(std::string_view utf8, const JsonBounds &bounds);

// The body text as a JSON object, or none when it is not JSON or not an object, or nests
// deeper than the default bound (400 "Request body malformed"). Keys keep their order.
std::optional<nlohmann::ordered_json> decodeJsonObject(const QString &text);

// Strict UTF-8; throws std::runtime_error on any invalid sequence.
QString decodeUtf8Strict(const QByteArray &bytes);

} // namespace zarvelo::protocol
