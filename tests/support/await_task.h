#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace zarvelo::test {

// Runs a coroutine to its end on a nested event loop and hands back its value, or rethrows
// its failure. (QCoro::waitFor never returns when the coroutine throws.)
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool running = true;
    std::optional<T> value;
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
        running = false;
        loop.quit();
    };
    auto started = runner();
    if (running)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

inline void awaitTask(QCoro::Task<> task)
{
    QEventLoop loop;
    bool running = true;
    std::exception_ptr failure;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        running = false;
        loop.quit();
    };
    auto started = runner();
    if (running)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zarvelo::test
