/*
 * Finds a TXT value by key, ignoring case; with duplicate keys the first entry wins.
 */
#include "discovery/dns_sd.h"

namespace zarvelo::discovery {

std::optional<QString> txtValue(const DnsSdTxt &txt, QStringView key)
{
    for (const auto &[k, v] : txt) {
        if (QStringView(k).compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

} // namespace zarvelo::discovery
