/*
 * Runs the task pool with tasks that stay open until the test completes their gate, which fixes
 * the order of finishing by hand. A reader coroutine drains the pool in the background and notes
 * each result and the end. Completing a gate carries on the waiting task, the pool and the reader
 * within the same call, so most checks follow directly without an event loop.
 */
#include "discovery/registry/completion.h"
#include "discovery/registry/task_pool.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using zarvelo::discovery::Completion;
using zarvelo::discovery::TaskPool;

namespace {

// Tasks that wait until the test finishes them, counting how many run at once.
struct Gates
{
    std::vector<std::shared_ptr<Completion>> gates;
    int running = 0;
    int mostRunning = 0;
    std::vector<int> started;

    std::vector<TaskPool<int>::Task> tasks(int count)
    {
        std::vector<TaskPool<int>::Task> list;
        for (int i = 0; i < count; ++i) {
            gates.push_back(std::make_shared<Completion>());
            // The coroutine reads the captured values again after its wait, so the callable has to
            // live until the coroutine ends, and the Gates object has to outlive the pool's
            // running tasks.
            list.push_back([this, i]() -> QCoro::Task<int> {
                started.push_back(i);
                mostRunning = std::max(mostRunning, ++running);
                // Holds its own shared pointer over the wait, independent of the vector, whose
                // storage moves when it grows.
                auto gate = gates[i];
                co_await gate->wait();
                --running;
                co_return i;
            });
        }
        return list;
    }
};

// Reads the pool to its end in the background, recording what arrives.
struct Reader
{
    std::vector<int> results;
    bool ended = false;

    QCoro::Task<> read(std::shared_ptr<TaskPool<int>> pool)
    {
        // An empty result marks the end of the pool; until then next() waits for a task to finish.
        while (auto result = co_await pool->next())
            results.push_back(*result);
        ended = true;
    }
};

} // namespace

TEST(TaskPool, RunsAtMostItsLimitAtOnceAndDeliversResultsInTheOrderTheyFinish)
{
    Gates gates;
    auto pool = TaskPool<int>::start(2, gates.tasks(5));
    Reader reader;
    auto reading = reader.read(pool);

    EXPECT_EQ(gates.started, (std::vector<int>{0, 1}));
    gates.gates[1]->complete();
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1, 2}));
    // Each completion frees a slot for the next queued task: finishing 2 starts 3, and finishing 0
    // starts 4.
    gates.gates[2]->complete();
    gates.gates[0]->complete();
    gates.gates[4]->complete(); // finishes as soon as it starts
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(reader.ended);
    gates.gates[3]->complete();

    EXPECT_EQ(gates.mostRunning, 2);
    // Results follow the order in which the gates were completed, not the order of the task list.
    EXPECT_EQ(reader.results, (std::vector<int>{1, 2, 0, 4, 3}));
    EXPECT_TRUE(reader.ended);
}

TEST(TaskPool, StartsOneWorkerPerTaskBelowItsLimitAndEndsAfterTheLastResult)
{
    Gates gates;
    auto pool = TaskPool<int>::start(85, gates.tasks(3));
    Reader reader;
    auto reading = reader.read(pool);
    // A limit of 85 with three tasks gives three workers, not 85 idle ones.
    EXPECT_EQ(pool->running(), 3);
    gates.gates[0]->complete();
    gates.gates[1]->complete();
    EXPECT_FALSE(reader.ended);
    gates.gates[2]->complete();
    EXPECT_TRUE(reader.ended);
    EXPECT_EQ(reader.results.size(), 3u);
}

TEST(TaskPool, CancellingDropsTheQueueAndTheResultsOfRunningTasksAndEndsWhenTheyFinish)
{
    Gates gates;
    auto pool = TaskPool<int>::start(2, gates.tasks(4));
    Reader reader;
    auto reading = reader.read(pool);

    // Tasks 0 and 1 are already running and are left to finish; 2 and 3 are still queued and never
    // start.
    pool->cancel();
    EXPECT_FALSE(reader.ended);
    gates.gates[0]->complete();
    // Task 0 is done and its result dropped, but task 1 still runs, so the reader must not see the
    // end yet.
    EXPECT_FALSE(reader.ended);
    gates.gates[1]->complete();

    EXPECT_TRUE(reader.ended);
    EXPECT_TRUE(reader.results.empty());
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1}));
}

TEST(TaskPool, KeepsRunningWhenTheReaderStopsAndHandsOverResultsReadLater)
{
    Gates gates;
    auto pool = TaskPool<int>::start(1, gates.tasks(2));
    // Nobody reads yet. Finishing task 0 still has to start task 1, and both results must wait in
    // the pool.
    gates.gates[0]->complete();
    gates.gates[1]->complete();
    EXPECT_EQ(gates.started, (std::vector<int>{0, 1}));

    Reader reader;
    zarvelo::test::awaitTask(reader.read(pool));
    EXPECT_EQ(reader.results, (std::vector<int>{0, 1}));
}

TEST(TaskPool, WithoutTasksEndsAtOnce)
{
    auto pool = TaskPool<int>::start(4, {});
    Reader reader;
    // With no task to finish, nothing would ever wake the reader, so the pool has to report its
    // end by itself.
    zarvelo::test::awaitTask(reader.read(pool));
    EXPECT_TRUE(reader.ended);
}
