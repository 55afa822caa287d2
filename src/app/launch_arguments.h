#pragma once

#include "core/logger.h"

#include <QStringList>

namespace zarvelo::app {

// Arguments are matched whole and case-sensitively, wherever they stand.

// "-v" or "--verbose": every record; otherwise information and above.
core::LogLevel logLevelFor(const QStringList &arguments);

// "/startup" or "-startup" (as the autostart entry passes it): the window stays hidden and
// the tray icon is the only sign of the program.
bool startsHidden(const QStringList &arguments);

} // namespace zarvelo::app
