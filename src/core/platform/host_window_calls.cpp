/*
 * Wraps two host window calls so that a std::exception from the channel never reaches the caller.
 */
#include "core/platform/host_window_calls.h"

namespace zarvelo::core {

QCoro::Task<void> requestCenterWindow(HostChannel &channel)
{
    try {
        co_await channel.invokeMethod(hostMethods::centerWindow);
    } catch (const std::exception &) {
    }
}

QCoro::Task<bool> askIsAppWindowOnTop(HostChannel &channel, std::function<bool()> windowHasFocus)
{
    QVariant answer;
    try {
        answer = co_await channel.invokeMethod(hostMethods::isAppWindowOnTop);
    } catch (const std::exception &) {
        co_return windowHasFocus ? windowHasFocus() : false;
    }
    // The type check keeps toBool() from converting other values, such as a non-zero number, to
    // true.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

} // namespace zarvelo::core
