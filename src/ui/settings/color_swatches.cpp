/*
 * Supplies the fixed colour board and converts colours to and from hexadecimal codes. The board is
 * built once and shared by reference; findSwatch answers with a swatch index and a shade index
 * into it. colorCode and parseColorCode are counterparts that both leave the alpha out, so a code
 * read back gives the opaque colour with the same red, green and blue.
 */
#include "ui/settings/color_swatches.h"

#include <cctype>

namespace zarvelo::ui {

namespace {

// Builds a swatch of ten shades with index 5 as the main one. A row must list all ten values: the
// array fills missing ones with 0, which would turn into opaque black shades here.
ColorSwatch swatch(const char *name, std::array<quint32, 10> rgb)
{
    ColorSwatch result{QString::fromLatin1(name), {}, 5};
    // The table holds bare RGB, so full alpha is added: 0xF44336 becomes 0xFFF44336.
    for (const quint32 value : rgb)
        result.shades.push_back(core::ArgbColor{0xFF000000u | value});
    return result;
}

} // namespace

const std::vector<ColorSwatch> &colorSwatches()
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // Black and white bypass the helper because their single shade needs main index 0, not 5.
    // Reordering entries changes the indices findSwatch returns.
    static const std::vector<ColorSwatch> swatches = {
        swatch("Red", {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935,
                       0xD32F2F, 0xC62828, 0xB71C1C}),
        swatch("Pink", {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60,
                        0xC2185B, 0xAD1457, 0x880E4F}),
        swatch("Purple", {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA,
                          0x7B1FA2, 0x6A1B9A, 0x4A148C}),
        swatch("Deep purple", {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1,
                               0x512DA8, 0x4527A0, 0x311B92}),
        swatch("Indigo", {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB,
                          0x303F9F, 0x283593, 0x1A237E}),
        swatch("Blue", {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5,
                        0x1976D2, 0x1565C0, 0x0D47A1}),
        swatch("Light blue", {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5,
                              0x0288D1, 0x0277BD, 0x01579B}),
        swatch("Cyan", {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1,
                        0x0097A7, 0x00838F, 0x006064}),
        swatch("Teal", {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B,
                        0x00796B, 0x00695C, 0x004D40}),
        swatch("Green", {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047,
                         0x388E3C, 0x2E7D32, 0x1B5E20}),
        swatch("Light green", {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342,
                               0x689F38, 0x558B2F, 0x33691E}),
        swatch("Lime", {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33,
                        0xAFB42B, 0x9E9D24, 0x827717}),
        swatch("Yellow", {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835,
                          0xFBC02D, 0xF9A825, 0xF57F17}),
        swatch("Amber", {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300,
                         0xFFA000, 0xFF8F00, 0xFF6F00}),
        swatch("Orange", {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00,
                          0xF57C00, 0xEF6C00, 0xE65100}),
        swatch("Deep orange", {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E,
                               0xE64A19, 0xD84315, 0xBF360C}),
        swatch("Brown", {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41,
                         0x5D4037, 0x4E342E, 0x3E2723}),
        swatch("Grey", {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575,
                        0x616161, 0x424242, 0x212121}),
        swatch("Blue grey", {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A,
                             0x455A64, 0x37474F, 0x263238}),
        ColorSwatch{QStringLiteral("Black"), {core::ArgbColor{0xFF000000u}}, 0},
        ColorSwatch{QStringLiteral("White"), {core::ArgbColor{0xFFFFFFFFu}}, 0},
    };
    return swatches;
}

std::optional<std::pair<int, int>> findSwatch(core::ArgbColor color)
{
    const auto &swatches = colorSwatches();
    // Remembers the first match that is not a main shade while the search goes on; a main shade
    // returns at once. 0xFFF44336 gives {0, 5} and opaque white gives {20, 0}.
    std::optional<std::pair<int, int>> found;
    for (int s = 0; s < int(swatches.size()); ++s) {
        const auto &shades = swatches[std::size_t(s)].shades;
        for (int i = 0; i < int(shades.size()); ++i) {
            if (shades[std::size_t(i)] != color)
                continue;
            if (i == swatches[std::size_t(s)].primaryShade)
                return std::pair{s, i};
            if (!found)
                found = std::pair{s, i};
        }
    }
    return found;
}

QString colorCode(core::ArgbColor color)
{
    // The zero fill keeps six digits: 0xFF00BCD4 becomes "00BCD4", where an unpadded "BCD4" would
    // be refused by parseColorCode.
    return QStringLiteral("%1").arg(color.value & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<core::ArgbColor> parseColorCode(const QString &text)
{
    QString code = text.trimmed();
    // One prefix at most is removed, and before the length check, so "#2E9AA5" counts as six
    // digits. In "#0x2E9AA5" the "x" remains and fails the digit check.
    if (code.startsWith(u'#'))
        code.remove(0, 1);
    else if (code.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        code.remove(0, 2);
    // Short forms of three digits are refused, not expanded.
    if (code.size() != 6 && code.size() != 8)
        return std::nullopt;
    // toUInt alone is too lenient, as it takes a leading plus sign: "+2E9AA" has six characters
    // and would pass without this check.
    for (const QChar c : code) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return std::nullopt;
    }
    bool ok = false;
    const quint32 value = code.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Drops a given alpha and sets full opacity: "802E9AA5" becomes 0xFF2E9AA5.
    return core::ArgbColor{0xFF000000u | (value & 0xFFFFFFu)};
}

} // namespace zarvelo::ui
