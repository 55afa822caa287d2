/*
 * Checks how TransferProgressNotifier turns file sizes, fractions and statuses into one record per
 * session, when it tells its listeners and when it holds the screen wake lock. A session gets its
 * record from a non-empty size list; reports that come before that or after removal are dropped.
 * Each test builds its own Fixture, feeds the notifier and reads the record back. The checks run
 * synchronously, except in the last test, which turns the event loop because held-back notices
 * arrive there.
 */
#include "protocol/transfer/transfer_progress_notifier.h"

#include "support/async.h"

#include <gtest/gtest.h>

using namespace zarvelo;
using core::FileStatus;
using protocol::FileSizes;
using protocol::TransferProgressNotifier;

namespace {

// Counts the calls apart from the current state, so a test can tell a lock taken once from one
// taken again for each session.
class CountingWakeLock final : public core::ScreenWakeLock
{
public:
    void acquire() override
    {
        ++acquired;
        on = true;
    }
    void release() override
    {
        ++released;
        on = false;
    }
    int acquired = 0;
    int released = 0;
    bool on = false;
};

struct Fixture
{
    // Shared with the notifier, so the test can read the counters after handing the lock over.
    std::shared_ptr<CountingWakeLock> lock = std::make_shared<CountingWakeLock>();
    TransferProgressNotifier progress{lock};
    int notices = 0;
    // Must stay the last member: `notices` is set up before a call can reach it, and the
    // subscription ends before the counter and the notifier go. The lambda holds `this`, so a
    // Fixture must not be copied or moved.
    core::Subscription subscription = progress.listen([this](const auto &) { ++notices; });

    // The session must already have a record; `at` does not create one.
    const core::TransferProgress &record(const QString &session) const
    {
        return progress.state().at(session);
    }
};

} // namespace

TEST(TransferProgress, fractionsAreClampedAndCountedInBytesRoundedHalfAwayFromZero)
{
    Fixture f;
    f.progress.initTransferSizes("s", FileSizes{{"f", 3}, {"g", 10}});
    EXPECT_EQ(f.record("s").totalBytes, 13);
    struct Step
    {
        QString file;
        double fraction;
        double stored;
        qint64 transferred;
    };
    // The steps build on each other: 0.5 of 3 bytes is 1.5 and rounds to 2, and later 1.7 is cut
    // to 1.0, giving 3 + 10 = 13. A file without a size keeps its fraction but adds no bytes.
    const Step steps[] = {
        {"f", 0.5, 0.5, 2},  {"f", 1.0, 1.0, 3},       {"g", 1.7, 1.0, 13},
        {"g", -0.2, 0.0, 3}, {"unknown", 0.5, 0.5, 3},
    };
    for (const Step &step : steps) {
        f.progress.setFraction("s", step.file, step.fraction);
        EXPECT_EQ(f.record("s").fractions.at(step.file), step.stored) << step.fraction;
        EXPECT_EQ(f.record("s").transferredBytes, step.transferred) << step.fraction;
    }
}

TEST(TransferProgress, aChangeThatLeavesTheRecordEqualTellsNobody)
{
    Fixture f;
    f.progress.initTransferSizes("s", FileSizes{{"f", 100}});
    f.progress.setFraction("s", "f", 0.25);
    // Taken while the first 0.25 is still held back. The event loop does not run in this test, so
    // no delayed notice can upset the count.
    const int before = f.notices;
    f.progress.setFraction("s", "f", 0.25);
    f.progress.initTransferSizes("s", FileSizes{{"f", 100}});
    // Neither sending nor queue leaves an entry in the statuses, so the record stays equal; only
    // the first finished is a change.
    f.progress.setFileStatus("s", "f", FileStatus::sending);
    f.progress.setFileStatus("s", "f", FileStatus::queue);
    f.progress.setFileStatus("s", "f", FileStatus::finished);
    f.progress.setFileStatus("s", "f", FileStatus::finished);
    EXPECT_EQ(f.notices, before + 1);
    EXPECT_EQ(f.record("s").statuses,
              (core::OrderedMap<QString, FileStatus>{{"f", FileStatus::finished}}));
}

