// The client's reading of a peer's reply, cut into arbitrary pieces: interim replies, the
// head, the body within its limit, a body that runs to the close, and the JSON records the
// client takes from a successful reply.
#include "fuzz_support.h"

#include "core/peer_dtos.h"
#include "protocol/http/reply_reader.h"

#include <exception>

using namespace zarvelo;
using namespace zarvelo::protocol;

namespace {

constexpr std::uint32_t kHeaderLimit = 16 * 1024;

struct Read
{
    ReplyReader::Result result = ReplyReader::Result::Reading;
    int status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool operator==(const Read &) const = default;
};

Read readReply(const std::vector<QByteArray> &pieces, std::uint64_t bodyLimit, bool headOnly,
               bool closeAtEnd)
{
    ReplyReader reader(kHeaderLimit, bodyLimit, headOnly);
    Read out;
    QByteArray in;
    for (const QByteArray &piece : pieces) {
        in += piece;
        // While a body is being sent the client only asks whether the reply has begun.
        (void)reader.finalReplyBegun(in);
        out.result = reader.feed(in);
        if (out.result != ReplyReader::Result::Reading)
            break;
    }
    if (out.result == ReplyReader::Result::Reading && closeAtEnd)
        out.result = reader.feedEof();
    if (out.result == ReplyReader::Result::Done) {
        out.status = reader.status();
        out.headers = reader.headers();
        out.body = reader.body();
        if (std::uint64_t(out.body.size()) > bodyLimit)
            zarvelo::fuzz::broken("a reply body beyond its limit");
    }
    return out;
}

template <typename Decode> void decodeBody(const QByteArray &body, Decode decode)
{
    try {
        decode(core::Json::parse(body.constBegin(), body.constEnd()));
    } catch (const std::exception &) {
        // The client turns any of these into a failed request.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = zarvelo::fuzz::seeded(data, size);
    const std::uint64_t limit = 64 + input.seed * 512u;
    const bool headOnly = input.seed % 7 == 0;
    const bool close = input.seed % 2 == 0;
    const Read whole = readReply({input.bytes}, limit, headOnly, close);
    const Read pieces = readReply(zarvelo::fuzz::cut(input.bytes, input.seed), limit, headOnly,
                                  close);
    // A head that never ends may be refused as soon as a piece shows it is broken, or only
    // waited on until the connection fails: either way no reply comes of it.
    const auto unfinished = [](const Read &r) { return r.result == ReplyReader::Result::Reading; };
    const auto failed = [](const Read &r) {
        return r.result == ReplyReader::Result::Malformed || r.result == ReplyReader::Result::TooLarge;
    };
    const bool sameFate = (unfinished(whole) && failed(pieces)) || (failed(whole) && unfinished(pieces));
    if (!(whole == pieces) && !sameFate)
        zarvelo::fuzz::broken("the reply read differently when cut into pieces");
    if (whole.result != ReplyReader::Result::Done)
        return 0;
    if (whole.status >= 100 && whole.status <= 199 && whole.status != 101)
        zarvelo::fuzz::broken("an interim reply was taken as the final one");
    decodeBody(whole.body, [](const core::Json &json) { (void)core::RegisterDto::fromMap(json); });
    decodeBody(whole.body, [](const core::Json &json) { (void)core::decodePairDto(json); });
    decodeBody(whole.body,
               [](const core::Json &json) { (void)core::PreUploadResponseDto::fromMap(json); });
    // Error replies are read without exceptions.
    const core::Json json = core::Json::parse(whole.body.constBegin(), whole.body.constEnd(),
                                              nullptr, false);
    if (json.is_object() && json.contains("message"))
        (void)json["message"].is_string();
    return 0;
}
