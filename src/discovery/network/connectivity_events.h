#pragma once

#include "core/notifier.h"

#include <functional>

namespace zarvelo::discovery {

// Notice that the local interfaces or their addresses changed. Listeners are told on
// the event loop, after a burst of changes has settled.
class ConnectivityEvents
{
public:
    virtual ~ConnectivityEvents() = default;
    [[nodiscard]] virtual core::Subscription subscribe(std::function<void()> onChange) = 0;
};

} // namespace zarvelo::discovery
