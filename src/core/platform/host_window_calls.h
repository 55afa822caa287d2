#pragma once

#include "core/platform/host_channel.h"

#include <functional>

namespace zarvelo::core {

// Asks the host to centre the main window; a failure leaves the window where it is.
QCoro::Task<void> requestCenterWindow(HostChannel &channel);

// Whether the main window is the foreground window: no answer counts as false, and
// when the host cannot tell, whether the window has the focus decides.
QCoro::Task<bool> askIsAppWindowOnTop(HostChannel &channel, std::function<bool()> windowHasFocus);

} // namespace zarvelo::core