TEST(TransferProgress, rebasingOnNewSizesDropsFilesNoLongerListed)
{
    Fixture f;
    f.progress.initTransferSizes("s", FileSizes{{"a", 100}, {"b", 100}});
    f.progress.setFraction("s", "a", 0.5);
    f.progress.setFraction("s", "b", 1.0);
    // A failed status does not take back the bytes already counted: 50 + 100 = 150.
    f.progress.setFileStatus("s", "b", FileStatus::failed);
    EXPECT_EQ(f.record("s").transferredBytes, 150);

    f.progress.initTransferSizes("s", FileSizes{{"a", 100}});
    core::TransferProgress expected;
    expected.fileSizes = FileSizes{{"a", 100}};
    expected.fractions = core::OrderedMap<QString, double>{{"a", 0.5}};
    expected.totalBytes = 100;
    expected.transferredBytes = 50;
    EXPECT_EQ(f.record("s"), expected);
}

TEST(TransferProgress, reportsForASessionWithoutARecordChangeNothing)
{
    Fixture f;
    f.progress.setFraction("late", "f", 0.5);
    f.progress.setFileStatus("late", "f", FileStatus::finished);
    // An empty size list creates no record either.
    f.progress.initTransferSizes("late", FileSizes{});
    EXPECT_TRUE(f.progress.state().empty());
    EXPECT_EQ(f.notices, 0);
    EXPECT_EQ(f.lock->acquired, 0);
}

TEST(TransferProgress, theScreenStaysAwakeExactlyWhileAnySessionHasProgress)
{
    Fixture f;
    f.progress.initTransferSizes("one", FileSizes{{"f", 1}});
    f.progress.initTransferSizes("two", FileSizes{{"f", 1}});
    EXPECT_TRUE(f.lock->on);
    EXPECT_EQ(f.lock->acquired, 1);

    // One session is left, so the lock must stay on. It goes with the last one, and removing that
    // session twice must not release it twice.
    f.progress.removeTransferProgress("one");
    EXPECT_TRUE(f.lock->on);
    f.progress.removeTransferProgress("two");
    EXPECT_FALSE(f.lock->on);
    f.progress.removeTransferProgress("two");
    EXPECT_EQ(f.lock->released, 1);

    // A last report of an ended session must not switch the lock on again for good.
    f.progress.setFraction("two", "f", 1.0);
    EXPECT_FALSE(f.lock->on);

    f.progress.initTransferSizes("three", FileSizes{{"f", 1}});
    EXPECT_TRUE(f.lock->on);
    EXPECT_EQ(f.lock->acquired, 2);
}

TEST(TransferProgress, movedFractionsAreToldAtMostEveryIntervalButTheStateIsAlwaysLatest)
{
    Fixture f;
    const auto interval = TransferProgressNotifier::kFractionInterval;
    std::vector<double> told;
    core::Subscription watch = f.progress.listen([&](const protocol::TransferProgressMap &map) {
        // The notice for the new sizes carries no fraction for "f" yet and is skipped, so `told`
        // lists fractions only.
        if (const auto at = map.find("s"); at != map.end() && at->second.fractions.contains("f"))
            told.push_back(at->second.fractions.at("f"));
    });
    f.progress.initTransferSizes("s", FileSizes{{"f", 100}, {"g", 100}});
    // Moved right after a telling: held back, yet a reader sees the latest all the same.
    f.progress.setFraction("s", "f", 0.1);
    f.progress.setFraction("s", "f", 0.2);
    f.progress.setFraction("s", "f", 0.3);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(f.record("s").fractions.at("f"), 0.3);
    // Three moves give one notice, which carries the state at the time it is sent; 0.1 and 0.2 are
    // never told.
    EXPECT_TRUE(zarvelo::test::runUntil([&] { return !told.empty(); }, interval * 5));
    EXPECT_EQ(told, (std::vector<double>{0.3}));

    // After a quiet interval the next move is told at once.
    zarvelo::test::runFor(interval * 2);
    f.progress.setFraction("s", "f", 0.4);
    EXPECT_EQ(told, (std::vector<double>{0.3, 0.4}));

    // Any other change is told at once and carries what was held back.
    f.progress.setFraction("s", "f", 0.5);
    f.progress.setFileStatus("s", "g", FileStatus::finished);
    EXPECT_EQ(told.back(), 0.5);
    // The status notice also settles the pending one: two more intervals must not bring 0.5 a
    // second time.
    const std::size_t afterStatus = told.size();
    zarvelo::test::runFor(interval * 2);
    EXPECT_EQ(told.size(), afterStatus);
}
