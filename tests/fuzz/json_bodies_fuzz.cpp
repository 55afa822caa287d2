// The bounded JSON decoding of the bodies that callers send before they are known: pair,
// hello, notify and pre-upload. Whatever the bytes, the decoder answers a record, "too
// large" or "malformed", within its bounds; a record it accepts is well formed.
#include "fuzz_support.h"

#include "core/peer_dtos.h"
#include "protocol/http/request_body.h"
#include "protocol/receive/pre_upload_body.h"

#include <exception>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

template <typename Dto> void decodeSmallBody(const QString &text)
{
    const auto object = decodeJsonObject(text);
    if (!object)
        return;
    try {
        (void)Dto::fromMap(*object);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    zarvelo::fuzz::ensureApplication();
    const auto input = zarvelo::fuzz::seeded(data, size);
    const std::string_view utf8(input.bytes.constData(), std::size_t(input.bytes.size()));

    // Tight bounds on the same text: whatever is refused must be refused cheaply, and an
    // object that fits them is the same object under the loose ones.
    JsonBounds tight;
    tight.maxDepth = 1 + input.seed % 8;
    tight.maxStringBytes = 1 + input.seed;
    tight.maxStringBytesInAll = 4u * (1 + input.seed);
    tight.maxWhitespaceRun = 1 + input.seed % 16;
    tight.maxObjectMembers = 1 + input.seed % 32;
    tight.maxValues = 1 + input.seed;
    const BoundedJson small = decodeBoundedJsonObject(utf8, tight);
    const BoundedJson loose = decodeBoundedJsonObject(utf8, JsonBounds{});
    if (small.object && (!loose.object || *small.object != *loose.object))
        zarvelo::fuzz::broken("an object within tight bounds decoded otherwise under loose ones");
    if (small.object && small.tooLarge)
        zarvelo::fuzz::broken("an object was both decoded and too large");

    try {
        const QString text = decodeUtf8Strict(input.bytes);
        decodeSmallBody<core::RegisterDto>(text);
        decodeSmallBody<core::NotifyDto>(text);
        if (const auto object = decodeJsonObject(text)) {
            try {
                (void)core::decodePairDto(*object);
            } catch (const std::exception &) {
            }
        }
    } catch (const std::runtime_error &) {
        // Not UTF-8: refused before any JSON is read.
    }

    const std::optional<QByteArray> charsets[] = {std::nullopt, QByteArray("utf-8"),
                                                   QByteArray("utf-16le"), QByteArray("latin1")};
    try {
        const PreUploadBody body = decodePreUploadBody(input.bytes, charsets[input.seed % 4]);
        if (body.request && body.tooLarge)
            zarvelo::fuzz::broken("a pre-upload body was both decoded and too large");
        if (body.request && body.request->files.size() > std::size_t(kMaxPreUploadFiles))
            zarvelo::fuzz::broken("a pre-upload body listed more files than allowed");
    } catch (const std::runtime_error &) {
        // Undecodable bytes: the server's generic 500.
    }
    return 0;
}
