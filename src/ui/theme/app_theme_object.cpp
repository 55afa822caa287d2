/*
 * Keeps two themes and mixes their colours for QML while one gives way to the other. A changed
 * input that affects the theme reaches rebuild(), which freezes the colours now shown as the
 * starting point, stores the new theme as the target and restarts the animation. Each animation
 * step stores its progress and emits colorsChanged(), and the colour getters then blend both
 * themes at that progress. Values that are not colours come from the target alone.
 */
#include "ui/theme/app_theme_object.h"

#include "core/app_locale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <numbers>

namespace zarvelo::ui::theme {
namespace {

Argb lerpArgb(Argb a, Argb b, double t)
{
    // The end values come back exactly, without a trip through rounding, and equal colours need no
    // mixing.
    if (a == b || t >= 1.0)
        return b;
    if (t <= 0.0)
        return a;
    Argb out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = double((a >> shift) & 0xff);
        const double cb = double((b >> shift) & 0xff);
        // Alpha is mixed like the other channels. Going from 0 to 255 at t = 0.5 gives 127.5,
        // rounded to 128.
        out |= (Argb(std::lround(ca + (cb - ca) * t)) & 0xff) << shift;
    }
    return out;
}

// The colours of a theme part-way to another; the rest is taken from `to`.
AppTheme lerpTheme(const AppTheme &from, const AppTheme &to, double t)
{
    AppTheme out = to;
    for (const ColorRoleInfo &role : kColorRoles)
        out.scheme.*role.member = lerpArgb(from.scheme.*role.member, to.scheme.*role.member, t);
    // A colour member of AppTheme that is missing from this list would start an interrupted fade
    // at its target value.
    for (Argb AppTheme::*member :
         {&AppTheme::dividerColor, &AppTheme::textFieldFill, &AppTheme::textFieldDisabledFill,
          &AppTheme::textFieldIconColor, &AppTheme::textFieldFocusedBorder, &AppTheme::cursorColor,
          &AppTheme::selectionColor, &AppTheme::navigationIndicator, &AppTheme::fabBackground,
          &AppTheme::fabForeground, &AppTheme::dialogBackground, &AppTheme::raisedButtonForeground})
        out.*member = lerpArgb(from.*member, to.*member, t);
    return out;
}

bool paletteIsDark()
{
    if (!qGuiApp)
        return false;
    // Lightness runs from 0 to 255, so a window background in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

AppThemeObject::AppThemeObject(QObject *parent)
    : QObject(parent)
    , m_systemDark(paletteIsDark())
{
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kThemeCrossFadeMs);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        emit colorsChanged();
    });
    if (qGuiApp)
        qGuiApp->installEventFilter(this);
    rebuild();
    // The first theme is shown as it is, without fading in from nothing.
    m_fade.stop();
    // rebuild() has just set up a fade from an all-zero theme; with both ends equal and the
    // progress at 1 the getters give the first theme at once.
    m_from = m_to;
    m_progress = 1.0;
}

bool AppThemeObject::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events for other objects too, hence the check on
    // watched.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange)
        setSystemDark(paletteIsDark());
    return QObject::eventFilter(watched, event);
}

QVariant AppThemeObject::seedColor() const
{
    return m_seed ? QVariant::fromValue(*m_seed) : QVariant();
}

void AppThemeObject::setSeedColor(const QVariant &seed)
{
    std::optional<Argb> value;
    if (seed.isValid() && !seed.isNull()) {
        bool ok = false;
        // QML hands numbers over as doubles; an ARGB value fits in one exactly.
        const qulonglong number = seed.toULongLong(&ok);
        // 4281244325 is kept as 0xFF2E9AA5. 4294967296 needs 33 bits and, like text that is no
        // number, leaves value empty, which means the default seed.
        if (ok && number <= 0xFFFFFFFFull)
            value = Argb(number);
    }
    if (value == m_seed)
        return;
    m_seed = value;
    emit inputsChanged();
    rebuild();
}

void AppThemeObject::setThemeMode(const QString &mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    emit inputsChanged();
    rebuild();
}

void AppThemeObject::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    emit inputsChanged();
    rebuild();
}

void AppThemeObject::setSystemDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    emit inputsChanged();
    rebuild();
}

