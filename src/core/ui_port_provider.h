#pragma once

#include "core/state_container.h"
#include "core/ui_port.h"

namespace zarvelo::core {

// The window's port, supplied once the window exists. Reading it unsupplied fails with
// "uiPortProvider not initialized".
inline const Provider<UiPort> uiPortProvider{"uiPortProvider", {}};

} // namespace zarvelo::core
