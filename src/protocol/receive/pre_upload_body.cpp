#include "protocol/receive/pre_upload_body.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace zarvelo::protocol {

namespace {

// Two at a time: decoding is brief, and a burst of large bodies must not multiply the memory
// they take while parsed.
QThreadPool &decodingPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

struct Decoded
{
    PreUploadBody body;
    std::optional<std::string> failure;
};

} // namespace

PreUploadBody decodePreUploadBody(QByteArray bytes, const std::optional<QByteArray> &charset)
{
    QByteArray text = jsonTextAsUtf8(std::move(bytes), charset);
    BoundedJson json =
        decodeBoundedJsonObject(std::string_view(text.constData(), std::size_t(text.size())),
                                kPreUploadJsonBounds);
    // The tree holds all that is needed now; the request grows again into text below.
    text = QByteArray();
    PreUploadBody result;
    result.tooLarge = json.tooLarge;
    if (!json.object)
        return result;
    try {
        auto dto = core::PreUploadRequestDto::fromMap(*json.object);
        for (const auto &[fileId, file] : dto.files) {
            if (file.size < 0)
                return result;
        }
        result.request = std::move(dto);
    } catch (const std::exception &) {
    }
    return result;
}

QCoro::Task<PreUploadBody> readPreUploadRequest(HttpRequest &request, std::uint64_t limit)
{
    std::optional<QByteArray> bytes = co_await readBodyUpTo(request, limit);
    if (!bytes)
        co_return PreUploadBody{std::nullopt, true, true};
    // The result stays with the worker's own record and is moved out here: a future's result
    // would be copied, on the event loop.
    auto decoded = std::make_shared<Decoded>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    decodingPool().start([promise, decoded, bytes = std::move(*bytes),
                          charset = charsetOf(request.header("content-type"))]() mutable {
        try {
            decoded->body = decodePreUploadBody(std::move(bytes), charset);
        } catch (const std::exception &error) {
            decoded->failure = error.what();
        }
        promise->finish();
    });
    co_await future;
    if (decoded->failure)
        throw std::runtime_error(*decoded->failure);
    co_return std::move(decoded->body);
}

} // namespace zarvelo::protocol
