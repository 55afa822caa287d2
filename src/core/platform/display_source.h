#pragma once

#include "core/platform/window_geometry.h"

namespace zarvelo::core {

// The screens as the window system reports them now.
class DisplaySource
{
public:
    virtual ~DisplaySource() = default;
    // In the platform's order.
    virtual QList<DisplayInfo> displays() const = 0;
    virtual DisplayInfo primaryDisplay() const = 0;
};

} // namespace zarvelo::core
