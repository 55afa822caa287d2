#pragma once

#include "protocol/http/http_parser.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace zarvelo::protocol {

// A server may send interim replies (1xx, such as "100 Continue") before its final one, also
// while the request body is still on its way; they are no answer to the request.
enum class ReplyFront {
    // Nothing yet, or the start of what may still be an interim reply: keep sending, wait.
    Pending,
    // The final reply has begun (or bytes that are no reply at all, for the parser to report).
    Final,
    // More interim replies than one request may carry: a peer that keeps sending them only
    // keeps the caller busy.
    TooMany,
};

inline constexpr int kMaxInterimReplies = 32;

// Drops the complete interim replies at the front of `in`, counting them in `seen`.
// `headerLimit` caps one reply's head.
ReplyFront dropInterimReplies(QByteArray &in, int &seen, std::uint32_t headerLimit);

// Reads the reply to one request from the bytes its connection delivers, in pieces of any
// size: interim replies are skipped, the final one's head and body are collected within
// the limits.
class ReplyReader
{
public:
    enum class Result { Reading, Done, Malformed, TooLarge };

    ReplyReader(std::uint32_t headerLimit, std::uint64_t bodyLimit, bool headOnly);

    // Whether the final reply has begun in `in` (a refusal that arrives while the request
    // body is still being sent); interim replies before it are taken off `in`.
    bool finalReplyBegun(QByteArray &in);
    // Takes what it can from the front of `in`.
    Result feed(QByteArray &in);
    // The connection closed: Done when that ends the reply (a body that runs to the close).
    Result feedEof();

    QString errorText() const;
    int status() const { return m_parser.status(); }
    const std::vector<std::pair<QByteArray, QByteArray>> &headers() const
    {
        return m_parser.headers();
    }
    QByteArray &body() { return m_body; }
    bool keepAlive() const { return m_parser.keepAlive(); }

private:
    std::uint32_t m_headerLimit;
    HttpParser m_parser;
    QByteArray m_body;
    int m_interim = 0;
    bool m_finalBegun = false;
};

} // namespace zarvelo::protocol
