/*
 * Checks the colour schemes, palettes and component settings that the theme builder derives from a
 * seed, a brightness, a language and a platform. Scheme roles and bare palette tones are compared
 * with a table of reference values read from a tab-separated file. The remaining tests state the
 * rules in code: which seed wins, how greys behave, and how tints and gradients are computed. The
 * helpers at the top read the table and turn role names into scheme members.
 */
#include "ui/theme/app_theme.h"
#include "ui/theme/tonal_palette.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cmath>
#include <map>
#include <numbers>

using namespace zarvelo::ui::theme;
using zarvelo::core::AppLocale;
using zarvelo::core::SystemColors;
using Scheme = zarvelo::ui::theme::ColorScheme;

namespace {

// Rows of the golden table made with the reference colour library.
struct GoldenRow
{
    // The meaning depends on the row. Scheme rows hold seed, brightness and role name; palette
    // rows hold the word "tone", then hue and chroma joined by a slash, then the tone.
    QString a, b, c;
    Argb argb;
};

std::vector<GoldenRow> goldenRows()
{
    QFile file(QStringLiteral(ZARVELO_THEME_FIXTURE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << ZARVELO_THEME_FIXTURE;
    std::vector<GoldenRow> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList f = line.split(u'\t');
        // A fatal assertion needs a function returning void, so this helper can only record the
        // failure.
        EXPECT_EQ(f.size(), 4) << line.toStdString();
        rows.push_back({f[0], f[1], f[2], Argb(f[3].toUInt(nullptr, 16))});
    }
    return rows;
}

// Eight padded digits, so a mismatch prints as a readable colour. Only the digits are upper-cased;
// the prefix is added afterwards.
std::string hex(Argb v)
{
    return "0x" + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper().toStdString();
}

Argb roleByName(const Scheme &s, const QString &name)
{
    // The table pairs a role's name with a pointer to the scheme member, which lets a name from
    // the file select a field.
    for (const ColorRoleInfo &r : kColorRoles)
        if (name == QLatin1String(r.name.data(), qsizetype(r.name.size())))
            return s.*r.member;
    ADD_FAILURE() << "no role " << name.toStdString();
    return 0;
}

} // namespace

// Every role of every seed and brightness in the table, bit for bit: default seed,
// the Material purple, an orange, a pure grey and that grey one step off in red.
TEST(AppTheme, RolesMatchTheReferenceLibrary)
{
    std::map<std::pair<QString, QString>, Scheme> schemes;
    int checked = 0;
    for (const GoldenRow &row : goldenRows()) {
        if (row.a == QLatin1String("tone"))
            continue;
        const auto key = std::make_pair(row.a, row.b);
        // A scheme has one row per role, so it is built once per seed and brightness and then
        // reused.
        if (!schemes.contains(key)) {
            const Argb seed = row.a.toUInt(nullptr, 16);
            const Brightness b = row.b == QLatin1String("dark") ? Brightness::dark : Brightness::light;
            schemes[key] = buildAppTheme(b, seed, std::nullopt, AppLocale::en).scheme;
        }
        EXPECT_EQ(hex(roleByName(schemes[key], row.c)), hex(row.argb))
            << row.a.toStdString() << " " << row.b.toStdString() << " " << row.c.toStdString();
        ++checked;
    }
    // Five seeds in two brightnesses with all roles. Without this count, an empty or shortened
    // table would pass unnoticed.
    EXPECT_EQ(checked, 5 * 2 * int(kColorRoles.size()));
}

// Bare palette tones, including the extremes of a chroma sRGB cannot hold (the solver's
// fallback path) and the yellow tone-99 rule.
TEST(AppTheme, PaletteTonesMatchTheReferenceLibrary)
{
    int checked = 0;
    for (const GoldenRow &row : goldenRows()) {
        if (row.a != QLatin1String("tone"))
            continue;
        // Splits the hue and chroma, which share one column.
        const QStringList hc = row.b.split(u'/');
        const TonalPalette p = TonalPalette::fromHueAndChroma(hc[0].toDouble(), hc[1].toDouble());
        EXPECT_EQ(hex(p.tone(row.c.toInt())), hex(row.argb)) << row.b.toStdString() << " tone " << row.c.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 30);
}

TEST(AppTheme, SeedPrecedence)
{
    const SystemColors system{zarvelo::core::ColorScheme{0xFF123456}};
    struct Case { std::optional<Argb> primary; std::optional<SystemColors> system; Argb seed; };
    // A chosen colour beats the system's, and the system's beats the built-in 2E9AA5. The loop
    // checks both the seed and the scheme built from it, so the builder cannot follow a different
    // order.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0xFF2E9AA5},
        {std::nullopt, system, 0xFF123456},
        {0xFFAA0000, system, 0xFFAA0000},
        {0xFFAA0000, std::nullopt, 0xFFAA0000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(themeSeed(c.primary, c.system), c.seed);
        for (Brightness b : {Brightness::light, Brightness::dark})
            EXPECT_EQ(buildAppTheme(b, c.primary, c.system, AppLocale::en).scheme,
                      buildColorScheme(c.seed, b));
    }
}

// A grey seed has no hue to carry, though HCT measures it with a little chroma; one
// step away from grey the fixed chromas apply in full at the colour's own hue.
TEST(AppTheme, GreySeedsGiveGreyAccents)
{
    for (Argb grey : {0xFF808080u, 0xFF000000u, 0xFFFFFFFFu, 0xFF3C3C3Cu}) {
        // Black is swapped for mid grey in this measurement alone, because black has no chroma to
        // measure. The point is that a test on chroma would not recognise these colours as grey.
        EXPECT_GT(Hct::fromArgb(grey == 0xFF000000u ? 0xFF808080u : grey).chroma(), 1.0);
        for (double chroma : {36.0, 16.0, 24.0})
            EXPECT_EQ(TonalPalette::fromKeyColor(grey, chroma).chroma(), 0.0);
        const auto s = buildColorScheme(grey, Brightness::light);
        for (Argb c : {s.primary, s.secondaryContainer, s.tertiary, s.inversePrimary})
            EXPECT_TRUE(isGrey(c)) << hex(c);
    }
    // Red is one step above green and blue, which is enough to leave the grey rule: the accent
    // gets the full chroma of 36.
    const Argb nearGrey = 0xFF818080;
    EXPECT_EQ(TonalPalette::fromKeyColor(nearGrey, 36).chroma(), 36.0);
    // The third argument turns the hue by 60 degrees, and the sum wraps at 360. Exact equality is
    // intended.
    EXPECT_EQ(TonalPalette::fromKeyColor(nearGrey, 24, 60).hue(),
              std::fmod(Hct::fromArgb(nearGrey).hue() + 60, 360));
    EXPECT_FALSE(isGrey(buildColorScheme(nearGrey, Brightness::light).primary));
}

TEST(AppTheme, SurfacesAreTheSameGreysForEverySeed)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const auto base = buildColorScheme(kDefaultSeed, b);
        for (Argb seed : {0xFFFF0000u, 0xFF00FF00u, 0xFF6750A4u, 0xFF808080u}) {
            const auto s = buildColorScheme(seed, b);
            // Goes through the members by pointer, so adding a role to the check means adding one
            // entry. These neutral roles must not take any colour from the seed, not even from
            // pure red or green.
            for (Argb Scheme::*m :
                 {&Scheme::surface, &Scheme::surfaceContainerHigh,
                  &Scheme::onSurfaceVariant, &Scheme::outlineVariant,
                  &Scheme::inverseSurface}) {
                EXPECT_EQ(s.*m, base.*m);
                EXPECT_TRUE(isGrey(s.*m));
            }
        }
    }
}

