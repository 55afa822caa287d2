#pragma once

#include "ui/theme/hct.h"

namespace zarvelo::ui::theme {

// All tones of one hue at one chroma. Palettes are built from hue and chroma rather
// than from a colour, so a seed's own chroma never leaks into its roles.
class TonalPalette
{
public:
    static TonalPalette fromHueAndChroma(double hue, double chroma);

    // The palette of a key colour at the given chroma. A key colour whose red, green
    // and blue are equal gives chroma 0 whatever is asked: HCT measures a pure grey at
    // a chroma near 2, which would tint every tone of a grey seed.
    static TonalPalette fromKeyColor(Argb keyColor, double chroma, double hueShift = 0.0);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    // The colour at tone 0 (black) to 100 (white).
    Argb tone(int tone) const;

private:
    TonalPalette(double hue, double chroma);

    double m_hue;
    double m_chroma;
};

bool isGrey(Argb argb);

} // namespace zarvelo::ui::theme
