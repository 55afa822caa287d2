#pragma once

#include <QString>
#include <QtGlobal>

namespace zarvelo::core {

// A colour as one 32-bit ARGB value: alpha in bits 24..31, then red, green, blue. This is
// the form in which the settings keep the primary colour; the views turn it into their
// own colour type.
struct ArgbColor
{
    quint32 value = 0;

    constexpr int alpha() const { return int((value >> 24) & 0xff); }
    constexpr int red() const { return int((value >> 16) & 0xff); }
    constexpr int green() const { return int((value >> 8) & 0xff); }
    constexpr int blue() const { return int(value & 0xff); }

    static constexpr ArgbColor fromArgb(int a, int r, int g, int b)
    {
        return ArgbColor{(quint32(a & 0xff) << 24) | (quint32(r & 0xff) << 16) |
                         (quint32(g & 0xff) << 8) | quint32(b & 0xff)};
    }

    bool operator==(const ArgbColor &) const = default;
};

// "Color(0xff2e9aa5)".
inline QString toString(ArgbColor color)
{
    return QStringLiteral("Color(0x%1)").arg(color.value, 8, 16, QLatin1Char('0'));
}

} // namespace zarvelo::core
