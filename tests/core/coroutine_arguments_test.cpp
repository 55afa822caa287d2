// The one rule about what may be written inside a co_await expression, and why.
//
// g++ 12 destroys an aggregate that is brace-initialised inside a co_await expression one
// time too many (also when the braces build a value converted on its way into the call, or
// bound to a const reference): with strings inside, the extra destruction frees memory
// twice. Every other way of passing a value is handled correctly. The rule, checked by
// scripts/check-coroutine-temporaries.py: no braced initialiser inside a co_await
// expression; build the value in a named local and pass it (or std::move it).

#include "support/await_task.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using zarvelo::test::awaitTask;

namespace {

// Counts without touching memory of its own, so that a second destruction is only counted.
int g_made = 0;
int g_destroyed = 0;

struct Counted
{
    Counted() { ++g_made; }
    Counted(const Counted &) { ++g_made; }
    Counted(Counted &&) noexcept { ++g_made; }
    ~Counted() { ++g_destroyed; }
};

struct Aggregate
{
    Counted counted;
    int number = 0;
};

struct Constructed
{
    explicit Constructed(Counted c)
        : counted(c)
    {}
    Counted counted;
};

QCoro::Task<int> byValue(Counted) { co_return 1; }
QCoro::Task<int> byAggregate(Aggregate a) { co_return a.number; }
QCoro::Task<int> byOptional(std::optional<Aggregate> a) { co_return a->number; }
QCoro::Task<int> byConstructed(Constructed) { co_return 1; }
Aggregate makeAggregate() { return Aggregate{Counted(), 1}; }

// Destructions minus constructions while `form` runs.
int surplus(const std::function<QCoro::Task<void>()> &form)
{
    g_made = g_destroyed = 0;
    awaitTask(form());
    return g_destroyed - g_made;
}

} // namespace

TEST(CoroutineArguments, EveryFormButBracesInsideTheAwaitDestroysEachValueOnce)
{
    const std::vector<std::pair<const char *, std::function<QCoro::Task<void>()>>> safe{
        {"a prvalue of a class", []() -> QCoro::Task<void> { co_await byValue(Counted()); }},
        {"a named value",
         []() -> QCoro::Task<void> {
             Counted named;
             co_await byValue(named);
         }},
        {"a named aggregate moved",
         []() -> QCoro::Task<void> {
             Aggregate named{Counted(), 1};
             co_await byAggregate(std::move(named));
         }},
        {"an aggregate returned by a call",
         []() -> QCoro::Task<void> { co_await byAggregate(makeAggregate()); }},
        {"a constructor called with parentheses",
         []() -> QCoro::Task<void> { co_await byConstructed(Constructed(Counted())); }},
        {"the task named and awaited apart",
         []() -> QCoro::Task<void> {
             auto task = byAggregate(Aggregate{Counted(), 1});
             co_await std::move(task);
         }},
    };
    for (const auto &[name, form] : safe)
        EXPECT_EQ(surplus(form), 0) << name;
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
TEST(CoroutineArguments, ThisCompilerDestroysABracedAggregateInsideTheAwaitTwice)
{
    const std::vector<std::pair<const char *, std::function<QCoro::Task<void>()>>> faulty{
        {"braced aggregate",
         []() -> QCoro::Task<void> { co_await byAggregate(Aggregate{Counted(), 1}); }},
        {"braced aggregate into an optional",
         []() -> QCoro::Task<void> { co_await byOptional(Aggregate{Counted(), 1}); }},
    };
    for (const auto &[name, form] : faulty)
        EXPECT_EQ(surplus(form), 1) << name;
}
#endif
