#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zarvelo::core {

// One screen in logical pixels: its whole geometry and, when the platform tells, the
// part that task bars and panels leave free.
struct DisplayInfo
{
    QRectF geometry;
    std::optional<QRectF> visibleGeometry;

    bool operator==(const DisplayInfo &) const = default;
};

inline constexpr QSizeF kMinimumWindowSize{400, 500};
inline constexpr QSizeF kDefaultWindowSize{830, 660};

// The default size, fitted into the primary display's free area but never below the
// minimum size.
QSizeF defaultWindowSize(const DisplayInfo &primary);

// Whether the position lies inside one of the displays. Screens are taken where they
// really are (a screen left of the primary one has negative x), so a window saved on a
// secondary screen comes back there, and one saved on a screen that is gone does not
// reappear out of reach.
bool isOnAnyDisplay(const std::optional<QPointF> &position, const QList<DisplayInfo> &displays);

} // namespace zarvelo::core
