/*
 * Splits a span into whole hours, minutes and seconds and picks the text by the largest one that
 * is not zero, falling back to milliseconds.
 */
#include "ui/transfer/format_duration.h"

#include "i18n/current_texts.h"

#include <algorithm>

namespace zarvelo::ui::transfer {

QString formatDuration(qint64 milliseconds)
{
    const qint64 ms = std::max<qint64>(milliseconds, 0);
    const qint64 h = ms / 3'600'000;
    // The remainder takes the hours out: 3,661,000 ms is 61 minutes, shown as 1h 1m 1s.
    const qint64 m = (ms / 60'000) % 60;
    const qint64 s = (ms / 1'000) % 60;
    const auto catalogue = i18n::currentTexts();
    const auto &texts = catalogue->durations();
    if (h > 0)
        return texts.hoursMinutesSeconds(h, m, s);
    if (m > 0)
        return texts.minutesSeconds(m, s);
    if (s < 1)
        return texts.milliseconds(ms);
    return texts.seconds(s);
}

} // namespace zarvelo::ui::transfer