void AppThemeObject::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == m_rightToLeft)
        return;
    m_rightToLeft = rightToLeft;
    emit inputsChanged();
    // The direction is not part of AppTheme, so rebuild() would see no difference; the signals are
    // sent from here instead.
    emit themeChanged();
    emit colorsChanged();
}

void AppThemeObject::rebuild()
{
    // A mode that is neither dark nor light follows the system.
    const bool dark = m_themeMode == QLatin1String("dark")
        || (m_themeMode != QLatin1String("light") && m_systemDark);
    const core::AppLocale locale =
        core::appLocaleWithTag(m_localeTag).value_or(core::AppLocale::en);
    // Both themes are built, as the root does, so a mode switch and a seed change
    // take the same path.
    const AppTheme light = buildAppTheme(Brightness::light, m_seed, std::nullopt, locale);
    const AppTheme darkTheme = buildAppTheme(Brightness::dark, m_seed, std::nullopt, locale);
    const AppTheme &next = dark ? darkTheme : light;
    // An input can change without effect, such as systemDark while the mode is light; then no fade
    // starts.
    if (next == m_to)
        return;
    // Has to run before m_to and m_progress are overwritten. If a channel is at 40 on its way from
    // 0 to 100 when the theme switches back, the new fade runs from 40 to 0.
    m_from = lerpTheme(m_from, m_to, m_progress);
    m_to = next;
    m_progress = 0.0;
    // start() does nothing on a running animation, so a fade in progress is stopped first.
    m_fade.stop();
    m_fade.start();
    emit themeChanged();
    emit colorsChanged();
}

QColor AppThemeObject::blend(Argb from, Argb to) const
{
    // fromRgba() keeps the alpha that fromRgb() would drop; dividers and selections need it.
    return QColor::fromRgba(lerpArgb(from, to, m_progress));
}

QColor AppThemeObject::role(Argb ColorScheme::*member) const
{
    return blend(m_from.scheme.*member, m_to.scheme.*member);
}

QColor AppThemeObject::component(Argb AppTheme::*member) const
{
    return blend(m_from.*member, m_to.*member);
}

QColor AppThemeObject::gradientStop(int index) const
{
    const auto i = std::size_t(index);
    return blend(pageBackgroundGradient(m_from.scheme, m_rightToLeft).stops[i].color,
                 pageBackgroundGradient(m_to.scheme, m_rightToLeft).stops[i].color);
}

QVariantList AppThemeObject::gradientPositions() const
{
    QVariantList positions;
    // The positions depend on neither the direction nor the scheme, so passing false loses
    // nothing.
    for (const GradientStop &stop : pageBackgroundGradient(m_to.scheme, false).stops)
        positions.append(stop.position);
    return positions;
}

qreal AppThemeObject::gradientAngle() const
{
    return pageBackgroundGradient(m_to.scheme, m_rightToLeft).angle * 180.0 / std::numbers::pi;
}

QFont AppThemeObject::font(TextStyle TextTheme::*member) const
{
    const TextStyle &style = m_to.text.*member;
    QFont f;
    // Without a family the QFont keeps the application's default font.
    if (!m_to.fontFamily.isEmpty())
        f.setFamilies({m_to.fontFamily});
    f.setPixelSize(int(std::lround(style.size)));
    f.setWeight(QFont::Weight(style.weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

QColor AppThemeObject::tintedSurface(qreal elevation) const
{
    // The theme:: prefix is needed because this method's name hides the free function. Each theme
    // is tinted first and the two results are mixed.
    return blend(theme::tintedSurface(m_from.scheme, elevation),
                 theme::tintedSurface(m_to.scheme, elevation));
}

QPointF AppThemeObject::gradientStart(qreal width, qreal height) const
{
    return pageGradientLine(pageBackgroundGradient(m_to.scheme, m_rightToLeft),
                            QSizeF(width, height)).start;
}

QPointF AppThemeObject::gradientEnd(qreal width, qreal height) const
{
    return pageGradientLine(pageBackgroundGradient(m_to.scheme, m_rightToLeft),
                            QSizeF(width, height)).end;
}

QColor AppThemeObject::withOpacity(const QColor &color, qreal opacity) const
{
    QColor c = color;
    c.setAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return c;
}

} // namespace zarvelo::ui::theme
