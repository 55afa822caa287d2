#pragma once

#include "core/enums.h"

#include <QString>

#include <optional>
#include <span>
#include <string_view>

// Icons are named in the views by the code points the design gives them; those code
// points belong to several generations of the Material icon fonts. This table maps
// each onto a glyph of a font the program ships (icon_fonts.h), so every machine
// draws the same icon whatever fonts it has installed.
namespace zarvelo::ui::icons {

enum class IconFont {
    // Material Icons Regular (Debian's fonts-material-design-icons-iconfont).
    material,
    // Its Outlined and Round styles, for the icons the design draws in those styles.
    materialOutlined,
    materialRound,
    // The community Material Design Icons 7.4.47.
    community,
};

struct IconGlyph
{
    IconFont font;
    char32_t glyph;

    bool operator==(const IconGlyph &) const = default;
};

struct IconEntry
{
    char32_t codePoint; // as the views name the icon
    IconGlyph glyph;
    std::string_view name;
};

// Every icon the views name, ordered by code point.
std::span<const IconEntry> iconTable();

// None for a code point the table does not know.
std::optional<IconGlyph> iconFor(char32_t codePoint);

// The glyph as text, to be drawn in its font's family.
QString glyphText(char32_t glyph);

// The navigation's icon of a tab, plain and when selected (outlined and filled).
IconGlyph tabIcon(core::HomeTab tab, bool selected);

// The icon of each kind of device, shown on device cards, sender chips and the
// pairing request page.
IconGlyph deviceTypeIcon(core::DeviceType type);

} // namespace zarvelo::ui::icons
