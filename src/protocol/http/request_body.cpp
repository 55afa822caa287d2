#include "protocol/http/request_body.h"

#include <QStringDecoder>

#include <stdexcept>

namespace zarvelo::protocol {

QCoro::Task<std::optional<QByteArray>> readBodyUpTo(HttpRequest &request, std::uint64_t limit)
{
    const auto declared = request.body->declaredLength();
    if (declared && *declared > limit)
        co_return std::nullopt;
    QByteArray bytes;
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

std::optional<nlohmann::ordered_json> decodeJsonObject(const QString &text)
{
    auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

QCoro::Task<std::optional<QString>> readLimitedBody(HttpRequest &request)
{
    const auto bytes = co_await readBodyUpTo(request, kSmallBodyLimit);
    if (!bytes)
        co_return std::nullopt;
    co_return decodeUtf8Strict(*bytes);
}

namespace {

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

} // namespace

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
