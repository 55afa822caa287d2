/*
 * Computes a complete theme as plain values from a brightness, an optional colour, a locale and
 * the platform. buildAppTheme() picks the seed through themeSeed(), lets buildColorScheme() spread
 * it into colour roles, then derives component colours and sizes from those roles. Both
 * brightnesses use the same palettes and differ in the tones they pick. Further functions work on
 * a finished scheme: translucent copies, elevated surfaces and the page gradient.
 */
#include "ui/theme/app_theme.h"

#include "ui/theme/tonal_palette.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace zarvelo::ui::theme {
namespace {

// The tone scales one seed gives. The fields share one type and palettesFor() fills them by
// position, so reordering them here alone would still compile and swap colours.
struct Palettes
{
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette error;
    TonalPalette neutral;
    TonalPalette neutralVariant;
};

Palettes palettesFor(Argb seed)
{
    // Surfaces, outlines and dividers come from white at chroma 0: untinted greys for
    // every seed; only the accent roles carry the seed's hue.
    constexpr Argb white = 0xFFFFFFFF;
    // The error palette takes no seed, so error colours stay the same whatever colour is chosen.
    return {TonalPalette::fromKeyColor(seed, 36),
            TonalPalette::fromKeyColor(seed, 16),
            TonalPalette::fromKeyColor(seed, 24, 60),
            TonalPalette::fromHueAndChroma(25, 84),
            TonalPalette::fromKeyColor(white, 0),
            TonalPalette::fromKeyColor(white, 0)};
}

// Says which ColorScheme fields one accent group writes, so fillAccent() can serve primary,
// secondary and tertiary alike.
struct AccentRoles
{
    Argb ColorScheme::*role, ColorScheme::*on, ColorScheme::*container,
        ColorScheme::*onContainer, ColorScheme::*fixed, ColorScheme::*fixedDim,
        ColorScheme::*onFixed, ColorScheme::*onFixedVariant;
};

void fillAccent(ColorScheme &s, const AccentRoles &r, const TonalPalette &p, bool dark)
{
    // Light pairs tone 40 with content at tone 100, dark pairs tone 80 with content at tone 20, so
    // both stay 60 tones apart and readable.
    s.*r.role = p.tone(dark ? 80 : 40);
    s.*r.on = p.tone(dark ? 20 : 100);
    s.*r.container = p.tone(dark ? 30 : 90);
    s.*r.onContainer = p.tone(dark ? 90 : 10);
    // The fixed roles ignore dark, so they look the same in both themes.
    s.*r.fixed = p.tone(90);
    s.*r.fixedDim = p.tone(80);
    s.*r.onFixed = p.tone(10);
    s.*r.onFixedVariant = p.tone(30);
}

using S = ColorScheme;
// Listed in the field order of AccentRoles; the entries share one pointer type, so the compiler
// would not notice two swapped ones.
constexpr AccentRoles kPrimaryRoles{&S::primary, &S::onPrimary, &S::primaryContainer,
                                    &S::onPrimaryContainer, &S::primaryFixed,
                                    &S::primaryFixedDim, &S::onPrimaryFixed,
                                    &S::onPrimaryFixedVariant};
constexpr AccentRoles kSecondaryRoles{&S::secondary, &S::onSecondary, &S::secondaryContainer,
                                      &S::onSecondaryContainer, &S::secondaryFixed,
                                      &S::secondaryFixedDim, &S::onSecondaryFixed,
                                      &S::onSecondaryFixedVariant};
constexpr AccentRoles kTertiaryRoles{&S::tertiary, &S::onTertiary, &S::tertiaryContainer,
                                     &S::onTertiaryContainer, &S::tertiaryFixed,
                                     &S::tertiaryFixedDim, &S::onTertiaryFixed,
                                     &S::onTertiaryFixedVariant};

// Flutter-style rounding of an opacity to an 8-bit alpha (half away from zero).
int alphaOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)); }

} // namespace

ThemePlatform ThemePlatform::current()
{
    // The defaults, not Windows and desktop, already fit Linux. The macros are settled at compile
    // time, so the answer cannot change while the program runs.
    ThemePlatform platform;
#if defined(Q_OS_WIN)
    platform.windows = true;
#endif
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    platform.desktop = false;
#endif
    return platform;
}

