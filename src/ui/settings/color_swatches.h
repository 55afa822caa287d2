#pragma once

#include "core/argb_color.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zarvelo::ui {

// One swatch of the colour dialog's board: its name and its shades from lightest to
// darkest (a single one for black and white), with the index of the main shade.
struct ColorSwatch
{
    QString name;
    std::vector<core::ArgbColor> shades;
    int primaryShade = 0;
};

// The 19 Material primary colours (shades 50 to 900, 500 the main one), then black and
// white.
const std::vector<ColorSwatch> &colorSwatches();

// The swatch and shade that hold exactly `color`, if any; a swatch's main shade wins over
// another swatch's other shade.
std::optional<std::pair<int, int>> findSwatch(core::ArgbColor color);

// "2E9AA5": what the picker copies.
QString colorCode(core::ArgbColor color);
// Accepts six hex digits, with or without "#" or "0x" before them and blanks around them;
// eight digits are read as AARRGGBB and the alpha dropped, since the picker has no opacity.
std::optional<core::ArgbColor> parseColorCode(const QString &text);

} // namespace zarvelo::ui
