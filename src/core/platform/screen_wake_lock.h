#pragma once

#include "core/state_container.h"

namespace zarvelo::core {

// Keeps the screen from blanking while transfers run. Both calls are best effort: a
// desktop without the service simply has no lock, and nothing is ever reported.
class ScreenWakeLock
{
public:
    virtual ~ScreenWakeLock() = default;
    virtual void acquire() = 0;
    virtual void release() = 0;
};

// The session bus's screen saver inhibition (DBusScreenWakeLock) unless a test supplies another.
extern const Provider<ScreenWakeLock> screenWakeLockProvider;

} // namespace zarvelo::core
