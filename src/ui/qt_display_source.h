#pragma once

#include "core/platform/display_source.h"

namespace zarvelo::ui {

// The screens as Qt reports them, in logical pixels.
class QtDisplaySource final : public core::DisplaySource
{
public:
    QList<core::DisplayInfo> displays() const override;
    core::DisplayInfo primaryDisplay() const override;
};

} // namespace zarvelo::ui
