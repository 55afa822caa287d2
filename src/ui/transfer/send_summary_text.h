#pragma once

#include "core/ui_port.h"

#include <QString>

namespace zarvelo::ui::transfer {

// The lines of the summary after an upload, in the current language. A count of 0 leaves
// its line empty (and the view leaves it out).
struct SendSummaryText
{
    QString uploaded;
    QString failed;
    // "Size: …\nTime: …\nSpeed: …/s"
    QString details;

    bool operator==(const SendSummaryText &) const = default;
};

// Bytes per second of `bytes` moved in `durationMillis`, 0 below a millisecond; exact for
// any 64-bit size.
qint64 bytesPerSecond(qint64 bytes, qint64 durationMillis);

SendSummaryText sendSummaryText(const core::SendSummary &summary);

} // namespace zarvelo::ui::transfer
