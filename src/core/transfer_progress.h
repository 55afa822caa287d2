#pragma once

#include "core/record.h"

namespace zarvelo::core {

// How far one running session has come. A new record starts with empty maps and
// zero counts.
struct TransferProgress
{
    static constexpr const char *typeName = "TransferProgress";

    OrderedMap<QString, qint64> fileSizes{};
    // Fraction done per file, 0.0 to 1.0.
    OrderedMap<QString, double> fractions{};
    // Only final statuses (finished, failed) are recorded.
    OrderedMap<QString, FileStatus> statuses{};
    qint64 totalBytes = 0;
    qint64 transferredBytes = 0;

    static auto fields()
    {
        return std::make_tuple(field("fileSizes", &TransferProgress::fileSizes),
                               field("fractions", &TransferProgress::fractions),
                               field("statuses", &TransferProgress::statuses),
                               field("totalBytes", &TransferProgress::totalBytes),
                               field("transferredBytes", &TransferProgress::transferredBytes));
    }

    bool operator==(const TransferProgress &) const = default;
};

} // namespace zarvelo::core
