/*
 * Both functions are plain look-ups in the argument list, so order and repeats change nothing: an
 * empty list gives Info and a visible start, and "--verbose=1" or "-V" does not count as verbose.
 */
#include "app/launch_arguments.h"

namespace zarvelo::app {

core::LogLevel logLevelFor(const QStringList &arguments)
{
    const bool verbose = arguments.contains(QStringLiteral("-v"), Qt::CaseSensitive) ||
                         arguments.contains(QStringLiteral("--verbose"), Qt::CaseSensitive);
    return verbose ? core::LogLevel::All : core::LogLevel::Info;
}

bool startsHidden(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("/startup"), Qt::CaseSensitive) ||
           arguments.contains(QStringLiteral("-startup"), Qt::CaseSensitive);
}

} // namespace zarvelo::app
