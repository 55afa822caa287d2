/*
 * Checks the welcome page's layout and paging rules as plain functions, without a window or a view
 * model. The layout tests cover the width fraction of a page, when a new fraction counts as a
 * change, and the heights of the strip and the button. The paging tests cover which wheel input is
 * claimed and when a move may start.
 */
#include "ui/welcome/welcome_rules.h"

#include <gtest/gtest.h>

using namespace zarvelo::ui;

namespace {

TEST(WelcomeRules, OnePageTakes88PercentOfTheContentColumn)
{
    struct Case
    {
        qreal content, window, fraction;
    };
    const Case cases[] = {
        {420, 420, 0.88},    // narrow: the column is the window
        {500, 1000, 0.44},   // wide: 88 % of the 500-wide column
        {0, 0, 0.88},        // no width yet
        {2000, 1000, 1.0},   // never beyond the window
    };
    // The fraction is 0.88 × content / window, capped at 1: 2000 in 1000 would give 1.76. A zero
    // width falls back to 0.88 rather than dividing by zero.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(welcomeViewportFraction(c.content, c.window), c.fraction)
            << c.content << " in " << c.window;
}

TEST(WelcomeRules, OnlyAVisibleChangeOfTheFractionMakesANewController)
{
    // The first fraction counts as a change since there is none to compare with. A difference of
    // 0.00005 is ignored, one of 0.0002 is not.
    EXPECT_TRUE(welcomeFractionChanged(std::nullopt, 0.88));
    EXPECT_FALSE(welcomeFractionChanged(0.88, 0.88005));
    EXPECT_TRUE(welcomeFractionChanged(0.88, 0.8802));
}

TEST(WelcomeRules, TheStripIsAsHighAsTheTallestCardRoundedUp)
{
    // Titles one line (30), descriptions 24 per 100 characters at the card's text width.
    qreal measuredWidth = -1;
    // Stands in for real font metrics so the heights do not depend on installed fonts. The integer
    // division makes 250 characters 3 lines, 3 × 24.2 = 72.6, and the fraction lets the test see
    // the rounding up.
    const TextMeasurer measure = [&](const QString &text, qreal width, bool title) {
        measuredWidth = width;
        return title ? 30.0 : 24.2 * (1 + text.size() / 100);
    };
    const std::vector<WelcomeFeatureText> features = {
        {QStringLiteral("Short"), QString(50, QLatin1Char('a'))},
        {QStringLiteral("Tall"), QString(250, QLatin1Char('b'))},
        {QStringLiteral("Middle"), QString(150, QLatin1Char('c'))},
    };
    // 48 + 44 + 56 + 16 + 30 + 12 + 72.6 = 278.6
    EXPECT_EQ(welcomeStripHeight(500, features, measure), 279);
    EXPECT_DOUBLE_EQ(measuredWidth, 0.88 * 500 - 12 - 48);
    // A column too narrow for the card's margins lays the texts out at width 0.
    welcomeStripHeight(40, features, measure);
    // 0.88 × 40 - 60 is -24.8, so the width has to be clamped before it reaches the measurer.
    EXPECT_DOUBLE_EQ(measuredWidth, 0);
}

TEST(WelcomeRules, TheButtonIsOneLinePlus32AndAtLeast48)
{
    // 28 + 32 is 60, while 10 + 32 is only 42 and is raised to the minimum.
    EXPECT_EQ(welcomeButtonHeight(28), 60);
    EXPECT_EQ(welcomeButtonHeight(10), 48);
}

TEST(WelcomeRules, TheWheelPagesOverTheStripAndOtherwiseScrollsThePage)
{
    struct Case
    {
        const char *name;
        WheelInput input;
        // The first value tells whether the wheel event is claimed, the second the page to go to.
        // An event can be claimed without a target, which keeps it from scrolling the page during
        // a move.
        WheelPaging expected;
    };
    const Case cases[] = {
        {"down over the strip: next", {0, 120, 0, 3, true, true, false}, {true, 1}},
        {"up over the strip: previous", {0, -120, 2, 3, true, true, false}, {true, 1}},
        {"sideways wins when larger", {-200, 100, 1, 3, true, true, false}, {true, 0}},
        {"equal deltas go by the vertical", {100, -100, 1, 3, true, true, false}, {true, 0}},
        {"back on the first page does nothing", {0, -120, 0, 3, true, false, false}, {}},
        {"outside the strip the page scrolls", {0, 120, 0, 3, false, true, false}, {}},
        {"outside the strip, nothing to scroll: pages", {0, 120, 0, 3, false, false, false},
         {true, 1}},
        {"a zero delta is ignored", {0, 0, 0, 3, true, true, false}, {}},
        {"past the end while moving is still claimed", {0, 120, 2, 3, true, true, true},
         {true, std::nullopt}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(welcomeWheelPaging(c.input), c.expected) << c.name;
}

TEST(WelcomeRules, AMoveStartsOnlyWhenNoneRunsAndItGoesSomewhere)
{
    // The one accepted call is followed by calls that each break one condition; with 3 pages the
    // valid targets are 0 to 2.
    EXPECT_TRUE(welcomeCanGoToPage(false, true, 3, 1, 0));
    EXPECT_FALSE(welcomeCanGoToPage(true, true, 3, 1, 0));
    EXPECT_FALSE(welcomeCanGoToPage(false, false, 3, 1, 0));
    EXPECT_FALSE(welcomeCanGoToPage(false, true, 3, 3, 2));
    EXPECT_FALSE(welcomeCanGoToPage(false, true, 3, -1, 0));
    EXPECT_FALSE(welcomeCanGoToPage(false, true, 3, 1, 1));
}

} // namespace
