/*
 * Wraps Boost.Beast's push parser behind a class that shows no Beast type. The caller feeds bytes,
 * drops what was consumed and feeds the rest again; during each feed Beast calls back into the
 * implementation, which stores the head fields and queues body pieces until takePieces() hands
 * them over. Limits, errors and the need for more input come back as a Result. One parser handles
 * one message and is not reused for the next.
 */
#include "protocol/http/http_parser.h"

#include <QString>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

namespace zarvelo::protocol {

namespace http = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

// The non-template face of the two parser types. The results are plain fields here so that
// HttpParser can read them without knowing whether a request or a response is parsed.
struct HttpParser::Impl
{
    QByteArray method;
    QByteArray target;
    // Stays 0 for a request, just as `method` and `target` stay empty for a response.
    int status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::vector<QByteArray> pieces;
    QString error;

    virtual ~Impl() = default;
    virtual std::size_t put(const QByteArray &data, error_code &ec) = 0;
    virtual void putEof(error_code &ec) = 0;
    virtual bool headerDone() const = 0;
    virtual bool done() const = 0;
    virtual bool keepAlive() const = 0;
    virtual bool needEof() const = 0;
    virtual std::optional<std::uint64_t> contentLength() const = 0;
    virtual void bodyLimit(std::optional<std::uint64_t> limit) = 0;
    virtual void skip(bool value) = 0;
};

namespace {

QByteArray bytes(string_view view)
{
    // A deep copy, needed because Beast's views are good only during the callback that receives
    // them.
    return QByteArray(view.data(), qsizetype(view.size()));
}

template <bool isRequest>
class BeastParser final : public http::basic_parser<isRequest>, public HttpParser::Impl
{
public:
    explicit BeastParser(std::uint32_t headerLimit)
    {
        this->header_limit(headerLimit);
        // Beast starts with a finite body limit of its own; none lifts it, so bodies are uncapped
        // until bodyLimit() sets a cap.
        this->body_limit(boost::none);
    }

    std::size_t put(const QByteArray &data, error_code &ec) override
    {
        // Lets piece() recognise the caller's buffer during this call. It is reset afterwards
        // because `data` belongs to the caller and may be gone by the next feed.
        m_input = &data;
        const std::size_t used = http::basic_parser<isRequest>::put(
            boost::asio::const_buffer(data.constData(), std::size_t(data.size())), ec);
        m_input = nullptr;
        return used;
    }
    void putEof(error_code &ec) override { http::basic_parser<isRequest>::put_eof(ec); }
    bool headerDone() const override { return this->is_header_done(); }
    bool done() const override { return this->is_done(); }
    bool keepAlive() const override { return http::basic_parser<isRequest>::keep_alive(); }
    bool needEof() const override { return http::basic_parser<isRequest>::need_eof(); }
    std::optional<std::uint64_t> contentLength() const override
    {
        const auto length = http::basic_parser<isRequest>::content_length();
        return length ? std::optional<std::uint64_t>(*length) : std::nullopt;
    }
    void bodyLimit(std::optional<std::uint64_t> limit) override
    {
        if (limit)
            this->body_limit(*limit);
        else
            this->body_limit(boost::none);
    }
    // The qualified name matters: a plain skip(value) would find this method and call itself
    // without end.
    void skip(bool value) override { http::basic_parser<isRequest>::skip(value); }

private:
    void on_request_impl(http::verb, string_view methodText, string_view targetText, int,
                         error_code &) override
    {
        method = bytes(methodText);
        target = bytes(targetText);
    }
    void on_response_impl(int code, string_view, int, error_code &) override { status = code; }
    void on_field_impl(http::field, string_view name, string_view value, error_code &) override
    {
        // A repeated header gets an entry for each occurrence, in arrival order. Lower-casing the
        // name here lets lookups compare exactly.
        headers.emplace_back(bytes(name).toLower(), bytes(value));
    }
    // The base class declares this hook pure virtual, so it must exist even though there is
    // nothing to store; the other empty hooks are here for the same reason.
    void on_header_impl(error_code &) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t> &, error_code &) override {}
    std::size_t on_body_impl(string_view body, error_code &) override
    {
        if (!body.empty())
            pieces.push_back(piece(body));
        // Reports all bytes as taken. A smaller number would tell Beast that the rest is still to
        // be offered again.
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code &) override
    {
        if (!body.empty())
            pieces.push_back(piece(body));
        return body.size();
    }
    void on_finish_impl(error_code &) override {}

