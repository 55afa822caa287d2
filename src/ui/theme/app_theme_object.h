/*
 * Offers the theme to QML as properties whose values come from a pair of themes, m_from and m_to,
 * and a progress between them. Colour getters go through role(), component() or gradientStop(),
 * which all end in blend() and so follow the fade. Fonts, brightness, sizes and the gradient's
 * angle are read from m_to and jump to their new values. The notify signals follow that split:
 * colorsChanged for blended values, themeChanged for those that jump, CONSTANT for those that stay
 * fixed while the program runs.
 */
#pragma once

#include "ui/theme/app_theme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariant>
#include <QVariantAnimation>

// The theme as the QML views see it: one object, every colour role and text style as
// a property. Bind its inputs to the root's theme inputs and read the rest:
//
//     AppThemeObject {
//         seedColor: rootApp.seedColor      // ARGB number, or undefined for the built-in seed
//         themeMode: rootApp.themeMode      // "system", "light" or "dark"
//         localeTag: rootApp.localeTag      // "en", "zh-Hans", ... (font on Windows)
//         rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
//     }
//     Rectangle { color: theme.surfaceContainerLow }
//     Label { font: theme.bodyLarge; color: theme.onSurface }
//
// Both themes (light and dark) are built on every change of an input and the one in
// effect is chosen by themeMode ("system" follows systemDark, which tracks the
// platform palette). When the theme in effect changes, every colour property
// cross-fades to the new value over crossFadeDuration (200 ms) by itself; views need
// no Behavior of their own. `dark` and the fonts switch at once.
namespace zarvelo::ui::theme {

// A new property has to pick its notify signal by how its getter reads: a blended colour bound to
// themeChanged would miss the steps of the fade and stay at an early mix. The getters compute
// their result on each call and cache nothing, so emitting the signal is enough to refresh a view.
class AppThemeObject : public QObject
{
    Q_OBJECT
    // Inputs.
    Q_PROPERTY(QVariant seedColor READ seedColor WRITE setSeedColor NOTIFY inputsChanged)
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY inputsChanged)
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY inputsChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY inputsChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY inputsChanged)

    // The theme in effect.
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(int crossFadeDuration READ crossFadeDuration CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY themeChanged)
    Q_PROPERTY(int visualDensity READ visualDensity CONSTANT)

    // Colour roles.
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryFixed READ primaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryFixedDim READ primaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryFixed READ onPrimaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryFixedVariant READ onPrimaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryFixed READ secondaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryFixedDim READ secondaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryFixed READ onSecondaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryFixedVariant READ onSecondaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryFixed READ tertiaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryFixedDim READ tertiaryFixedDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryFixed READ onTertiaryFixed NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryFixedVariant READ onTertiaryFixedVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged)

    // The shortcuts the views use: onSurfaceVariant, errorContainer, onErrorContainer,
    // bodyLarge, and the brightness as "light" or "dark".
    Q_PROPERTY(QColor mutedTextColor READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorPanelColor READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorPanelColor READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QFont bodyTextStyle READ bodyLarge NOTIFY themeChanged)
    Q_PROPERTY(QString themeBrightness READ themeBrightness NOTIFY themeChanged)

    // Component colours that differ from the roles' defaults.
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor textFieldFill READ textFieldFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor textFieldDisabledFill READ textFieldDisabledFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor textFieldIconColor READ textFieldIconColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor textFieldFocusedBorder READ textFieldFocusedBorder NOTIFY colorsChanged)
    Q_PROPERTY(QColor cursorColor READ cursorColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor navigationIndicator READ navigationIndicator NOTIFY colorsChanged)
    Q_PROPERTY(QColor fabBackground READ fabBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor fabForeground READ fabForeground NOTIFY colorsChanged)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor raisedButtonForeground READ raisedButtonForeground NOTIFY colorsChanged)

    // Page gradient: three stops at gradientPositions, the line from gradientStart()
    // to gradientEnd() of the painted rectangle. A panel over the page (side panel, top
    // bars) paints the window-sized gradient shifted by its own position, at
    // panelBackgroundOpacity over surface, so it continues the page seamlessly.
    Q_PROPERTY(QColor gradientStop0 READ gradientStop0 NOTIFY colorsChanged)
    Q_PROPERTY(QColor gradientStop1 READ gradientStop1 NOTIFY colorsChanged)
    Q_PROPERTY(QColor gradientStop2 READ gradientStop2 NOTIFY colorsChanged)
    Q_PROPERTY(QVariantList gradientPositions READ gradientPositions CONSTANT)
    Q_PROPERTY(qreal gradientAngle READ gradientAngle NOTIFY themeChanged)
    Q_PROPERTY(qreal panelBackgroundOpacity READ panelBackgroundOpacity NOTIFY themeChanged)

    // Sizes.
    Q_PROPERTY(qreal textFieldRadius READ textFieldRadius CONSTANT)
    Q_PROPERTY(qreal textFieldBorderWidth READ textFieldBorderWidth CONSTANT)
    Q_PROPERTY(qreal textFieldFocusedBorderWidth READ textFieldFocusedBorderWidth CONSTANT)
    Q_PROPERTY(qreal buttonPaddingHorizontal READ buttonPaddingHorizontal CONSTANT)
    Q_PROPERTY(qreal buttonPaddingVertical READ buttonPaddingVertical CONSTANT)

    // Text styles (family, pixel size, weight, letter spacing) and their line heights.
    Q_PROPERTY(QFont displayLarge READ displayLarge NOTIFY themeChanged)
    Q_PROPERTY(QFont displayMedium READ displayMedium NOTIFY themeChanged)
    Q_PROPERTY(QFont displaySmall READ displaySmall NOTIFY themeChanged)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge NOTIFY themeChanged)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium NOTIFY themeChanged)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY themeChanged)
    Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY themeChanged)
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY themeChanged)
    Q_PROPERTY(QFont titleSmall READ titleSmall NOTIFY themeChanged)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY themeChanged)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY themeChanged)
    Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY themeChanged)
    Q_PROPERTY(QFont labelLarge READ labelLarge NOTIFY themeChanged)
    Q_PROPERTY(QFont labelMedium READ labelMedium NOTIFY themeChanged)
    Q_PROPERTY(QFont labelSmall READ labelSmall NOTIFY themeChanged)
    Q_PROPERTY(qreal displayLargeLineHeight READ displayLargeLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal displayMediumLineHeight READ displayMediumLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal displaySmallLineHeight READ displaySmallLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal headlineLargeLineHeight READ headlineLargeLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal headlineMediumLineHeight READ headlineMediumLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal headlineSmallLineHeight READ headlineSmallLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal titleLargeLineHeight READ titleLargeLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal titleMediumLineHeight READ titleMediumLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal titleSmallLineHeight READ titleSmallLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal bodyLargeLineHeight READ bodyLargeLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal bodyMediumLineHeight READ bodyMediumLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal bodySmallLineHeight READ bodySmallLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal labelLargeLineHeight READ labelLargeLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal labelMediumLineHeight READ labelMediumLineHeight NOTIFY themeChanged)
    Q_PROPERTY(qreal labelSmallLineHeight READ labelSmallLineHeight NOTIFY themeChanged)