Argb themeSeed(std::optional<Argb> primaryColor,
               const std::optional<core::SystemColors> &systemColors)
{
    // Tests for presence, not for a nonzero value: a stored 0 still wins over the system colour.
    if (primaryColor)
        return *primaryColor;
    // The light scheme's primary serves the dark theme as well, so both themes grow from one seed.
    if (systemColors)
        return systemColors->lightScheme.primary;
    return kDefaultSeed;
}

ColorScheme buildColorScheme(Argb seed, Brightness brightness)
{
    const Palettes p = palettesFor(seed);
    const bool dark = brightness == Brightness::dark;
    // Roles start at 0, which is fully transparent, so a role added to ColorScheme needs a line
    // below or it stays invisible.
    ColorScheme s;
    s.brightness = brightness;
    fillAccent(s, kPrimaryRoles, p.primary, dark);
    fillAccent(s, kSecondaryRoles, p.secondary, dark);
    fillAccent(s, kTertiaryRoles, p.tertiary, dark);
    s.error = p.error.tone(dark ? 80 : 40);
    s.onError = p.error.tone(dark ? 20 : 100);
    s.errorContainer = p.error.tone(dark ? 30 : 90);
    s.onErrorContainer = p.error.tone(dark ? 90 : 10);
    const TonalPalette &n = p.neutral;
    s.surface = n.tone(dark ? 6 : 98);
    s.surfaceDim = n.tone(dark ? 6 : 87);
    s.surfaceBright = n.tone(dark ? 24 : 98);
    // From lowest to highest the containers get darker in light (100, 96, 94, 92, 90) and lighter
    // in dark (4, 10, 12, 17, 22).
    s.surfaceContainerLowest = n.tone(dark ? 4 : 100);
    s.surfaceContainerLow = n.tone(dark ? 10 : 96);
    s.surfaceContainer = n.tone(dark ? 12 : 94);
    s.surfaceContainerHigh = n.tone(dark ? 17 : 92);
    s.surfaceContainerHighest = n.tone(dark ? 22 : 90);
    s.onSurface = n.tone(dark ? 90 : 10);
    s.onSurfaceVariant = p.neutralVariant.tone(dark ? 80 : 30);
    s.outline = p.neutralVariant.tone(dark ? 60 : 50);
    s.outlineVariant = p.neutralVariant.tone(dark ? 30 : 80);
    s.shadow = n.tone(0);
    s.scrim = n.tone(0);
    s.inverseSurface = n.tone(dark ? 90 : 20);
    s.onInverseSurface = n.tone(dark ? 20 : 95);
    // Primary's tone from the opposite brightness, to suit inverseSurface, which is light in the
    // dark theme and dark in the light one.
    s.inversePrimary = p.primary.tone(dark ? 40 : 80);
    s.surfaceTint = p.primary.tone(dark ? 80 : 40);
    return s;
}

QString fontFamilyFor(core::AppLocale locale, const ThemePlatform &platform)
{
    if (!platform.windows)
        return {};
    switch (locale) {
    case core::AppLocale::ja:
        return QStringLiteral("Yu Gothic UI");
    case core::AppLocale::ko:
        return QStringLiteral("Malgun Gothic");
    case core::AppLocale::zhHans:
        return QStringLiteral("Microsoft YaHei UI");
    case core::AppLocale::zhHant:
        return QStringLiteral("Microsoft JhengHei UI");
    default:
        return QStringLiteral("Segoe UI Variable Display");
    }
}

AppTheme buildAppTheme(Brightness brightness, std::optional<Argb> primaryColor,
                       const std::optional<core::SystemColors> &systemColors,
                       core::AppLocale locale, const ThemePlatform &platform)
{
    const bool dark = brightness == Brightness::dark;
    AppTheme t;
    t.scheme = buildColorScheme(themeSeed(primaryColor, systemColors), brightness);
    const ColorScheme &s = t.scheme;
    t.fontFamily = fontFamilyFor(locale, platform);
    // Alpha 0x1F is 31 of 255, about 12 percent of white on dark or of black on light.
    t.dividerColor = dark ? 0x1FFFFFFF : 0x1F000000;
    t.textFieldFill = s.surfaceContainerHigh;
    t.textFieldDisabledFill = (s.onSurface & 0x00FFFFFFu) | 0x0A000000u;
    t.textFieldIconColor = s.onSurface;
    t.textFieldFocusedBorder = s.primary;
    t.cursorColor = s.primary;
    t.selectionColor = withOpacity(s.primary, dark ? 0.5 : 0.3);
    t.navigationIndicator = s.inversePrimary;
    t.fabBackground = dark ? s.primaryContainer : s.primary;
    t.fabForeground = dark ? s.onPrimaryContainer : s.onPrimary;
    t.dialogBackground = s.surfaceContainer;
    t.raisedButtonForeground = dark ? 0xFFFFFFFF : s.primary;
    t.buttonPaddingHorizontal = 16;
    t.buttonPaddingVertical = platform.desktop ? 16 : 8;
    t.panelBackgroundOpacity = dark ? 0.93 : 0.95;
    return t;
}