TEST(AppTheme, ComponentSettings)
{
    // The first flag marks Windows. The second decides the vertical button padding, 16 with it and
    // 8 without, as the check further down shows.
    const ThemePlatform linux{false, true};
    const auto light = buildAppTheme(Brightness::light, kDefaultSeed, std::nullopt, AppLocale::en, linux);
    const auto dark = buildAppTheme(Brightness::dark, kDefaultSeed, std::nullopt, AppLocale::en, linux);
    EXPECT_FALSE(isDarkTheme(light));
    EXPECT_TRUE(isDarkTheme(dark));
    // The alpha 1F is 31 of 255, about 12 percent, over black in light mode and over white in dark
    // mode.
    EXPECT_EQ(light.dividerColor, 0x1F000000u);
    EXPECT_EQ(dark.dividerColor, 0x1FFFFFFFu);
    EXPECT_EQ(light.fabBackground, light.scheme.primary);
    EXPECT_EQ(light.fabForeground, light.scheme.onPrimary);
    EXPECT_EQ(dark.fabBackground, dark.scheme.primaryContainer);
    EXPECT_EQ(dark.fabForeground, dark.scheme.onPrimaryContainer);
    EXPECT_EQ(dark.raisedButtonForeground, 0xFFFFFFFFu);
    // The mask clears the alpha of the role colour and the second term sets a new one: 4D is about
    // 30 percent, and 80, used in dark mode, about half.
    EXPECT_EQ(light.selectionColor, (light.scheme.primary & 0xFFFFFFu) | 0x4D000000u);
    EXPECT_EQ(dark.selectionColor, (dark.scheme.primary & 0xFFFFFFu) | 0x80000000u);
    EXPECT_EQ(light.textFieldDisabledFill, (light.scheme.onSurface & 0xFFFFFFu) | 0x0A000000u);
    EXPECT_EQ(light.dialogBackground, light.scheme.surfaceContainer);
    EXPECT_EQ(light.navigationIndicator, light.scheme.inversePrimary);
    EXPECT_EQ(light.buttonPaddingVertical, 16);
    EXPECT_EQ(buildAppTheme(Brightness::light, std::nullopt, std::nullopt, AppLocale::en, {false, false})
                  .buttonPaddingVertical, 8);
    EXPECT_EQ(light.panelBackgroundOpacity, 0.95);
    EXPECT_EQ(dark.panelBackgroundOpacity, 0.93);
}

