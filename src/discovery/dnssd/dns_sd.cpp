/*
 * Looks up TXT attributes and draws the random wait before a conflicting name is retried.
 */
#include "discovery/dnssd/dns_sd.h"

#include <QRandomGenerator>

namespace zarvelo::discovery {

std::chrono::milliseconds nameConflictRetryDelay()
{
    // The upper bound is exclusive: the wait is 100 to 1499 ms.
    return std::chrono::milliseconds(QRandomGenerator::global()->bounded(100, 1500));
}

std::optional<QString> txtValue(const DnsSdTxt &txt, QStringView key)
{
    for (const auto &[k, v] : txt) {
        if (QStringView(k).compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

} // namespace zarvelo::discovery
