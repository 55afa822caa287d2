/*
 * Checks that a pixel ratio selects the right icon size and that the chosen resource loads.
 */
#include "ui/icons/app_icon.h"
#include "ui/icons/icons_object.h"

#include <gtest/gtest.h>

#include <QImage>

#include <limits>

using namespace zarvelo::ui::icons;

TEST(AppIcon, RenderingFollowsThePixelRatio)
{
    // The size steps up just past a whole ratio: 2.0 takes 512, 2.01 takes 1024. Comparisons with
    // NaN are false, and it must end on the largest.
    const std::pair<double, int> cases[] = {
        {0.5, 256}, {1.0, 256}, {1.01, 512}, {1.5, 512}, {2.0, 512}, {2.01, 1024}, {3.0, 1024},
        {std::numeric_limits<double>::quiet_NaN(), 1024},
    };
    for (const auto &[ratio, size] : cases) {
        const QString path = appIconResource(ratio);
        EXPECT_EQ(path, QStringLiteral(":/assets/img/app_icon-%1.png").arg(size)) << ratio;
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(size, size)) << path.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel());
    }
    EXPECT_EQ(IconsObject().appIcon(2.0), QStringLiteral("qrc:/assets/img/app_icon-512.png"));
}
