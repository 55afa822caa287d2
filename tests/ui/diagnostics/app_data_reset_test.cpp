/*
 * Runs the app data reset against an in-memory store and a temporary receive folder, and checks
 * both its order and its effect. The reset helper supplies steps that record each call, so one
 * list shows that the session ended before the folder went and the store was erased. The later
 * tests call the persistence service directly: after a successful wipe it is sealed and refuses
 * writes, while a wipe that fails leaves it open and the stored values in place.
 */
#include "ui/diagnostics/diagnostics_view_model.h"

#include "core/key_value_store.h"
#include "core/persistence_service.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using zarvelo::test::awaitTask;

namespace {

core::StoreValue storedData()
{
    return core::StoreValue::parse(
        R"({"alias":"Desk","files":[],"devices":[],"welcome_completed":true,"version":3})");
}

struct Reset
{
    // Declared before the persistence service because members are initialised in declaration order
    // and the constructor passes this store on. The test keeps its own pointer so it can look at
    // the raw values after the wipe.
    std::shared_ptr<core::MemoryKeyValueStore> store =
        std::make_shared<core::MemoryKeyValueStore>(storedData());
    std::shared_ptr<core::PersistenceService> persistence;
    QStringList calls;

    explicit Reset(const QString &folder)
        : persistence(std::make_shared<core::PersistenceService>(store, folder))
    {}

    // The step lambdas capture this, so the object must stay alive until the reset task has
    // finished. The tests ensure that by awaiting the task in the same scope.
    ResetSteps steps(bool sessionRunning)
    {
        ResetSteps steps;
        steps.endReceiveSession = [this, sessionRunning]() -> QCoro::Task<void> {
            // A session that is still writing is ended before anything is deleted.
            calls << (sessionRunning ? "session ended" : "no session");
            // Noted while the session step runs: "folder there" proves that the deletion has not
            // started yet at this point.
            calls << (QDir(persistence->defaultReceiveFolder()).exists() ? "folder there"
                                                                         : "no folder");
            co_return;
        };
        steps.receiveFolder = persistence->defaultReceiveFolder();
        steps.eraseStore = [this]() -> QCoro::Task<void> {
            calls << "erase";
            co_await persistence->eraseAllAndSeal();
        };
        return steps;
    }
};

TEST(AppDataReset, EndsTheSessionThenDeletesTheFolderAndWipesTheStore)
{
    // The second round has no folder on disk. A missing folder must not stop the reset before the
    // store is erased.
    for (const bool withFolder : {true, false}) {
        const QString folder = test::makeTempDir() + QStringLiteral("/Inbox");
        if (withFolder) {
            // A file inside a subfolder makes sure the folder is removed with all its contents;
            // removing an empty directory would not be enough.
            QDir().mkpath(folder + QStringLiteral("/sub"));
            QFile file(folder + QStringLiteral("/sub/photo.jpg"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        Reset reset(folder);
        awaitTask(runAppDataReset(reset.steps(true)));
        // The whole list is compared, so a step that is skipped, repeated or run out of order
        // fails here.
        EXPECT_EQ(reset.calls, QStringList({"session ended", withFolder ? "folder there" : "no folder",
                                            "erase"}));
        EXPECT_FALSE(QDir(folder).exists());
        EXPECT_TRUE(reset.store->values().empty()) << reset.store->values().dump();
    }
}

// Tries three separate ways to write after the wipe, since a single one that got past the seal
// would put old data back into the emptied store.
TEST(AppDataReset, AfterTheWipeNoWriteBringsBackWhatWasReset)
{
    Reset reset(test::makeTempDir());
    awaitTask(reset.persistence->eraseAllAndSeal());
    EXPECT_TRUE(reset.persistence->sealed());

    // A history flush, a pairing, the window bounds at exit: all refused.
    EXPECT_THROW(awaitTask(reset.persistence->writeText(QStringLiteral("alias"), "Desk")),
                 core::StoreWriteError);
    EXPECT_THROW(awaitTask(reset.persistence->markWelcomeCompleted()), core::StoreWriteError);
    // This write is synchronous and throws straight from the call, so there is no task to await.
    EXPECT_THROW(reset.persistence->applyBlocking({{QStringLiteral("window_width"), 800}}),
                 core::StoreWriteError);
    EXPECT_TRUE(reset.store->values().empty());
}

// A store whose next write fails.
class FailingOnceStore final : public core::MemoryKeyValueStore
{
public:
    using MemoryKeyValueStore::MemoryKeyValueStore;
    bool fail = true;
    // Being a coroutine, it keeps the thrown error in its task, and the caller meets it on
    // awaiting, as with a real asynchronous write. The flag is cleared before the throw, so the
    // second call reaches the memory store.
    QCoro::Task<> apply(std::vector<core::StoreChange> changes) override
    {
        if (fail) {
            fail = false;
            throw core::StoreWriteError("disk full");
        }
        applyBlocking(std::move(changes));
        co_return;
    }
};

// The seal may only last when the wipe was written. Here the first write throws, so the service
// must stay unsealed and the next write, which the store accepts, must arrive.
TEST(AppDataReset, AWipeThatCannotBeWrittenLeavesTheProgramStoringAsBefore)
{
    auto store = std::make_shared<FailingOnceStore>(storedData());
    core::PersistenceService persistence(store, test::makeTempDir());
    EXPECT_THROW(awaitTask(persistence.eraseAllAndSeal()), core::StoreWriteError);
    EXPECT_FALSE(persistence.sealed());
    awaitTask(persistence.writeText(QStringLiteral("alias"), QStringLiteral("Laptop")));
    EXPECT_EQ(store->value(QStringLiteral("alias")), core::StoreValue("Laptop"));
    // A key from the initial data is still present, so the failed wipe did not remove part of the
    // store.
    EXPECT_TRUE(store->contains(QStringLiteral("files")));
}

} // namespace
