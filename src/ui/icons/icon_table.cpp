/*
 * Translates the icon code points used by the views into a font and a glyph of that font. General
 * icons go through kIcons, a compile-time table that iconFor searches by bisection, so its order
 * matters. Tab and device icons skip the table: their switches return font glyphs directly. In
 * both cases the font and the glyph belong together, since the same number can be a different
 * picture in another font or as a table key. glyphText then makes the string to draw.
 */
#include "ui/icons/icon_table.h"

#include <algorithm>
#include <array>

namespace zarvelo::ui::icons {
namespace {

// Rows whose style exists only as the Outlined or Round font draw the base icon of
// that font (e.g. info_outlined is "info" in the Outlined font); the community icons
// keep their own code points in the 7.4 font.
constexpr auto kIcons = std::to_array<IconEntry>({
    {0xE047, {IconFont::material, 0xE145}, "add"},
    {0xE092, {IconFont::material, 0xE5C4}, "arrow_back"},
    {0xE09C, {IconFont::material, 0xE5E1}, "arrow_forward_ios"},
    {0xE0E1, {IconFont::material, 0xE14B}, "block"},
    {0xE108, {IconFont::material, 0xE3A9}, "brightness_4"},
    {0xE139, {IconFont::material, 0xE5C9}, "cancel"},
    {0xE156, {IconFont::material, 0xE5CA}, "check"},
    {0xE157, {IconFont::material, 0xE834}, "check_box"},
    {0xE158, {IconFont::material, 0xE835}, "check_box_outline_blank"},
    {0xE159, {IconFont::material, 0xE86C}, "check_circle"},
    {0xE15B, {IconFont::material, 0xE6B1}, "checklist"},
    {0xE163, {IconFont::material, 0xEF4A}, "circle"},
    {0xE168, {IconFont::material, 0xE14C}, "clear"},
    {0xE16A, {IconFont::material, 0xE5CD}, "close"},
    {0xE197, {IconFont::material, 0xE2EC}, "copy_all"},
    {0xE1B0, {IconFont::material, 0xE51C}, "dark_mode"},
    {0xE1BF, {IconFont::material, 0xE873}, "description"},
    {0xE206, {IconFont::material, 0xE25D}, "drag_handle"},
    {0xE21A, {IconFont::material, 0xE3C9}, "edit"},
    {0xE2B8, {IconFont::material, 0xE241}, "format_list_bulleted"},
    {0xE314, {IconFont::material, 0xE889}, "history"},
    {0xE332, {IconFont::material, 0xE3F4}, "image"},
    {0xE33D, {IconFont::material, 0xE88F}, "info_outline"},
    {0xE37A, {IconFont::material, 0xE518}, "light_mode"},
    {0xE3DC, {IconFont::material, 0xE5D2}, "menu"},
    {0xE402, {IconFont::material, 0xE5D3}, "more_horiz"},
    {0xE404, {IconFont::material, 0xE5D4}, "more_vert"},
    {0xE41F, {IconFont::material, 0xE569}, "near_me"},
    {0xE46B, {IconFont::material, 0xE40A}, "palette"},
    {0xE4B6, {IconFont::material, 0xE412}, "photo_camera"},
    {0xE4BA, {IconFont::material, 0xE413}, "photo_library"},
    {0xE4E7, {IconFont::material, 0xF1C5}, "preview"},
    {0xE514, {IconFont::material, 0xE5D5}, "refresh"},
    {0xE551, {IconFont::material, 0xE171}, "save_alt"},
    {0xE567, {IconFont::material, 0xE8B6}, "search"},
    {0xE57F, {IconFont::material, 0xE8B8}, "settings"},
    {0xE593, {IconFont::material, 0xE80D}, "share"},
    {0xE67B, {IconFont::material, 0xE8E2}, "translate"},
    {0xE683, {IconFont::material, 0xE429}, "tune"},
    {0xE696, {IconFont::material, 0xE9FC}, "upload_file"},
    {0xE6A8, {IconFont::material, 0xE04B}, "videocam"},
    {0xE6BD, {IconFont::material, 0xE8F4}, "visibility"},
    {0xE6BE, {IconFont::material, 0xE8F5}, "visibility_off"},
    {0xEF46, {IconFont::materialOutlined, 0xE834}, "check_box_outlined"}, // check_box
    {0xEF48, {IconFont::materialOutlined, 0xE86C}, "check_circle_outlined"}, // check_circle
    {0xEF53, {IconFont::materialOutlined, 0xEF4A}, "circle_outlined"}, // circle
    {0xF05D, {IconFont::materialOutlined, 0xE2C6}, "file_upload_outlined"}, // file_upload
    {0xF06E, {IconFont::materialOutlined, 0xE152}, "filter_list_outlined"}, // filter_list
    {0xF126, {IconFont::materialOutlined, 0xE156}, "inbox_outlined"}, // inbox
    {0xF128, {IconFont::materialOutlined, 0xE88E}, "info_outlined"}, // info
    {0xF47D, {IconFont::materialOutlined, 0xE8E8}, "verified_user_outlined"}, // verified_user
    {0xF7C4, {IconFont::materialRound, 0xE9B0}, "grid_view_rounded"}, // grid_view
    {0xF02A0, {IconFont::materialRound, 0xF083}, "warning_amber_rounded"}, // warning_amber
    {0xF02A1, {IconFont::materialRound, 0xE002}, "warning_rounded"}, // warning
    {0xF033E, {IconFont::community, 0xF033E}, "lock"},
    {0xF0356, {IconFont::materialRound, 0xEB61}, "move_down_rounded"}, // move_down
    {0xF0369, {IconFont::community, 0xF0369}, "message-text"},
    {0xF04B6, {IconFont::material, 0xEB94}, "abc"},
    {0xF04F6, {IconFont::material, 0xE745}, "edit_note"},
    {0xF050E, {IconFont::community, 0xF050E}, "theme-light-dark"},
    {0xF0542, {IconFont::material, 0xEAC7}, "numbers"},
    {0xF054C, {IconFont::material, 0xE763}, "pin_invoke"},
    {0xF059F, {IconFont::community, 0xF059F}, "web"},
    {0xF0787, {IconFont::material, 0xEC20}, "auto_mode"},
    {0xF0966, {IconFont::community, 0xF0966}, "file-download-outline"},
    {0xF0A60, {IconFont::community, 0xF0A60}, "ip-network"},
    {0xF0A7A, {IconFont::community, 0xF0A7A}, "trash-can-outline"},
    {0xF0E46, {IconFont::community, 0xF0E46}, "hand-back-left"},
    {0xF0E47, {IconFont::community, 0xF0E47}, "hand-back-right"},
    {0xF1274, {IconFont::community, 0xF1274}, "inbox-outline"},
    {0xF1671, {IconFont::community, 0xF1671}, "lock-off"},
    {0xF1A9E, {IconFont::community, 0xF1A9E}, "file-document-plus-outline"},
    {0xF1D12, {IconFont::community, 0xF1D12}, "upload-circle"},
});

// A row added out of order would make the binary search miss icons that are present, so the build
// stops instead. Equal neighbours pass this check; of two rows with the same code point, iconFor
// would return the first.
static_assert(std::ranges::is_sorted(kIcons, {}, &IconEntry::codePoint));

} // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it.
std::span<const IconEntry> iconTable() { return kIcons; }

std::optional<IconGlyph> iconFor(char32_t codePoint)
{
    // Finds the first row whose code point is not below the wanted one, which need not be a match:
    // 0xE048 lands on the row of 0xE092 and so gives none, while 0xE047 hits its row and gives
    // glyph 0xE145.
    const auto it = std::ranges::lower_bound(kIcons, codePoint, {}, &IconEntry::codePoint);
    // The end test has to come first, because a code point above the last row, 0xF1D12, leaves no
    // row to read.
    if (it == kIcons.end() || it->codePoint != codePoint)
        return std::nullopt;
    return it->glyph;
}

// The length of 1 is required, as a single char32_t has no terminator. Glyphs above 0xFFFF become
// a surrogate pair, so the result can hold two QChars: 0xF1D12 turns into 0xDB87 0xDD12.
QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

// These are glyphs already and must not be passed through iconFor. The send glyph 0xE163 is also a
// table key, where it stands for "circle" and would come back as 0xEF4A.
IconGlyph tabIcon(core::HomeTab tab, bool selected)
{
    // Filled when selected, outlined otherwise: the same glyph from the two fonts.
    const IconFont font = selected ? IconFont::material : IconFont::materialOutlined;
    switch (tab) {
    case core::HomeTab::inbox:
        return {font, 0xE156}; // inbox
    case core::HomeTab::send:
        return {font, 0xE163}; // send
    case core::HomeTab::devices:
        return {font, 0xE1B1}; // devices
    case core::HomeTab::settings:
        return {font, 0xE8B8}; // settings
    case core::HomeTab::about:
        return {font, 0xE88E}; // info
    }
    // A value outside the enumerators gets the same glyph as About, so the navigation still has
    // something to draw.
    return {font, 0xE88E};
}

// Callers have to use the returned font and not assume the regular one: Linux comes from the
// community font, the other kinds from Material Icons. As with the tabs, the values are final
// glyphs.
IconGlyph deviceTypeIcon(core::DeviceType type)
{
    switch (type) {
    case core::DeviceType::android:
        return {IconFont::material, 0xE324}; // phone_android
    case core::DeviceType::ios:
        return {IconFont::material, 0xE325}; // phone_iphone
    case core::DeviceType::mac:
        return {IconFont::material, 0xE30B}; // desktop_mac
    case core::DeviceType::windows:
        return {IconFont::material, 0xE30C}; // desktop_windows
    case core::DeviceType::linux:
        return {IconFont::community, 0xF033D}; // linux
    case core::DeviceType::unknown:
        return {IconFont::material, 0xE337}; // devices_other
    case core::DeviceType::thisDevice:
        return {IconFont::material, 0xE30A}; // computer
    }
    // A value outside the enumerators is drawn like an unknown device.
    return {IconFont::material, 0xE337};
}

} // namespace zarvelo::ui::icons