public:
    // Create it after the QGuiApplication. Without one, systemDark starts as false and no event
    // filter is installed, so later palette changes go unnoticed.
    explicit AppThemeObject(QObject *parent = nullptr);

    // An invalid QVariant, undefined in QML, when no seed is set. The default seed then in use is
    // not reported here.
    QVariant seedColor() const;
    // Undefined, null and values that do not fit an ARGB number all clear the seed rather than
    // keep the previous one.
    void setSeedColor(const QVariant &seed);
    QString themeMode() const { return m_themeMode; }
    // The text is stored as given and compared case-sensitively, so "Dark" reads back as "Dark"
    // but behaves like "system".
    void setThemeMode(const QString &mode);
    QString localeTag() const { return m_localeTag; }
    // An unknown tag is stored too, but the theme is then built for English. Where the font does
    // not depend on the language, rebuild() finds an equal theme and nothing fades.
    void setLocaleTag(const QString &tag);
    bool systemDark() const { return m_systemDark; }
    // Called by the event filter and writable from QML. A value set by hand holds until the next
    // palette change of the application, which replaces it with what the palette says.
    void setSystemDark(bool dark);
    bool rightToLeft() const { return m_rightToLeft; }
    // Turns the gradient at once, without a fade and without building a theme.
    void setRightToLeft(bool rightToLeft);

    // Answers for the target theme: right after a switch from light to dark this is true while the
    // colours on screen are still almost light.
    bool dark() const { return isDarkTheme(m_to); }
    QString themeBrightness() const { return dark() ? QStringLiteral("dark") : QStringLiteral("light"); }
    // The same constant sets the duration of m_fade, so a view that animates something alongside
    // the colours can stay in step with them.
    int crossFadeDuration() const { return kThemeCrossFadeMs; }
    QString fontFamily() const { return m_to.fontFamily; }
    // Can be CONSTANT because buildAppTheme() leaves the member at its default of -1 for both
    // brightnesses.
    int visualDensity() const { return m_to.visualDensity; }

    // Each role getter names its field by a pointer to member, and role() reads that field from
    // both themes. A wrong pointer would compile and show another role's colour, so name and
    // pointer have to match.
    QColor primary() const { return role(&ColorScheme::primary); }
    QColor onPrimary() const { return role(&ColorScheme::onPrimary); }
    // Tone 90 in light and tone 30 in dark, so this background crosses most of the scale in a mode
    // switch while onPrimaryContainer crosses it the other way.
    QColor primaryContainer() const { return role(&ColorScheme::primaryContainer); }
    QColor onPrimaryContainer() const { return role(&ColorScheme::onPrimaryContainer); }
    // The four fixed getters hold still in a switch between light and dark, since their tones are
    // the same in both; a new seed does make them fade.
    QColor primaryFixed() const { return role(&ColorScheme::primaryFixed); }
    QColor primaryFixedDim() const { return role(&ColorScheme::primaryFixedDim); }
    QColor onPrimaryFixed() const { return role(&ColorScheme::onPrimaryFixed); }
    QColor onPrimaryFixedVariant() const { return role(&ColorScheme::onPrimaryFixedVariant); }
    // The secondary group uses the same tones as the primary one, taken from a palette with less
    // chroma, so it stays quieter beside it.
    QColor secondary() const { return role(&ColorScheme::secondary); }
    QColor onSecondary() const { return role(&ColorScheme::onSecondary); }
    QColor secondaryContainer() const { return role(&ColorScheme::secondaryContainer); }
    QColor onSecondaryContainer() const { return role(&ColorScheme::onSecondaryContainer); }
    QColor secondaryFixed() const { return role(&ColorScheme::secondaryFixed); }
    QColor secondaryFixedDim() const { return role(&ColorScheme::secondaryFixedDim); }
    QColor onSecondaryFixed() const { return role(&ColorScheme::onSecondaryFixed); }
    QColor onSecondaryFixedVariant() const { return role(&ColorScheme::onSecondaryFixedVariant); }
    QColor tertiary() const { return role(&ColorScheme::tertiary); }
    QColor onTertiary() const { return role(&ColorScheme::onTertiary); }
    QColor tertiaryContainer() const { return role(&ColorScheme::tertiaryContainer); }
    QColor onTertiaryContainer() const { return role(&ColorScheme::onTertiaryContainer); }
    QColor tertiaryFixed() const { return role(&ColorScheme::tertiaryFixed); }
    QColor tertiaryFixedDim() const { return role(&ColorScheme::tertiaryFixedDim); }
    QColor onTertiaryFixed() const { return role(&ColorScheme::onTertiaryFixed); }
    QColor onTertiaryFixedVariant() const { return role(&ColorScheme::onTertiaryFixedVariant); }
    // The error group comes from a palette without the seed: it fades when the brightness changes
    // and stays put when only the seed does.
    QColor error() const { return role(&ColorScheme::error); }
    QColor onError() const { return role(&ColorScheme::onError); }
    // Also read by the errorPanelColor property, so a change here reaches both names.
    QColor errorContainer() const { return role(&ColorScheme::errorContainer); }
    QColor onErrorContainer() const { return role(&ColorScheme::onErrorContainer); }
    // The surface getters are greys that do not depend on the seed. Choosing another colour leaves
    // them alone; tintedSurface() is the one that shows the seed on a surface.
    QColor surface() const { return role(&ColorScheme::surface); }
    // Equal to surface in the dark theme, both at tone 6, and clearly darker in the light one, at
    // 87 against 98.
    QColor surfaceDim() const { return role(&ColorScheme::surfaceDim); }
    // The counterpart of surfaceDim: equal to surface in the light theme, both at tone 98, and
    // lighter in the dark one, at 24 against 6.
    QColor surfaceBright() const { return role(&ColorScheme::surfaceBright); }
    QColor surfaceContainerLowest() const { return role(&ColorScheme::surfaceContainerLowest); }
    QColor surfaceContainerLow() const { return role(&ColorScheme::surfaceContainerLow); }
    QColor surfaceContainer() const { return role(&ColorScheme::surfaceContainer); }
    QColor surfaceContainerHigh() const { return role(&ColorScheme::surfaceContainerHigh); }
    QColor surfaceContainerHighest() const { return role(&ColorScheme::surfaceContainerHighest); }
    QColor onSurface() const { return role(&ColorScheme::onSurface); }
    // Also read by the mutedTextColor property. At tone 30 in light and 80 in dark it is less
    // strong than onSurface, at 10 and 90.
    QColor onSurfaceVariant() const { return role(&ColorScheme::onSurfaceVariant); }
    QColor outline() const { return role(&ColorScheme::outline); }
    QColor outlineVariant() const { return role(&ColorScheme::outlineVariant); }
    // Shadow and scrim are tone 0 in both themes, so a fade does not move them. They are opaque; a
    // view that wants a veil has to lower the alpha, for example with withOpacity().
    QColor shadow() const { return role(&ColorScheme::shadow); }
    QColor scrim() const { return role(&ColorScheme::scrim); }
    QColor inverseSurface() const { return role(&ColorScheme::inverseSurface); }
    QColor onInverseSurface() const { return role(&ColorScheme::onInverseSurface); }
    // Takes the tone primary has in the other brightness, 80 in light and 40 in dark, so in a mode
    // switch it and primary trade places.
    QColor inversePrimary() const { return role(&ColorScheme::inversePrimary); }
    // The same tone of the same palette as primary, so the two are equal in both themes.
    QColor surfaceTint() const { return role(&ColorScheme::surfaceTint); }

    // Black in light and white in dark, with the same alpha of 31. Halfway through a fade it is
    // therefore a grey of 128 at that alpha, not a more transparent line.
    QColor dividerColor() const { return component(&AppTheme::dividerColor); }
    QColor textFieldFill() const { return component(&AppTheme::textFieldFill); }
    QColor textFieldDisabledFill() const { return component(&AppTheme::textFieldDisabledFill); }
    QColor textFieldIconColor() const { return component(&AppTheme::textFieldIconColor); }
    QColor textFieldFocusedBorder() const { return component(&AppTheme::textFieldFocusedBorder); }
    QColor cursorColor() const { return component(&AppTheme::cursorColor); }
    // The alpha fades along with the colour: 77 in light and 128 in dark, so halfway it is 102.5,
    // rounded to 103.
    QColor selectionColor() const { return component(&AppTheme::selectionColor); }
    QColor navigationIndicator() const { return component(&AppTheme::navigationIndicator); }
    // The two themes feed this from different roles, primary in light and primaryContainer in
    // dark, so it cannot be replaced by either role getter. fabForeground is switched the same way
    // to keep the pair readable.
    QColor fabBackground() const { return component(&AppTheme::fabBackground); }
    QColor fabForeground() const { return component(&AppTheme::fabForeground); }
    QColor dialogBackground() const { return component(&AppTheme::dialogBackground); }
    // Primary in light but plain white in dark, so in the dark theme the seed does not show in
    // these labels.
    QColor raisedButtonForeground() const { return component(&AppTheme::raisedButtonForeground); }

    // The stops belong to positions 0, 0.32 and 1, in the order of gradientPositions(). Their
    // alpha may differ by theme: the middle one goes from 10 in light to 15 in dark.
    QColor gradientStop0() const { return gradientStop(0); }
    QColor gradientStop1() const { return gradientStop(1); }
    QColor gradientStop2() const { return gradientStop(2); }
    QVariantList gradientPositions() const;
    // In degrees, 15 or -15, while PageGradient keeps radians.
    qreal gradientAngle() const;
    // Jumps between 0.95 in light and 0.93 in dark when a fade starts, as it is read from m_to
    // alone.
    qreal panelBackgroundOpacity() const { return m_to.panelBackgroundOpacity; }

    // The size getters are CONSTANT, so QML does not expect them to change. If buildAppTheme()
    // ever made one depend on the brightness or another input, its property would need a notify
    // signal or views would keep the old size.
    qreal textFieldRadius() const { return m_to.textFieldRadius; }
    qreal textFieldBorderWidth() const { return m_to.textFieldBorderWidth; }
    qreal textFieldFocusedBorderWidth() const { return m_to.textFieldFocusedBorderWidth; }
    qreal buttonPaddingHorizontal() const { return m_to.buttonPaddingHorizontal; }
    // Differs by platform, 16 on a desktop and 8 on a phone, which is fixed at compile time, so
    // CONSTANT holds here too.
    qreal buttonPaddingVertical() const { return m_to.buttonPaddingVertical; }

    // Each call builds a new QFont from the target theme, so a view that changes its copy does not
    // affect others.
    QFont displayLarge() const { return font(&TextTheme::displayLarge); }
    QFont displayMedium() const { return font(&TextTheme::displayMedium); }
    QFont displaySmall() const { return font(&TextTheme::displaySmall); }
    QFont headlineLarge() const { return font(&TextTheme::headlineLarge); }
    QFont headlineMedium() const { return font(&TextTheme::headlineMedium); }
    QFont headlineSmall() const { return font(&TextTheme::headlineSmall); }
    QFont titleLarge() const { return font(&TextTheme::titleLarge); }
    QFont titleMedium() const { return font(&TextTheme::titleMedium); }
    QFont titleSmall() const { return font(&TextTheme::titleSmall); }
    // Also read by the bodyTextStyle property.
    QFont bodyLarge() const { return font(&TextTheme::bodyLarge); }
    QFont bodyMedium() const { return font(&TextTheme::bodyMedium); }
    QFont bodySmall() const { return font(&TextTheme::bodySmall); }
    QFont labelLarge() const { return font(&TextTheme::labelLarge); }
    QFont labelMedium() const { return font(&TextTheme::labelMedium); }
    QFont labelSmall() const { return font(&TextTheme::labelSmall); }
    // QFont has no line height, so it is offered apart from the font and has to be taken from the
    // same style. The values are pixels: a QML Text needs lineHeightMode set to Text.FixedHeight,
    // since its default mode would read 64 as a factor.
    qreal displayLargeLineHeight() const { return m_to.text.displayLarge.lineHeight; }
    qreal displayMediumLineHeight() const { return m_to.text.displayMedium.lineHeight; }
    qreal displaySmallLineHeight() const { return m_to.text.displaySmall.lineHeight; }
    qreal headlineLargeLineHeight() const { return m_to.text.headlineLarge.lineHeight; }
    qreal headlineMediumLineHeight() const { return m_to.text.headlineMedium.lineHeight; }
    qreal headlineSmallLineHeight() const { return m_to.text.headlineSmall.lineHeight; }
    qreal titleLargeLineHeight() const { return m_to.text.titleLarge.lineHeight; }
    qreal titleMediumLineHeight() const { return m_to.text.titleMedium.lineHeight; }
    qreal titleSmallLineHeight() const { return m_to.text.titleSmall.lineHeight; }
    qreal bodyLargeLineHeight() const { return m_to.text.bodyLarge.lineHeight; }
    qreal bodyMediumLineHeight() const { return m_to.text.bodyMedium.lineHeight; }
    qreal bodySmallLineHeight() const { return m_to.text.bodySmall.lineHeight; }
    qreal labelLargeLineHeight() const { return m_to.text.labelLarge.lineHeight; }
    qreal labelMediumLineHeight() const { return m_to.text.labelMedium.lineHeight; }
    qreal labelSmallLineHeight() const { return m_to.text.labelSmall.lineHeight; }

    // surface under surfaceTint at the opacity of that elevation.
    Q_INVOKABLE QColor tintedSurface(qreal elevation) const;
    // Ends of the page gradient's line in a rectangle of that size (relative to its
    // top-left corner), turned by gradientAngle.
    Q_INVOKABLE QPointF gradientStart(qreal width, qreal height) const;
    // Mirrors gradientStart() through the centre: for 800 by 600 the two points add up to (800,
    // 600). A method has no notify signal, so a binding that calls it follows only the properties
    // it reads itself, such as width; reading gradientAngle in the same expression makes it follow
    // the text direction too.
    Q_INVOKABLE QPointF gradientEnd(qreal width, qreal height) const;
    // The colour with its alpha set to opacity (0..1), as the views tint icons and cards.
    Q_INVOKABLE QColor withOpacity(const QColor &color, qreal opacity) const;

    // The theme in effect once the cross-fade is over.
    const AppTheme &theme() const { return m_to; }
    // 0 at the start of a cross-fade, 1 when it is over.
    qreal fadeProgress() const { return m_progress; }

