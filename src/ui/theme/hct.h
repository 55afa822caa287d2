#pragma once

#include <cstdint>

// The HCT colour space (CAM16 hue and chroma, L* tone) of the Material colour system,
// ported from its published reference so that the palettes here match the colours
// other Material applications derive from the same seed, to the last bit. The
// golden table in tests/ui/theme pins the port against the reference.
namespace zarvelo::ui::theme {

using Argb = std::uint32_t;

// L* (0..100) of an sRGB colour; alpha is ignored.
double lstarFromArgb(Argb argb);

// A colour given by CAM16 hue (degrees), chroma and L* tone. Asking for more chroma
// than sRGB holds at that hue and tone gives the most there is.
class Hct
{
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    Argb toArgb() const { return m_argb; }

private:
    explicit Hct(Argb argb);

    Argb m_argb;
    double m_hue;
    double m_chroma;
    double m_tone;
};

// The opaque sRGB colour closest to the given HCT coordinates.
Argb solveHctToArgb(double hue, double chroma, double tone);

} // namespace zarvelo::ui::theme