TEST(AppTheme, FontFamilyOnlyOnWindows)
{
    const ThemePlatform windows{true, true};
    // Four languages have a font of their own; English and Arabic show the common fallback.
    const std::pair<AppLocale, const char *> cases[] = {
        {AppLocale::ja, "Yu Gothic UI"},
        {AppLocale::ko, "Malgun Gothic"},
        {AppLocale::zhHans, "Microsoft YaHei UI"},
        {AppLocale::zhHant, "Microsoft JhengHei UI"},
        {AppLocale::en, "Segoe UI Variable Display"},
        {AppLocale::ar, "Segoe UI Variable Display"},
    };
    for (const auto &[locale, family] : cases) {
        EXPECT_EQ(buildAppTheme(Brightness::light, std::nullopt, std::nullopt, locale, windows).fontFamily,
                  QString::fromLatin1(family));
        // Elsewhere the name stays empty for the same languages, so no Windows font is requested
        // there.
        EXPECT_TRUE(fontFamilyFor(locale, {false, true}).isEmpty());
    }
}

// The toolkit's table: 0, 0.05, 0.08, 0.11, 0.12, 0.14 at elevations 0, 1, 3, 6, 8, 12,
// linear in between, 0.14 beyond.
TEST(AppTheme, TintedSurface)
{
    Scheme s;
    // White under a black tint makes the result easy to work out: a channel is 255 minus the
    // rounded alpha. At elevation 2, halfway between 0.05 and 0.08, 0.065 * 255 rounds to 17, and
    // 255 - 17 is 238, or EE. Negative elevations count as 0.
    s.surface = 0xFFFFFFFF;
    s.surfaceTint = 0xFF000000;
    struct Case { double elevation; Argb expected; };
    const Case cases[] = {
        {0, 0xFFFFFFFF},
        {-3, 0xFFFFFFFF},
        {1, 0xFFF2F2F2},   // alpha round(12.75) = 13: 255 * 242 / 255
        {2, 0xFFEEEEEE},   // 0.065 -> 17
        {3, 0xFFEBEBEB},   // 0.08 -> 20
        {6, 0xFFE3E3E3},   // 0.11 -> 28
        {8, 0xFFE0E0E0},   // 0.12 -> 31
        {12, 0xFFDBDBDB},  // 0.14 -> 36
        {40, 0xFFDBDBDB},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(tintedSurface(s, c.elevation)), hex(c.expected)) << c.elevation;
    // A fully transparent tint must switch tinting off, whatever the elevation.
    s.surfaceTint = 0x00000000;
    EXPECT_EQ(tintedSurface(s, 6), s.surface);
}

TEST(AppTheme, PageGradient)
{
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const auto s = buildColorScheme(kDefaultSeed, b);
        const bool dark = b == Brightness::dark;
        const PageGradient ltr = pageBackgroundGradient(s, false);
        const PageGradient rtl = pageBackgroundGradient(s, true);
        // This is pi / 12, or 15 degrees in radians. Right-to-left changes the sign of the angle
        // only; the stops are the same.
        EXPECT_DOUBLE_EQ(ltr.angle, 0.2617993877991494);
        EXPECT_DOUBLE_EQ(rtl.angle, -0.2617993877991494);
        EXPECT_EQ(ltr.stops, rtl.stops);
        // The role colours get very low alphas: 26 of 255 is about 10 percent. The other two stops
        // are slightly stronger in dark mode.
        EXPECT_EQ(ltr.stops[0], (GradientStop{0.0, (s.primary & 0xFFFFFFu) | (26u << 24)}));
        EXPECT_EQ(ltr.stops[1], (GradientStop{0.32, (s.surface & 0xFFFFFFu) | ((dark ? 15u : 10u) << 24)}));
        EXPECT_EQ(ltr.stops[2], (GradientStop{1.0, (s.secondary & 0xFFFFFFu) | ((dark ? 8u : 5u) << 24)}));

        // Clockwise for left-to-right: the line starts right of centre at the top and
        // ends left of it at the bottom; mirrored for right-to-left.
        const GradientLine l = pageGradientLine(ltr, QSizeF(200, 100));
        const GradientLine r = pageGradientLine(rtl, QSizeF(200, 100));
        // The centre is (100, 50) and the line reaches 50 from it, half the height. The start is
        // therefore near (112.9, 1.7).
        EXPECT_NEAR(l.start.x(), 100 + 50 * std::sin(std::numbers::pi / 12), 1e-9);
        EXPECT_NEAR(l.start.y(), 50 - 50 * std::cos(std::numbers::pi / 12), 1e-9);
        // The end is the start reflected through the centre, near x = 87.1. A negative angle flips
        // the sine but not the cosine, so right-to-left starts at that x with the same y.
        EXPECT_NEAR(l.end.x(), 200 - l.start.x(), 1e-9);
        EXPECT_NEAR(r.start.x(), l.end.x(), 1e-9);
        EXPECT_NEAR(r.start.y(), l.start.y(), 1e-9);
    }
}
