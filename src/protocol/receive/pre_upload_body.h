#pragma once

#include "core/peer_dtos.h"
#include "protocol/http/http_request.h"
#include "protocol/http/request_body.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace zarvelo::protocol {

// Bounds on a pre-upload body: its file list may be long, but its parse must stay cheap even
// for a caller that turns out not to be paired.
inline constexpr int kMaxPreUploadFiles = 20'000;
inline constexpr JsonBounds kPreUploadJsonBounds{
    .maxDepth = 32,
    .maxStringBytes = 1024 * 1024,
    .maxStringBytesInAll = 8 * 1024 * 1024,
    .maxWhitespaceRun = 64 * 1024,
    .maxObjectMembers = kMaxPreUploadFiles,
    // Up to nine keys and values a file as senders write them, and room besides.
    .maxValues = 20ull * kMaxPreUploadFiles + 1024,
};

// What a caller whose certificate is no paired peer's may send: such a request is refused
// whatever it says, so reading more of it over TLS would only cost the event loop. Room for
// over a thousand files as senders write them.
inline constexpr std::uint64_t kUnprovenPreUploadBodyLimit = 256 * 1024;

struct PreUploadBody
{
    // The request, or none: too large (413) when `tooLarge`, else malformed (400).
    std::optional<core::PreUploadRequestDto> request;
    bool tooLarge = false;
    // The body itself was longer than the limit it was read with (`tooLarge` is set too); the
    // rest of it was left unread.
    bool overReadLimit = false;
};

// Reads the whole body (up to `limit`) and decodes it on a worker thread, so a long or hostile
// body never holds up the event loop. Throws, as reading the text does, on bytes that do not
// decode in the body's charset (the server's generic 500).
QCoro::Task<PreUploadBody> readPreUploadRequest(HttpRequest &request,
                                                std::uint64_t limit = kPreUploadBodyLimit);

// The decoding step alone, on the calling thread.
PreUploadBody decodePreUploadBody(QByteArray bytes, const std::optional<QByteArray> &charset);

} // namespace zarvelo::protocol
