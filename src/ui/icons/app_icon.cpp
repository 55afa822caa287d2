/*
 * Chooses the smallest of three icon files that covers the requested size, with the 1024 px file
 * as the ceiling.
 */
#include "ui/icons/app_icon.h"

#include <cmath>

namespace zarvelo::ui::icons {

QString appIconResource(double devicePixelRatio)
{
    const double pixels = devicePixelRatio * 256;
    // NaN fails every comparison, so without its own test it would fall through to the 512 px
    // file. A ratio of 1.25 gives 320 pixels and also takes that file.
    if (std::isnan(pixels) || pixels > 512)
        return QStringLiteral(":/assets/img/app_icon-1024.png");
    if (pixels <= 256)
        return QStringLiteral(":/assets/img/app_icon-256.png");
    return QStringLiteral(":/assets/img/app_icon-512.png");
}

} // namespace zarvelo::ui::icons
