#pragma once

#include "ui/inbox/inbox_view_model.h"

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

class Navigator;
class HomeViewModel;

// The inbox's ports in the running program: the window's navigator for dialogs, sheets
// and message bars, the desktop's file dialogs, URL handler and clipboard, the receive
// session of the container, and the home shell's selection flag.
InboxViewPorts desktopInboxPorts(core::StateContainer &container, Navigator *navigator,
                                 HomeViewModel *home);

} // namespace zarvelo::ui
