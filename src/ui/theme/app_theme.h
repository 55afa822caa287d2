#pragma once

#include "core/app_locale.h"
#include "core/system_colors.h"
#include "ui/theme/hct.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

// The window's theme as plain values: every colour role and text style the views
// use, built from the primary colour setting and the system colours. The QML side
// reads it through AppThemeObject (app_theme_object.h); these functions are the rules,
// free of any view.
namespace zarvelo::ui::theme {

enum class Brightness { light, dark };

// The seed when neither a stored primary colour nor a system colour is there.
inline constexpr Argb kDefaultSeed = 0xFF2E9AA5;

// How long the window cross-fades from one theme to the next.
inline constexpr int kThemeCrossFadeMs = 200;

// The Material 3 colour roles, each an opaque 0xAARRGGBB value.
struct ColorScheme
{
    Brightness brightness = Brightness::light;
    Argb primary = 0;
    Argb onPrimary = 0;
    Argb primaryContainer = 0;
    Argb onPrimaryContainer = 0;
    Argb primaryFixed = 0;
    Argb primaryFixedDim = 0;
    Argb onPrimaryFixed = 0;
    Argb onPrimaryFixedVariant = 0;
    Argb secondary = 0;
    Argb onSecondary = 0;
    Argb secondaryContainer = 0;
    Argb onSecondaryContainer = 0;
    Argb secondaryFixed = 0;
    Argb secondaryFixedDim = 0;
    Argb onSecondaryFixed = 0;
    Argb onSecondaryFixedVariant = 0;
    Argb tertiary = 0;
    Argb onTertiary = 0;
    Argb tertiaryContainer = 0;
    Argb onTertiaryContainer = 0;
    Argb tertiaryFixed = 0;
    Argb tertiaryFixedDim = 0;
    Argb onTertiaryFixed = 0;
    Argb onTertiaryFixedVariant = 0;
    Argb error = 0;
    Argb onError = 0;
    Argb errorContainer = 0;
    Argb onErrorContainer = 0;
    Argb surface = 0;
    Argb surfaceDim = 0;
    Argb surfaceBright = 0;
    Argb surfaceContainerLowest = 0;
    Argb surfaceContainerLow = 0;
    Argb surfaceContainer = 0;
    Argb surfaceContainerHigh = 0;
    Argb surfaceContainerHighest = 0;
    Argb onSurface = 0;
    Argb onSurfaceVariant = 0;
    Argb outline = 0;
    Argb outlineVariant = 0;
    Argb shadow = 0;
    Argb scrim = 0;
    Argb inverseSurface = 0;
    Argb onInverseSurface = 0;
    Argb inversePrimary = 0;
    Argb surfaceTint = 0;

