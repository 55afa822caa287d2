/*
 * Turns a hue and a chroma into colours by tone: a palette stores only those two numbers, and
 * tone() solves for its colour anew on each call. A key colour contributes just its hue, unless it
 * is grey.
 */
#include "ui/theme/tonal_palette.h"

#include <cmath>

namespace zarvelo::ui::theme {
namespace {

bool isYellowHue(double hue) { return hue >= 105 && hue < 125; }

Argb averageArgb(Argb a, Argb b)
{
    auto mean = [&](int shift) {
        const int ca = int((a >> shift) & 0xff);
        const int cb = int((b >> shift) & 0xff);
        // Halves round up: 254 and 255 average 254.5, which gives 255.
        return Argb(std::floor((ca + cb) / 2.0 + 0.5)) & 0xff;
    };
    return 0xFF000000u | (mean(16) << 16) | (mean(8) << 8) | mean(0);
}

} // namespace

bool isGrey(Argb argb)
{
    const Argb r = (argb >> 16) & 0xff;
    const Argb g = (argb >> 8) & 0xff;
    const Argb b = argb & 0xff;
    return r == g && g == b;
}

TonalPalette::TonalPalette(double hue, double chroma)
    : m_hue(hue)
    , m_chroma(chroma)
{
}

TonalPalette TonalPalette::fromHueAndChroma(double hue, double chroma)
{
    return TonalPalette(hue, chroma);
}

TonalPalette TonalPalette::fromKeyColor(Argb keyColor, double chroma, double hueShift)
{
    // The shifted hue wraps at a full turn: 350 plus 60 gives 50.
    const double hue = std::fmod(Hct::fromArgb(keyColor).hue() + hueShift, 360.0);
    return TonalPalette(hue, isGrey(keyColor) ? 0.0 : chroma);
}

// Tones 98 and 100 miss the special case, so the recursion goes one level deep.
Argb TonalPalette::tone(int tone) const
{
    // Yellows at tone 99 come out greenish in HCT; the reference takes the mean of
    // 98 and 100 there instead.
    if (tone == 99 && isYellowHue(m_hue))
        return averageArgb(this->tone(98), this->tone(100));
    return solveHctToArgb(m_hue, m_chroma, tone);
}

} // namespace zarvelo::ui::theme