    // Body bytes as a piece of their own: the input itself (shared, not copied) when they are
    // all of it, as they are for most of a large body.
    QByteArray piece(string_view body) const
    {
        // Both start and length must match. For a 5-byte chunk, the input "hello" is shared as it
        // is, but "hello" followed by CR LF is 7 bytes long, so its 5 body bytes are copied.
        if (m_input && body.data() == m_input->constData() &&
            qsizetype(body.size()) == m_input->size())
            return *m_input;
        return bytes(body);
    }

    const QByteArray *m_input = nullptr;
};

} // namespace

HttpParser::HttpParser(Kind kind, std::uint32_t headerLimit)
{
    if (kind == Kind::Request)
        m_impl = std::make_unique<BeastParser<true>>(headerLimit);
    else
        m_impl = std::make_unique<BeastParser<false>>(headerLimit);
}

// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
HttpParser::~HttpParser() = default;

// Set the limit before any body bytes are parsed; Beast leaves a later change undefined.
void HttpParser::setBodyLimit(std::optional<std::uint64_t> limit)
{
    m_impl->bodyLimit(limit);
}
// Beast requires this before the first byte is fed.
void HttpParser::setSkipBody(bool skip)
{
    m_impl->skip(skip);
}

HttpParser::Result HttpParser::feed(const QByteArray &data, qsizetype &consumed)
{
    consumed = 0;
    // A finished parser must not be given more bytes. They stay unconsumed, perhaps as the start
    // of the next message, and Progress comes back with `consumed` at 0, so a feeding loop has to
    // test done() as well.
    if (m_impl->done())
        return Result::Progress;
    error_code ec;
    consumed = qsizetype(m_impl->put(data, ec));
    // Beast may take complete lines and still want more. That counts as Progress, so the caller
    // drops them and feeds the rest; with nothing taken, the same bytes must be offered again with
    // new ones appended.
    if (ec == http::error::need_more)
        return consumed > 0 ? Result::Progress : Result::NeedMore;
    if (ec == http::error::header_limit) {
        m_impl->error = QStringLiteral("header too large");
        return Result::HeaderTooLarge;
    }
    if (ec == http::error::body_limit) {
        m_impl->error = QStringLiteral("body too large");
        return Result::BodyTooLarge;
    }
    if (ec) {
        m_impl->error = QString::fromStdString(ec.message());
        return Result::Error;
    }
    return consumed > 0 || m_impl->done() ? Result::Progress : Result::NeedMore;
}

// Succeeds for a body that runs until the close, and then done() turns true. A close in the middle
// of a Content-Length or chunked body gives Error.
HttpParser::Result HttpParser::feedEof()
{
    error_code ec;
    m_impl->putEof(ec);
    if (ec) {
        m_impl->error = QString::fromStdString(ec.message());
        return Result::Error;
    }
    return Result::Progress;
}

bool HttpParser::headerDone() const
{
    return m_impl->headerDone();
}
bool HttpParser::done() const
{
    return m_impl->done();
}
// Like needEof() and contentLength(), this has a meaning only once headerDone() is true.
bool HttpParser::keepAlive() const
{
    return m_impl->keepAlive();
}
bool HttpParser::needEof() const
{
    return m_impl->needEof();
}
std::optional<std::uint64_t> HttpParser::contentLength() const
{
    return m_impl->contentLength();
}
QString HttpParser::errorText() const
{
    return m_impl->error;
}
const QByteArray &HttpParser::method() const
{
    return m_impl->method;
}
const QByteArray &HttpParser::target() const
{
    return m_impl->target;
}
int HttpParser::status() const
{
    return m_impl->status;
}
const std::vector<std::pair<QByteArray, QByteArray>> &HttpParser::headers() const
{
    return m_impl->headers;
}

// Moves the pieces out in arrival order and leaves the queue empty, so a second call without a
// feed between returns nothing.
std::vector<QByteArray> HttpParser::takePieces()
{
    return std::exchange(m_impl->pieces, {});
}
bool HttpParser::hasPieces() const
{
    return !m_impl->pieces.empty();
}

// With 10 bytes and 4 consumed, the last 6 move to the front; with 0 consumed nothing changes. If
// a body piece shares the buffer, remove() detaches first, so the piece keeps its bytes.
void dropConsumed(QByteArray &data, qsizetype consumed)
{
    if (consumed >= data.size())
        data.clear();
    else if (consumed > 0)
        data.remove(0, consumed);
}

} // namespace zarvelo::protocol
