/*
 * Tries the core palette first and the accent colour second, and returns the first one found. A
 * source that throws is reported through printLine and treated like one without a value, so a
 * failed palette still leaves the accent to be tried. A source that is merely empty prints
 * nothing.
 */
#include "app/system_colors_reader.h"

namespace zarvelo::app {

std::optional<core::SystemColors> readSystemColors(SystemColorSource &source,
                                                   const std::function<void(QString)> &printLine)
{
    try {
        if (const auto palette = source.corePalette()) {
            printLine(QStringLiteral("dynamic_color: Core palette detected."));
            return core::SystemColors{*palette};
        }
    } catch (...) {
        printLine(QStringLiteral("dynamic_color: Failed to obtain core palette."));
    }
    try {
        if (const auto accent = source.accentColor()) {
            printLine(QStringLiteral("dynamic_color: Accent color detected."));
            // The themes read only the scheme's primary colour, and use it as their seed.
            return core::SystemColors{core::ColorScheme{*accent}};
        }
    } catch (...) {
        printLine(QStringLiteral("dynamic_color: Failed to obtain accent color."));
    }
    return std::nullopt;
}

} // namespace zarvelo::app
