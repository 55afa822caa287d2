#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zarvelo::protocol {

// Incremental HTTP/1.1 parser for one message, request or response. Bytes go in as they
// arrive; the head becomes readable once complete and body bytes come out as pieces,
// whether the sender used Content-Length or chunked encoding.
class HttpParser
{
public:
    enum class Kind { Request, Response };
    enum class Result { Progress, NeedMore, Error, HeaderTooLarge, BodyTooLarge };

    HttpParser(Kind kind, std::uint32_t headerLimit);
    ~HttpParser();
    HttpParser(const HttpParser &) = delete;
    HttpParser &operator=(const HttpParser &) = delete;

    // Caps the body: a declared or running length above it ends parsing with BodyTooLarge.
    void setBodyLimit(std::optional<std::uint64_t> limit);
    // A reply to HEAD has no body whatever its headers say.
    void setSkipBody(bool skip);

    // Parses what it can from the front of `data`; `consumed` tells how much to drop (with
    // dropConsumed). A body piece may share `data` itself.
    Result feed(const QByteArray &data, qsizetype &consumed);
    // The sender closed the connection: ends a body that runs until the close.
    Result feedEof();

    bool headerDone() const;
    bool done() const;
    bool keepAlive() const;
    bool needEof() const;
    std::optional<std::uint64_t> contentLength() const;
    QString errorText() const;

    // Head fields, valid once headerDone().
    const QByteArray &method() const;
    const QByteArray &target() const;
    int status() const;
    // Names lower-cased.
    const std::vector<std::pair<QByteArray, QByteArray>> &headers() const;

    // Body pieces parsed so far and not yet taken.
    std::vector<QByteArray> takePieces();
    bool hasPieces() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Drops the first `consumed` bytes of `data`. All of them go without a copy, even while a body
// piece still shares them.
void dropConsumed(QByteArray &data, qsizetype consumed);

} // namespace zarvelo::protocol
