/*
 * Settles the target platform during compilation and answers group questions about it by searching
 * a short list for that one value.
 */
#pragma once

#include <QtGlobal>

#include <initializer_list>

namespace zarvelo::core {

enum class Platform { android, ios, macos, windows, linux };

// The platform this build runs on, fixed at compile time.
constexpr Platform currentPlatform()
{
#if defined(Q_OS_ANDROID)
    return Platform::android;
#elif defined(Q_OS_IOS)
    return Platform::ios;
#elif defined(Q_OS_MACOS)
    return Platform::macos;
#elif defined(Q_OS_WIN)
    return Platform::windows;
#else
    // Every target not matched above counts as linux and so passes as a desktop.
    return Platform::linux;
#endif
}

constexpr bool isPlatformIn(std::initializer_list<Platform> platforms)
{
    for (Platform platform : platforms) {
        if (platform == currentPlatform())
            return true;
    }
    return false;
}

constexpr bool isDesktop()
{
    return isPlatformIn({Platform::linux, Platform::windows, Platform::macos});
}

// Holds the same set as isDesktop in another order; a platform added to one list must go into the
// other to keep the answers equal.
constexpr bool isDesktopPlatform()
{
    return isPlatformIn({Platform::windows, Platform::macos, Platform::linux});
}

constexpr bool isMobile()
{
    return isPlatformIn({Platform::android, Platform::ios});
}

} // namespace zarvelo::core