bool isDarkTheme(const AppTheme &theme) { return theme.scheme.brightness == Brightness::dark; }

bool isRightToLeft(Qt::LayoutDirection direction) { return direction == Qt::RightToLeft; }

Argb withOpacity(Argb color, double opacity)
{
    // The old alpha is discarded, not multiplied. An opacity of 0.5 gives 127.5, rounded to 128 or
    // 0x80.
    return (color & 0x00FFFFFFu) | (Argb(alphaOf(opacity)) << 24);
}

Argb tintedSurface(const ColorScheme &scheme, double elevation)
{
    const Argb tint = scheme.surfaceTint;
    // withOpacity() below overwrites the alpha, so a transparent tint has to leave here or it
    // would become visible.
    if ((tint >> 24) == 0)
        return scheme.surface;
    struct Point { double elevation, opacity; };
    static constexpr Point kSteps[] = {{0, 0}, {1, 0.05}, {3, 0.08}, {6, 0.11}, {8, 0.12}, {12, 0.14}};
    // From elevation 12 up the loop finds no larger step and leaves this value, 0.14, in place.
    double opacity = kSteps[std::size(kSteps) - 1].opacity;
    if (elevation <= 0) {
        opacity = 0;
    } else {
        for (std::size_t i = 1; i < std::size(kSteps); ++i) {
            // Takes the first step above the elevation and interpolates from the one before.
            // Elevation 2 lies halfway between 1 and 3, so 0.05 + 0.5 * 0.03 = 0.065, which
            // becomes alpha 17.
            if (elevation < kSteps[i].elevation) {
                const Point &a = kSteps[i - 1], &b = kSteps[i];
                opacity = a.opacity + (elevation - a.elevation) / (b.elevation - a.elevation)
                                          * (b.opacity - a.opacity);
                break;
            }
        }
    }
    const Argb front = withOpacity(tint, opacity);
    const Argb alpha = front >> 24;
    if (alpha == 0)
        return scheme.surface;
    // Alpha-blend the tint over the opaque surface, truncating like the toolkit does.
    const Argb inverse = 255 - alpha;
    // The weights add up to 255, so a channel cannot exceed 255. With alpha 17, a tint channel of
    // 0 over a surface channel of 255 gives 238.
    auto channel = [&](int shift) {
        return ((alpha * ((front >> shift) & 0xff) + inverse * ((scheme.surface >> shift) & 0xff)) / 255) & 0xff;
    };
    return (scheme.surface & 0xFF000000u) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

PageGradient pageBackgroundGradient(const ColorScheme &scheme, bool rightToLeft)
{
    constexpr double turn = std::numbers::pi / 12;
    const bool dark = scheme.brightness == Brightness::dark;
    PageGradient g;
    g.angle = rightToLeft ? -turn : turn;
    // The stops are nearly transparent, 0.1 of primary being alpha 26, so the colour painted
    // beneath them decides most of the result.
    g.stops = {GradientStop{0.0, withOpacity(scheme.primary, 0.1)},
               GradientStop{0.32, withOpacity(scheme.surface, dark ? 0.06 : 0.04)},
               GradientStop{1.0, withOpacity(scheme.secondary, dark ? 0.03 : 0.02)}};
    return g;
}

GradientLine pageGradientLine(const PageGradient &gradient, QSizeF size)
{
    // The vertical line through the centre, turned about the centre; with y growing
    // downwards a positive angle turns it clockwise.
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    const double half = size.height() / 2;
    // The line is as long as the rectangle is high, whatever the angle. For 800 by 600 at +15
    // degrees it runs from about (477.6, 10.2) to about (322.4, 589.8).
    const double sin = std::sin(gradient.angle);
    const double cos = std::cos(gradient.angle);
    return {QPointF(cx + half * sin, cy - half * cos), QPointF(cx - half * sin, cy + half * cos)};
}

void applySystemUi(Brightness brightness) { Q_UNUSED(brightness); }

} // namespace zarvelo::ui::theme