Q_SIGNALS:
    // Sent before the theme is rebuilt, so a handler that reads a colour or font here still gets
    // the old one; themeChanged is the signal to wait for.
    void inputsChanged();
    // Something besides the colours changed: brightness, fonts, gradient angle.
    void themeChanged();
    // Fires at every step of a cross-fade too.
    void colorsChanged();

protected:
    // Watches the application for palette changes and passes every event on to the base class, so
    // nothing is swallowed.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Expects the inputs to be stored already. It compares the result with m_to, the target, and
    // not with the mix on screen, so a repeated request during a fade does not restart it.
    void rebuild();
    // Both arguments have to be the same value taken from m_from and m_to, in that order; swapped,
    // the fade would run backwards and jump at its end.
    QColor blend(Argb from, Argb to) const;
    QColor role(Argb ColorScheme::*member) const;
    QColor component(Argb AppTheme::*member) const;
    // The index has to be 0, 1 or 2, as it goes unchecked into an array of three.
    QColor gradientStop(int index) const;
    QFont font(TextStyle TextTheme::*member) const;

    // Empty means the default seed, which is not the same as a stored 0.
    std::optional<Argb> m_seed;
    QString m_themeMode = QStringLiteral("system");
    QString m_localeTag = QStringLiteral("en");
    // The constructor replaces this default with the palette's answer before the first rebuild().
    bool m_systemDark = false;
    bool m_rightToLeft = false;

    // Where the current fade began: a whole theme, or the mix that was on screen if an earlier
    // fade was interrupted.
    AppTheme m_from;
    // The theme in effect, set as soon as an input changes it and not when the fade ends.
    AppTheme m_to;
    // At 1 the getters return the colours of m_to exactly and m_from no longer counts.
    qreal m_progress = 1.0;
    // Runs from 0 to 1 and carries no colours itself. Its steps write m_progress, so rebuild() has
    // to restart it whenever it resets the progress to 0, or the colours would stay at m_from.
    QVariantAnimation m_fade;
};

} // namespace zarvelo::ui::theme
