#include "protocol/http/request_body.h"

#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zarvelo::protocol {

QCoro::Task<std::optional<QByteArray>> readBodyUpTo(HttpRequest &request, std::uint64_t limit)
{
    const auto declared = request.body->declaredLength();
    if (declared && *declared > limit)
        co_return std::nullopt;
    QByteArray bytes;
    // Room for the whole declared body at once, rather than a buffer that doubles past it.
    if (declared)
        bytes.reserve(qsizetype(*declared));
    while (auto piece = co_await request.body->next()) {
        if (std::uint64_t(bytes.size()) + std::uint64_t(piece->size()) > limit)
            co_return std::nullopt;
        bytes += *piece;
    }
    co_return bytes;
}

QString decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("Request body is not valid UTF-8");
    return text;
}

namespace {

using Json = nlohmann::ordered_json;

// Builds the tree from the parser's events, checking each against the bounds first (an event
// that answers false ends parsing at once). Members of a large object are found through an
// index rather than the library's linear search, which would make a long file list cost time
// that grows with the square of its length; a repeated key keeps its first place and takes
// the later value, as the library's own parse does.
class BoundedTreeBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit BoundedTreeBuilder(const JsonBounds &bounds)
        : m_bounds(bounds)
    {}

    Json root;
    bool tooLarge = false;

    bool null() { return counted() && place(Json()); }
    bool boolean(bool value) { return counted() && place(Json(value)); }
    bool number_integer(number_integer_t value) { return counted() && place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return counted() && place(Json(value)); }
    bool number_float(number_float_t value, const string_t &)
    {
        return counted() && place(Json(value));
    }
    bool string(string_t &value) { return counted() && place(Json(std::move(value))); }
    // Text never holds binary values.
    bool binary(binary_t &) { return false; }
    bool start_object(std::size_t) { return opened(Json::object()); }
    bool start_array(std::size_t) { return opened(Json::array()); }
    bool end_object() { return closed(); }
    bool end_array() { return closed(); }

    bool key(string_t &name)
    {
        if (!counted())
            return false;
        Open &object = m_open.back();
        // The plain list underneath, so nothing searches it but this.
        auto &members =
            static_cast<Json::object_t::Container &>(object.value->get_ref<Json::object_t &>());
        if (object.index.empty() && members.size() >= kIndexFrom) {
            for (std::size_t i = 0; i < members.size(); ++i)
                object.index.emplace(members[i].first, i);
        }
        if (!object.index.empty()) {
            const auto [at, added] = object.index.emplace(name, members.size());
            if (!added) {
                m_slot = &members[at->second].second;
                return true;
            }
        } else {
            for (auto &member : members) {
                if (member.first == name) {
                    m_slot = &member.second;
                    return true;
                }
            }
        }
        if (members.size() >= m_bounds.maxObjectMembers) {
            tooLarge = true;
            return false;
        }
        members.emplace_back(std::move(name), Json());
        m_slot = &members.back().second;
        return true;
    }

    // Not JSON: malformed.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

private:
    // Below this many members a linear search is the cheaper one.
    static constexpr std::size_t kIndexFrom = 16;

    struct Open
    {
        Json *value;
        std::unordered_map<std::string, std::size_t> index;
    };

    bool counted()
    {
        if (++m_values <= m_bounds.maxValues)
            return true;
        tooLarge = true;
        return false;
    }
    // Puts a value where the parser is: the root, the end of the open array, or the slot of
    // the key just read. Containers already open never move: their parents grow only once
    // they are closed.
    Json *placed(Json &&value)
    {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &container = *m_open.back().value;
        if (container.is_array()) {
            auto &elements = container.get_ref<Json::array_t &>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *m_slot = std::move(value);
        return m_slot;
    }
    bool place(Json &&value) { return placed(std::move(value)) != nullptr; }
    bool opened(Json &&empty)
    {
        if (!counted())
            return false;
        if (m_open.size() >= std::size_t(m_bounds.maxDepth))
            return false; // too deep: malformed, not too large
        m_open.push_back(Open{placed(std::move(empty)), {}});
        return true;
    }
    bool closed()
    {
        m_open.pop_back();
        return true;
    }

    const JsonBounds &m_bounds;
    std::uint64_t m_values = 0;
    std::vector<Open> m_open;
    Json *m_slot = nullptr;
};

// A first pass over the bytes alone, since the parser holds a string, or a run of
// whitespace, whole before anything can look at it. Lengths are counted as written (an
// escape counts its every byte).
bool stringsFit(std::string_view text, const JsonBounds &bounds)
{
    bool inString = false;
    bool escaped = false;
    std::uint64_t length = 0;
    std::uint64_t total = 0;
    std::uint64_t blank = 0;
    for (const char c : text) {
        if (!inString) {
            const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            blank = space ? blank + 1 : 0;
            if (blank > bounds.maxWhitespaceRun)
                return false;
            inString = c == '"';
            length = 0;
            continue;
        }
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = false;
            continue;
        }
        if (++length > bounds.maxStringBytes || ++total > bounds.maxStringBytesInAll)
            return false;
    }
    return true;
}

} // namespace

