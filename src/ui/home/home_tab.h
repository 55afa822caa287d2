#pragma once

#include "core/enums.h"
#include "core/notifier.h"
#include "core/state_container.h"

namespace zarvelo::ui {

// The home page's current tab; the inbox listens to it. Only changeHomeTab and the home
// start-up set it.
using HomeTabNotifier = core::Notifier<core::HomeTab>;

inline const core::Provider<HomeTabNotifier> homeTabProvider{
    "homeTabProvider",
    [](core::StateContainer &) { return std::make_shared<HomeTabNotifier>(core::HomeTab::send); }};

} // namespace zarvelo::ui
