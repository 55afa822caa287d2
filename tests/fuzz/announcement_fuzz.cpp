// The multicast announcement decoder on any datagram; what it reads as a join or an exit
// is built again into the same announcement and read back the same.
#include "fuzz_support.h"

#include "discovery/multicast/announcement.h"

using namespace zarvelo;
using namespace zarvelo::discovery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    const ParsedAnnouncement parsed = parseAnnouncement(payload);
    using Kind = ParsedAnnouncement::Kind;
    if (parsed.kind == Kind::Join && (parsed.port < 1 || parsed.port > 65535))
        zarvelo::fuzz::broken("a join with a port outside 1..65535");
    if (parsed.kind == Kind::Join || parsed.kind == Kind::Exit) {
        // The fingerprint field holds no "|", so the announcement built from it reads back
        // as the same fields.
        const QByteArray again = buildAnnouncement(
            parsed.fingerprint,
            parsed.kind == Kind::Join ? std::optional<int>(parsed.port) : std::nullopt);
        const ParsedAnnouncement reread = parseAnnouncement(again);
        if (reread.kind != parsed.kind || reread.fingerprint != parsed.fingerprint ||
            reread.port != parsed.port)
            zarvelo::fuzz::broken("an announcement did not read back as built");
    }
    return 0;
}
