/*
 * Defines the slot without a `create`, so its value has to come through supply().
 */
#include "core/ui_port.h"

namespace zarvelo::core {

const Provider<UiPort> uiPortProvider{"uiPortProvider", nullptr};

} // namespace zarvelo::core
