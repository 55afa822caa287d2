#pragma once

// What the fuzz targets share: the input cut into pieces as a network would deliver it, an
// application object for the code that needs one, and a way to finish a coroutine.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <vector>

namespace zarvelo::fuzz {

// The input after its first byte, which seeds how it is cut.
struct SeededInput
{
    std::uint8_t seed = 0;
    QByteArray bytes;
};

inline SeededInput seeded(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return {};
    return {data[0], QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1))};
}

// `bytes` in pieces of 1 to 64 bytes (seed 0: one piece), sizes drawn from the seed.
inline std::vector<QByteArray> cut(const QByteArray &bytes, std::uint8_t seed)
{
    std::vector<QByteArray> pieces;
    if (seed == 0) {
        pieces.push_back(bytes);
        return pieces;
    }
    std::uint32_t state = seed * 2654435761u;
    for (qsizetype at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const qsizetype size = 1 + qsizetype((state >> 16) % 64);
        pieces.push_back(bytes.mid(at, size));
        at += size;
    }
    return pieces;
}

// One application object for the whole run: event loops, threads and text codecs need it.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "zarvelo-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance()
                                       ? QCoreApplication::instance()
                                       : new QCoreApplication(argc, argv);
    (void)app;
}

template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::optional<T> &result,
                        std::exception_ptr &failure, bool &done)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
}

// Runs a task to its end, turning the loop only while it waits (a task that never waits
// ends at once); its exception is thrown here.
template <typename T> T finish(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto waiting = awaitInto(std::move(task), result, failure, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// A property the code promises did not hold: stop with the input kept.
[[noreturn]] inline void broken(const char *what)
{
    fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace zarvelo::fuzz