    bool operator==(const ColorScheme &) const = default;
};

struct ColorRoleInfo
{
    std::string_view name;
    Argb ColorScheme::*member;
};

// Every role with its name, in the order above.
inline constexpr std::array<ColorRoleInfo, 46> kColorRoles = {{
        {"primary", &ColorScheme::primary},
        {"onPrimary", &ColorScheme::onPrimary},
        {"primaryContainer", &ColorScheme::primaryContainer},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
        {"primaryFixed", &ColorScheme::primaryFixed},
        {"primaryFixedDim", &ColorScheme::primaryFixedDim},
        {"onPrimaryFixed", &ColorScheme::onPrimaryFixed},
        {"onPrimaryFixedVariant", &ColorScheme::onPrimaryFixedVariant},
        {"secondary", &ColorScheme::secondary},
        {"onSecondary", &ColorScheme::onSecondary},
        {"secondaryContainer", &ColorScheme::secondaryContainer},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
        {"secondaryFixed", &ColorScheme::secondaryFixed},
        {"secondaryFixedDim", &ColorScheme::secondaryFixedDim},
        {"onSecondaryFixed", &ColorScheme::onSecondaryFixed},
        {"onSecondaryFixedVariant", &ColorScheme::onSecondaryFixedVariant},
        {"tertiary", &ColorScheme::tertiary},
        {"onTertiary", &ColorScheme::onTertiary},
        {"tertiaryContainer", &ColorScheme::tertiaryContainer},
        {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
        {"tertiaryFixed", &ColorScheme::tertiaryFixed},
        {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim},
        {"onTertiaryFixed", &ColorScheme::onTertiaryFixed},
        {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant},
        {"error", &ColorScheme::error},
        {"onError", &ColorScheme::onError},
        {"errorContainer", &ColorScheme::errorContainer},
        {"onErrorContainer", &ColorScheme::onErrorContainer},
        {"surface", &ColorScheme::surface},
        {"surfaceDim", &ColorScheme::surfaceDim},
        {"surfaceBright", &ColorScheme::surfaceBright},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
        {"surfaceContainer", &ColorScheme::surfaceContainer},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
        {"onSurface", &ColorScheme::onSurface},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
        {"outline", &ColorScheme::outline},
        {"outlineVariant", &ColorScheme::outlineVariant},
        {"shadow", &ColorScheme::shadow},
        {"scrim", &ColorScheme::scrim},
        {"inverseSurface", &ColorScheme::inverseSurface},
        {"onInverseSurface", &ColorScheme::onInverseSurface},
        {"inversePrimary", &ColorScheme::inversePrimary},
        {"surfaceTint", &ColorScheme::surfaceTint},
}};

// One text style of the type scale; the colour is the scheme's onSurface.
struct TextStyle
{
    double size = 14;        // logical pixels
    int weight = 400;        // 100..900
    double letterSpacing = 0; // logical pixels
    double lineHeight = 20;  // logical pixels

    bool operator==(const TextStyle &) const = default;
};

// The Material 3 type scale.
struct TextTheme
{
    TextStyle displayLarge{57, 400, -0.25, 64};
    TextStyle displayMedium{45, 400, 0, 52};
    TextStyle displaySmall{36, 400, 0, 44};
    TextStyle headlineLarge{32, 400, 0, 40};
    TextStyle headlineMedium{28, 400, 0, 36};
    TextStyle headlineSmall{24, 400, 0, 32};
    TextStyle titleLarge{22, 400, 0, 28};
    TextStyle titleMedium{16, 500, 0.15, 24};
    TextStyle titleSmall{14, 500, 0.1, 20};
    TextStyle bodyLarge{16, 400, 0.5, 24};
    TextStyle bodyMedium{14, 400, 0.25, 20};
    TextStyle bodySmall{12, 400, 0.4, 16};
    TextStyle labelLarge{14, 500, 0.1, 20};
    TextStyle labelMedium{12, 500, 0.5, 16};
    TextStyle labelSmall{11, 500, 0.5, 16};

    bool operator==(const TextTheme &) const = default;
};

// The platform facts the theme depends on.
struct ThemePlatform
{
    bool windows = false;
    bool desktop = true;

    static ThemePlatform current();
};

// A complete theme for one brightness: the scheme, the type and the component
// settings that differ from the toolkit's Material defaults.
struct AppTheme
{
    ColorScheme scheme;
    TextTheme text;
    // Empty: the toolkit's default font (every platform but Windows).
    QString fontFamily;

    // Comfortable density: -1 both ways.
    int visualDensity = -1;
    Argb dividerColor = 0;
    Argb textFieldFill = 0;
    Argb textFieldDisabledFill = 0;
    Argb textFieldIconColor = 0;
    double textFieldRadius = 4;
    double textFieldBorderWidth = 1;
    double textFieldFocusedBorderWidth = 2;
    Argb textFieldFocusedBorder = 0;
    Argb cursorColor = 0;
    Argb selectionColor = 0;
    Argb navigationIndicator = 0;
    Argb fabBackground = 0;
    Argb fabForeground = 0;
    Argb dialogBackground = 0;
    // Label of raised (elevated) buttons.
    Argb raisedButtonForeground = 0;
    double buttonPaddingHorizontal = 16;
    double buttonPaddingVertical = 16;
    // Opacity of a panel's copy of the page gradient over the surface colour.
    double panelBackgroundOpacity = 0.95;

    bool operator==(const AppTheme &) const = default;
};

// The seed of both themes: the stored primary colour, else the system scheme's
// primary colour, else kDefaultSeed.
Argb themeSeed(std::optional<Argb> primaryColor, const std::optional<core::SystemColors> &systemColors);

ColorScheme buildColorScheme(Argb seed, Brightness brightness);

// The UI font of a language; empty everywhere but on Windows.
QString fontFamilyFor(core::AppLocale locale, const ThemePlatform &platform);

AppTheme buildAppTheme(Brightness brightness, std::optional<Argb> primaryColor,
                       const std::optional<core::SystemColors> &systemColors,
                       core::AppLocale locale,
                       const ThemePlatform &platform = ThemePlatform::current());

bool isDarkTheme(const AppTheme &theme);
bool isRightToLeft(Qt::LayoutDirection direction);

// The surface seen at an elevation: surfaceTint laid over surface at an opacity that
// grows with the elevation (0 at 0, 0.14 from 12 up).
Argb tintedSurface(const ColorScheme &scheme, double elevation);

// Colour with its alpha replaced by round(opacity * 255).
Argb withOpacity(Argb color, double opacity);

struct GradientStop
{
    double position;
    Argb color;

    bool operator==(const GradientStop &) const = default;
};

// The page background: top to bottom, turned by 15 degrees, clockwise for left-to-right
// text and counter-clockwise for right-to-left.
struct PageGradient
{
    // Signed turn in radians; positive is clockwise on screen.
    double angle = 0;
    std::array<GradientStop, 3> stops{};

    bool operator==(const PageGradient &) const = default;
};

PageGradient pageBackgroundGradient(const ColorScheme &scheme, bool rightToLeft);

// Where the gradient line of a rectangle of this size starts and ends once turned
// about the rectangle's centre (points relative to its top-left corner).
struct GradientLine
{
    QPointF start;
    QPointF end;
};
GradientLine pageGradientLine(const PageGradient &gradient, QSizeF size);

// Gives the window and the system bars the theme's brightness. On Linux the window
// manager draws the title bar in its own theme and there are no system bars, so this
// does nothing here; it is the one place another platform's call would go.
void applySystemUi(Brightness brightness);

} // namespace zarvelo::ui::theme
