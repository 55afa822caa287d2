/*
 * Checks the layout's plain calculations at their edges: where the compact layout ends, how wide
 * the content column is and where it sits, and what the navigation badge reads.
 */
#include "ui/common/layout_rules.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zarvelo::ui;

namespace {

TEST(LayoutRules, TheCompactLayoutEndsAt700Pixels)
{
    EXPECT_TRUE(isCompactWidth(699));
    // The width isn't rounded before the comparison. An unknown or infinite width counts as wide.
    EXPECT_TRUE(isCompactWidth(699.5));
    EXPECT_FALSE(isCompactWidth(700));
    EXPECT_FALSE(isCompactWidth(std::nullopt));
    EXPECT_FALSE(isCompactWidth(std::numeric_limits<qreal>::infinity()));
}

TEST(LayoutRules, TheContentColumnIsCentredAndAtMost500Wide)
{
    struct Case
    {
        std::optional<qreal> width;
        qreal start, end;
        ContentColumnMetrics expected;
    };
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // The insets come off first: 420 less 16 and 16 leaves 388. Above 500 the rest is shared out,
    // so 1000 gives 250 on each side. At 600 with insets 0 and 100 exactly 500 is left, so the
    // uneven insets stay. A width of 20 is held at 0, and a missing, infinite or NaN width gives
    // the full 500.
    const Case cases[] = {
        {1000, 16, 16, {500, 250, 250}},
        {420, 16, 16, {388, 16, 16}},
        {532, 16, 16, {500, 16, 16}},
        {600, 0, 100, {500, 0, 100}},
        {20, 16, 16, {0, 16, 16}},
        {std::nullopt, 16, 16, {500, 16, 16}},
        {inf, 8, 8, {500, 8, 8}},
        {std::numeric_limits<qreal>::quiet_NaN(), 0, 0, {500, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contentColumn(c.width, c.start, c.end), c.expected)
            << (c.width ? *c.width : -1) << " " << c.start << " " << c.end;
}

TEST(LayoutRules, TheBadgeShowsTheCountUpTo99)
{
    EXPECT_EQ(navigationBadgeLabel(-1), QString());
    EXPECT_EQ(navigationBadgeLabel(0), QString());
    EXPECT_EQ(navigationBadgeLabel(1), QStringLiteral("1"));
    EXPECT_EQ(navigationBadgeLabel(99), QStringLiteral("99"));
    // Above 99 the text no longer grows, and at 0 or below it is empty.
    EXPECT_EQ(navigationBadgeLabel(100), QStringLiteral("99+"));
    EXPECT_EQ(navigationBadgeLabel(120), QStringLiteral("99+"));
}

} // namespace
