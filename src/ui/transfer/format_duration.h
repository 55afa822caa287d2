#pragma once

#include <QString>

namespace zarvelo::ui::transfer {

// A span of milliseconds for people, in the current language: "1h 0m 0s", "1m 1s", "4s",
// and below a second the whole milliseconds, "999ms". A negative span counts as 0.
QString formatDuration(qint64 milliseconds);

} // namespace zarvelo::ui::transfer
