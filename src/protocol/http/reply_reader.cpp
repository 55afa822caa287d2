#include "protocol/http/reply_reader.h"

namespace zarvelo::protocol {
namespace {

// "HTTP/1.1 " comes before the status code's first digit.
constexpr qsizetype kStatusAt = 9;

bool isInterim(int status)
{
    // 101 answers an upgrade, which this client never asks for: it is no interim reply.
    return status >= 100 && status <= 199 && status != 101;
}

} // namespace

ReplyFront dropInterimReplies(QByteArray &in, int &seen, std::uint32_t headerLimit)
{
    while (!in.isEmpty()) {
        if (in.size() <= kStatusAt)
            return QByteArray("HTTP/1.").startsWith(in.left(7)) ? ReplyFront::Pending
                                                                 : ReplyFront::Final;
        if (!in.startsWith("HTTP/1.") || in[kStatusAt] != '1')
            return ReplyFront::Final;
        HttpParser head(HttpParser::Kind::Response, headerLimit);
        qsizetype used = 0;
        const HttpParser::Result result = head.feed(in, used);
        if (result == HttpParser::Result::Error || result == HttpParser::Result::HeaderTooLarge)
            return ReplyFront::Final;
        // The parser may take part of a head that is not complete yet.
        if (!head.headerDone())
            return ReplyFront::Pending;
        if (!isInterim(head.status()))
            return ReplyFront::Final;
        if (++seen > kMaxInterimReplies)
            return ReplyFront::TooMany;
        dropConsumed(in, used);
    }
    return ReplyFront::Pending;
}

ReplyReader::ReplyReader(std::uint32_t headerLimit, std::uint64_t bodyLimit, bool headOnly)
    : m_headerLimit(headerLimit)
    , m_parser(HttpParser::Kind::Response, headerLimit)
{
    m_parser.setBodyLimit(bodyLimit);
    m_parser.setSkipBody(headOnly);
}

bool ReplyReader::finalReplyBegun(QByteArray &in)
{
    if (!m_finalBegun)
        m_finalBegun = dropInterimReplies(in, m_interim, m_headerLimit) != ReplyFront::Pending;
    return m_finalBegun;
}

ReplyReader::Result ReplyReader::feed(QByteArray &in)
{
    // Counted here or while the request was still being sent.
    if (m_interim > kMaxInterimReplies)
        return Result::Malformed;
    while (!m_parser.done()) {
        if (in.isEmpty())
            return Result::Reading;
        // Once the final reply has begun its parser may hold part of its head: the bytes
        // after that part are never the start of another reply.
        if (!m_finalBegun) {
            const ReplyFront front = dropInterimReplies(in, m_interim, m_headerLimit);
            if (front == ReplyFront::TooMany)
                return Result::Malformed;
            if (front == ReplyFront::Pending)
                return Result::Reading;
            m_finalBegun = true;
        }
        qsizetype used = 0;
        const HttpParser::Result result = m_parser.feed(in, used);
        dropConsumed(in, used);
        for (const QByteArray &piece : m_parser.takePieces())
            m_body += piece;
        if (result == HttpParser::Result::BodyTooLarge)
            return Result::TooLarge;
        if (result == HttpParser::Result::Error || result == HttpParser::Result::HeaderTooLarge)
            return Result::Malformed;
        if (result != HttpParser::Result::Progress)
            return Result::Reading;
    }
    return Result::Done;
}

ReplyReader::Result ReplyReader::feedEof()
{
    if (m_parser.done())
        return Result::Done;
    if (m_parser.headerDone() && m_parser.needEof() &&
        m_parser.feedEof() == HttpParser::Result::Progress)
        return Result::Done;
    return Result::Reading;
}

QString ReplyReader::errorText() const
{
    if (m_interim > kMaxInterimReplies)
        return QStringLiteral("too many interim replies");
    return m_parser.errorText();
}

} // namespace zarvelo::protocol
