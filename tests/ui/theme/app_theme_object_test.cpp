/*
 * Checks the theme object that views bind to: which colours it shows for a mode, seed and text
 * direction, and how it fades between them. A change takes effect through an animation, so final
 * colours are read only after waitForFade has run the event loop. The last test reaches the same
 * object from QML, through the registered module.
 */
#include "ui/theme/app_theme_object.h"
#include "ui/theme/theme_registration.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace zarvelo::ui::theme;

namespace {

// Keeps the alpha byte, which constructing a QColor directly from the number would discard.
QColor color(Argb argb) { return QColor::fromRgba(argb); }

// Runs the event loop, without which the fade would not advance. It gives up after two seconds,
// ten times the 200 ms fade, and returns false.
bool waitForFade(const AppThemeObject &theme)
{
    return QTest::qWaitFor([&] { return theme.fadeProgress() >= 1.0; }, 2000);
}

} // namespace

TEST(AppThemeObject, StartsWithoutFadeOnTheBuiltInSeed)
{
    AppThemeObject theme;
    // Fixes the brightness, so the result does not depend on the desktop running the test.
    theme.setSystemDark(false);
    ASSERT_TRUE(waitForFade(theme));
    // No seed was set, and the property says so, although the colours already come from the
    // built-in one.
    EXPECT_FALSE(theme.seedColor().isValid());
    EXPECT_EQ(theme.primary(), color(buildColorScheme(kDefaultSeed, Brightness::light).primary));
    EXPECT_EQ(theme.crossFadeDuration(), 200);
    EXPECT_EQ(theme.bodyLarge().pixelSize(), 16);
    EXPECT_EQ(theme.labelLarge().weight(), QFont::Medium);
}

// A change of the theme in effect starts from the colours shown and arrives at the
// new theme's; the brightness flag switches at once.
TEST(AppThemeObject, ModeChangeCrossFades)
{
    AppThemeObject theme;
    theme.setThemeMode(QStringLiteral("light"));
    ASSERT_TRUE(waitForFade(theme));
    const auto light = buildColorScheme(kDefaultSeed, Brightness::light);
    const auto dark = buildColorScheme(kDefaultSeed, Brightness::dark);
    // Attached after the first fade has ended, so only signals of the change to dark are counted.
    QSignalSpy colors(&theme, &AppThemeObject::colorsChanged);

    theme.setThemeMode(QStringLiteral("dark"));
    EXPECT_TRUE(theme.dark());
    // Read before control returns to the event loop, so the fade still stands at its start and
    // shows the light surface.
    EXPECT_EQ(theme.fadeProgress(), 0.0);
    EXPECT_EQ(theme.surface(), color(light.surface));
    ASSERT_TRUE(waitForFade(theme));
    // More than two signals means that intermediate colours were published, not just the start and
    // the end.
    EXPECT_GT(colors.count(), 2);
    EXPECT_EQ(theme.surface(), color(dark.surface));
    EXPECT_EQ(theme.fabBackground(), color(dark.primaryContainer));
    // Read by name, as QML does; a renamed property would still compile here but give an invalid
    // value.
    EXPECT_EQ(theme.property("mutedTextColor").value<QColor>(), color(dark.onSurfaceVariant));
    EXPECT_EQ(theme.property("themeBrightness").toString(), QStringLiteral("dark"));

    // Setting the same mode again changes nothing.
    colors.clear();
    theme.setThemeMode(QStringLiteral("dark"));
    EXPECT_EQ(colors.count(), 0);
}

TEST(AppThemeObject, SystemModeFollowsThePlatform)
{
    AppThemeObject theme;
    theme.setThemeMode(QStringLiteral("system"));
    theme.setSystemDark(true);
    EXPECT_TRUE(theme.dark());
    theme.setSystemDark(false);
    EXPECT_FALSE(theme.dark());
    // The platform is light at this point, so an explicit mode has to win over it.
    theme.setThemeMode(QStringLiteral("dark"));
    EXPECT_TRUE(theme.dark());
}

// QML passes the root's seed as a number, or undefined for none.
TEST(AppThemeObject, SeedFromQmlNumbers)
{
    AppThemeObject theme;
    theme.setThemeMode(QStringLiteral("light"));
    // JavaScript numbers are doubles. This value does not fit a signed 32-bit integer, but a
    // double holds it exactly.
    theme.setSeedColor(QVariant(double(0xFF6750A4u)));
    ASSERT_TRUE(waitForFade(theme));
    EXPECT_EQ(theme.seedColor().toUInt(), 0xFF6750A4u);
    EXPECT_EQ(theme.primary(), color(buildColorScheme(0xFF6750A4, Brightness::light).primary));
    EXPECT_EQ(theme.gradientStop0(),
              color(pageBackgroundGradient(buildColorScheme(0xFF6750A4, Brightness::light), false)
                        .stops[0].color));

    theme.setSeedColor(QVariant());
    ASSERT_TRUE(waitForFade(theme));
    EXPECT_EQ(theme.primary(), color(buildColorScheme(kDefaultSeed, Brightness::light).primary));
}

TEST(AppThemeObject, RightToLeftTurnsTheGradientTheOtherWay)
{
    AppThemeObject theme;
    EXPECT_NEAR(theme.gradientAngle(), 15.0, 1e-9);
    const QPointF ltrStart = theme.gradientStart(300, 600);
    theme.setRightToLeft(true);
    EXPECT_NEAR(theme.gradientAngle(), -15.0, 1e-9);
    // Mirrored about the width of 300: the two start points lie equally far from opposite edges.
    // The stop positions stay the same.
    EXPECT_NEAR(theme.gradientStart(300, 600).x(), 300 - ltrStart.x(), 1e-9);
    EXPECT_EQ(theme.gradientPositions(), (QVariantList{0.0, 0.32, 1.0}));
}

// The views reach the theme and the icons through the module's two singletons.
TEST(AppThemeObject, ViewsSeeTheSingletons)
{
    // The types must be registered before the engine loads a document that imports the module.
    registerThemeTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Zarvelo
        QtObject {
            property color primary: AppTheme.primary
            property string family: Icons.icon(0xF128).family
            Component.onCompleted: AppTheme.themeMode = "dark"
            property bool dark: AppTheme.dark
            property int bodySize: AppTheme.bodyLarge.pixelSize
        })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // The handler runs after the binding is first evaluated, so on a light system this also needs
    // the change of mode to be notified to QML.
    EXPECT_TRUE(root->property("dark").toBool());
    EXPECT_EQ(root->property("family").toString(), QStringLiteral("Material Icons Outlined"));
    EXPECT_TRUE(root->property("primary").value<QColor>().isValid());
    EXPECT_EQ(root->property("bodySize").toInt(), 16);
}
