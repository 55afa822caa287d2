#pragma once

#include "core/system_colors.h"

#include <QString>

#include <functional>
#include <optional>

namespace zarvelo::app {

// Where the system keeps its colours. Either query may throw; none means the system
// offers nothing of that kind.
class SystemColorSource
{
public:
    virtual ~SystemColorSource() = default;
    virtual std::optional<core::ColorScheme> corePalette() = 0;
    // 0xAARRGGBB
    virtual std::optional<quint32> accentColor() = 0;
};

// Linux desktops publish neither a palette nor an accent colour that every desktop
// shares, so the themes fall back to the stored or the built-in primary colour.
class NoSystemColors final : public SystemColorSource
{
public:
    std::optional<core::ColorScheme> corePalette() override { return std::nullopt; }
    std::optional<quint32> accentColor() override { return std::nullopt; }
};

// The system palette, else a light scheme seeded from the accent colour, else none.
// Each query's outcome is told on `printLine` (standard output in the program). Never
// throws.
std::optional<core::SystemColors> readSystemColors(SystemColorSource &source,
                                                   const std::function<void(QString)> &printLine);

} // namespace zarvelo::app