BoundedJson decodeBoundedJsonObject(std::string_view utf8, const JsonBounds &bounds)
{
    BoundedJson result;
    if (!stringsFit(utf8, bounds)) {
        result.tooLarge = true;
        return result;
    }
    BoundedTreeBuilder builder(bounds);
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder)) {
        result.tooLarge = builder.tooLarge;
        return result;
    }
    if (builder.root.is_object())
        result.object = std::move(builder.root);
    return result;
}

std::optional<nlohmann::ordered_json> decodeJsonObject(const QString &text)
{
    const std::string utf8 = text.toStdString();
    return decodeBoundedJsonObject(utf8, JsonBounds{}).object;
}

QCoro::Task<std::optional<QString>> readLimitedBody(HttpRequest &request)
{
    const auto bytes = co_await readBodyUpTo(request, kSmallBodyLimit);
    if (!bytes)
        co_return std::nullopt;
    co_return decodeUtf8Strict(*bytes);
}

std::optional<QByteArray> charsetOf(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return std::nullopt;
    for (const QByteArray &param : contentType->split(';')) {
        const QByteArray trimmed = param.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            QByteArray value = trimmed.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return std::nullopt;
}

QByteArray jsonTextAsUtf8(QByteArray bytes, const std::optional<QByteArray> &charset)
{
    if (!charset || charset->compare("utf-8", Qt::CaseInsensitive) == 0 ||
        charset->compare("utf8", Qt::CaseInsensitive) == 0) {
        // Checked in pieces that end between characters, so a long body never exists twice
        // over as UTF-16 text. The JSON parser skips a leading byte order mark as the
        // decoder would.
        constexpr qsizetype kPiece = 64 * 1024;
        qsizetype at = 0;
        while (at < bytes.size()) {
            qsizetype end = std::min(at + kPiece, bytes.size());
            for (int back = 0; back < 3 && end < bytes.size() && end > at + 1 &&
                               (quint8(bytes[end]) & 0xC0) == 0x80;
                 ++back)
                --end;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoding happens as the result becomes text.
            const QString piece = decoder.decode(QByteArrayView(bytes).sliced(at, end - at));
            if (decoder.hasError())
                throw std::runtime_error("Request body is not valid UTF-8");
            at = end;
        }
        return bytes;
    }
    QStringDecoder decoder(charset->constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw std::runtime_error("Unsupported request charset: " + charset->toStdString());
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("Request body does not match its charset");
    bytes = {};
    return text.toUtf8();
}

QCoro::Task<std::optional<QString>> readPreUploadBody(HttpRequest &request)
{
    const auto bytes = co_await readBodyUpTo(request, kPreUploadBodyLimit);
    if (!bytes)
        co_return std::nullopt;
    const auto charset = charsetOf(request.header("content-type"));
    if (!charset || charset->compare("utf-8", Qt::CaseInsensitive) == 0 ||
        charset->compare("utf8", Qt::CaseInsensitive) == 0)
        co_return decodeUtf8Strict(*bytes);
    QStringDecoder decoder(charset->constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw std::runtime_error("Unsupported request charset: " + charset->toStdString());
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        throw std::runtime_error("Request body does not match its charset");
    co_return text;
}

} // namespace zarvelo::protocol
