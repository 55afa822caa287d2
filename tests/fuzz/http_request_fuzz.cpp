// The server's request head parser and body readers on bytes cut into arbitrary pieces:
// the outcome must not depend on how the bytes were cut, and the body readers must give the
// body the parser found, or none when it is over their limit.
#include "fuzz_support.h"

#include "protocol/http/http_parser.h"
#include "protocol/http/http_request.h"
#include "protocol/http/request_body.h"

#include <deque>
#include <stdexcept>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kBodyLimit = 256 * 1024;

struct Parsed
{
    HttpParser::Result last = HttpParser::Result::NeedMore;
    bool headerDone = false;
    bool done = false;
    QByteArray method;
    QByteArray target;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<std::uint64_t> declared;
    QByteArray body;

    bool operator==(const Parsed &) const = default;
};

// Feeds the pieces as the server does: parse what is there, then wait for more.
Parsed parse(const std::vector<QByteArray> &pieces)
{
    HttpParser parser(HttpParser::Kind::Request, kHeaderLimit);
    parser.setBodyLimit(kBodyLimit);
    Parsed out;
    QByteArray in;
    for (const QByteArray &piece : pieces) {
        in += piece;
        while (!parser.done() && !in.isEmpty()) {
            qsizetype used = 0;
            out.last = parser.feed(in, used);
            dropConsumed(in, used);
            for (const QByteArray &body : parser.takePieces())
                out.body += body;
            if (out.last != HttpParser::Result::Progress)
                break;
        }
        if (out.last != HttpParser::Result::Progress && out.last != HttpParser::Result::NeedMore)
            break;
    }
    out.headerDone = parser.headerDone();
    out.done = parser.done();
    if (out.headerDone) {
        out.method = parser.method();
        out.target = parser.target();
        out.headers = parser.headers();
        out.declared = parser.contentLength();
    }
    // A failure stops at the same point however the bytes came; what it leaves is no result.
    if (out.last != HttpParser::Result::Progress && out.last != HttpParser::Result::NeedMore)
        out.body.clear();
    else
        out.last = HttpParser::Result::Progress;
    return out;
}

class PiecesBody final : public RequestBody
{
public:
    PiecesBody(std::vector<QByteArray> pieces, std::optional<std::uint64_t> declared)
        : m_pieces(pieces.begin(), pieces.end())
        , m_declared(declared)
    {}
    QCoro::Task<std::optional<QByteArray>> next() override
    {
        if (m_pieces.empty())
            co_return std::nullopt;
        QByteArray piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        co_return piece;
    }
    std::optional<std::uint64_t> declaredLength() const override { return m_declared; }
    bool finished() const override { return m_pieces.empty(); }

private:
    std::deque<QByteArray> m_pieces;
    std::optional<std::uint64_t> m_declared;
};

HttpRequest requestOf(const Parsed &parsed, RequestBody &body)
{
    HttpRequest request;
    request.method = parsed.method;
    const qsizetype question = parsed.target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? parsed.target : parsed.target.left(question));
    if (question >= 0)
        request.query = parseQuery(parsed.target.mid(question + 1));
    request.headers = parsed.headers;
    request.body = &body;
    return request;
}

void readBodies(const Parsed &parsed, std::uint8_t seed)
{
    const std::uint64_t limit = 1 + seed * 97u;
    {
        PiecesBody body(zarvelo::fuzz::cut(parsed.body, seed), parsed.declared);
        HttpRequest request = requestOf(parsed, body);
        const auto read = zarvelo::fuzz::finish(readBodyUpTo(request, limit));
        const bool fits = std::uint64_t(parsed.body.size()) <= limit &&
                          (!parsed.declared || *parsed.declared <= limit);
        if (read.has_value() != fits || (read && *read != parsed.body))
            zarvelo::fuzz::broken("readBodyUpTo gave another body than the parser");
        (void)request.queryValue(QStringLiteral("sessionId"));
    }
    {
        PiecesBody body(zarvelo::fuzz::cut(parsed.body, seed), parsed.declared);
        HttpRequest request = requestOf(parsed, body);
        try {
            const auto text = zarvelo::fuzz::finish(readLimitedBody(request));
            if (text)
                decodeJsonObject(*text);
        } catch (const std::runtime_error &) {
            // Not UTF-8: the server answers 500.
        }
    }
    {
        PiecesBody body(zarvelo::fuzz::cut(parsed.body, seed), parsed.declared);
        HttpRequest request = requestOf(parsed, body);
        try {
            zarvelo::fuzz::finish(readPreUploadBody(request));
        } catch (const std::runtime_error &) {
            // Undecodable bytes or an unknown charset: the server answers 500.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    zarvelo::fuzz::ensureApplication();
    const auto input = zarvelo::fuzz::seeded(data, size);
    const Parsed whole = parse({input.bytes});
    const Parsed pieces = parse(zarvelo::fuzz::cut(input.bytes, input.seed));
    // A head that never ends may be refused as soon as a piece shows it is broken, or only
    // waited on: either way nothing of it is served.
    const auto unfinished = [](const Parsed &p) { return !p.headerDone; };
    const auto failed = [](const Parsed &p) { return p.last != HttpParser::Result::Progress; };
    const bool sameFate = (unfinished(whole) && failed(pieces)) || (failed(whole) && unfinished(pieces));
    if (!(whole == pieces) && !sameFate)
        zarvelo::fuzz::broken("the request parsed differently when cut into pieces");
    if (whole.done && whole.last == HttpParser::Result::Progress)
        readBodies(whole, input.seed);
    return 0;
}
