#pragma once

#include <QString>

namespace zarvelo::ui::icons {

// The rendering of the application icon to show 256 logical pixels wide at a device
// pixel ratio: 256 px up to ratio 1, 512 px up to ratio 2, else (or for a ratio that is
// not a number) 1024 px. A resource path (":/assets/img/app_icon-N.png").
QString appIconResource(double devicePixelRatio);

} // namespace zarvelo::ui::icons
