/*
 * Reads a dotted quad in one pass over the text, without allocating, and gives nullopt at the
 * first character that breaks the form.
 */
#include "discovery/network/ipv4_address.h"

namespace zarvelo::discovery {

std::optional<std::uint32_t> parseIpv4(QStringView text)
{
    std::uint32_t value = 0;
    int parts = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        int digits = 0;
        std::uint32_t part = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            // The limit also keeps `part` from overflowing. Leading zeros pass and count as
            // decimal: "010" is 10.
            if (++digits > 3)
                return std::nullopt;
            part = part * 10 + std::uint32_t(text[i].unicode() - u'0');
            ++i;
        }
        if (digits == 0 || part > 255)
            return std::nullopt;
        value = (value << 8) | part;
        if (++parts == 4)
            return i == n ? std::optional<std::uint32_t>(value) : std::nullopt;
        if (i >= n || text[i] != u'.')
            return std::nullopt;
        ++i;
    }
}

} // namespace zarvelo::discovery
