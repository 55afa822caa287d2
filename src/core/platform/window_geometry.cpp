/*
 * Works out the main window's first size and whether a saved position can still be reached, from
 * the display data passed in alone.
 */
#include "core/platform/window_geometry.h"

#include <algorithm>

namespace zarvelo::core {

QSizeF defaultWindowSize(const DisplayInfo &primary)
{
    const QSizeF area =
        primary.visibleGeometry ? primary.visibleGeometry->size() : primary.geometry.size();
    // The minimum is applied last and therefore wins: a free area of 1280x600 gives 830x600, one
    // of 360x480 gives 400x500.
    return {
        std::max(kMinimumWindowSize.width(), std::min(area.width(), kDefaultWindowSize.width())),
        std::max(kMinimumWindowSize.height(),
                 std::min(area.height(), kDefaultWindowSize.height()))};
}

bool isOnAnyDisplay(const std::optional<QPointF> &position, const QList<DisplayInfo> &displays)
{
    if (!position)
        return false;
    const double x = position->x();
    const double y = position->y();
    // Right and bottom edges are excluded, so at left 0 and width 1920 x may be 1919 but not 1920.
    return std::any_of(displays.begin(), displays.end(), [&](const DisplayInfo &display) {
        const QRectF &g = display.geometry;
        return x >= g.left() && x < g.left() + g.width() && y >= g.top() &&
               y < g.top() + g.height();
    });
}

} // namespace zarvelo::core
