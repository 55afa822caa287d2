/*
 * Checks the list of received files: how entries are added and replaced, when the list is saved,
 * and what deleting an entry does on disk. Adding changes the list in memory and starts a one
 * second save timer; a flush, the timer or the notifier's destructor then writes it through the
 * persistence service to a fake store. Tests compare the list in memory with the stored one and
 * count the store's writes. Time moves just when a test advances the manual timers, so a pending
 * save stays pending until then.
 */
#include "core/network_log.h"
#include "core/settings_fakes.h"
#include "protocol/receive/receive_history_notifier.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/manual_timers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using protocol::NewHistoryRecord;
using protocol::ReceiveHistoryNotifier;
using test::awaitTask;

namespace {

// The order of the members matters. Each is built from ones above it, and destruction runs
// backwards, so history goes first and can still write its pending change through persistence and
// store.
struct Fixture
{
    QTemporaryDir root;
    QString inbox = root.filePath("inbox");
    std::shared_ptr<test::FakeStore> store = std::make_shared<test::FakeStore>();
    core::PersistenceService persistence{store, inbox};
    core::ManualClock clock;
    std::shared_ptr<test::ManualTimers> timers = std::make_shared<test::ManualTimers>(clock);
    std::unique_ptr<ReceiveHistoryNotifier> history =
        std::make_unique<ReceiveHistoryNotifier>(persistence, timers);

    Fixture() { QDir().mkpath(inbox); }

    // The names go in as one batch. When this returns they are in memory, with the save still
    // waiting.
    void add(std::initializer_list<QString> names)
    {
        std::vector<NewHistoryRecord> records;
        for (const QString &name : names)
            records.push_back({name, core::FileType::text, 10, "fp", "Office PC"});
        awaitTask(history->addHistoryEntries(records));
    }

    // Reads back what has reached the store, whereas names() shows the list in memory; the two
    // differ while a save is pending.
    QStringList storedNames() const
    {
        QStringList names;
        for (const auto &entry : persistence.getHistory())
            names << entry.fileName;
        return names;
    }

    QStringList names() const
    {
        QStringList result;
        for (const auto &entry : history->state())
            result << entry.fileName;
        return result;
    }

    // The parent folder must exist already, as opening a file does not create it. A failed
    // assertion here leaves this function but not the test that called it.
    void touch(const QString &relative)
    {
        QFile file(QDir(inbox).filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST(ReceiveHistory, aFileReceivedAgainReplacesItsOlderEntryAtTheTop)
{
    Fixture f;
    f.add({"a.txt"});
    f.add({"b.txt"});
    // The newest entry is first, so the last one is a.txt. Its id is copied because the next add
    // replaces that entry.
    const QString firstId = f.history->state().back().id;
    f.add({"a.txt"});
    EXPECT_EQ(f.names(), (QStringList{"a.txt", "b.txt"}));
    const core::HistoryEntry &newest = f.history->state().front();
    EXPECT_NE(newest.id, firstId);
    EXPECT_TRUE(newest.unread);
    EXPECT_EQ(newest.fileType, core::FileType::text);
    EXPECT_EQ(newest.fileSize, 10);
    EXPECT_EQ(newest.fingerprint, "fp");
    EXPECT_EQ(newest.alias, "Office PC");
    EXPECT_EQ(newest.timestamp.timeSpec(), Qt::UTC);
}

TEST(ReceiveHistory, filesReceivedInABurstAreWrittenOnceASecondAfterTheLast)
{
    Fixture f;
    f.add({"a.txt"});
    f.timers->advance(std::chrono::milliseconds(600));
    f.add({"b.txt"});
    // A timer still counting from a.txt would have fired 400 ms into this step. No write after 999
    // ms shows that b.txt started the second afresh; one more millisecond completes it.
    f.timers->advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(f.store->writes.empty());
    f.timers->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.store->writes.size(), 1u);
    EXPECT_EQ(f.timers->activeCount(), 0u);
    EXPECT_EQ(f.storedNames(), (QStringList{"b.txt", "a.txt"}));
    EXPECT_FALSE(f.history->isDirty());
}

TEST(ReceiveHistory, theEndOfASessionWritesAtOnceAndCancelsThePendingSave)
{
    Fixture f;
    core::NetworkLogNotifier networkLog;
    f.add({"a.txt"});
    f.timers->advance(std::chrono::milliseconds(300));
    awaitTask(protocol::flushReceiveHistory(*f.history, networkLog));
    EXPECT_EQ(f.store->writes.size(), 1u);
    EXPECT_FALSE(f.history->isSavePending());
    EXPECT_EQ(f.timers->activeCount(), 0u);
    // Goes well past the time the cancelled save was due, to show that it does not write a second
    // time.
    f.timers->advance(std::chrono::seconds(5));
    EXPECT_EQ(f.store->writes.size(), 1u);
    // With nothing changed since the last write, a flush writes nothing.
    awaitTask(protocol::flushReceiveHistory(*f.history, networkLog));
    EXPECT_EQ(f.store->writes.size(), 1u);
}

TEST(ReceiveHistory, aFailedWriteKeepsTheChangeForTheNextFlushAndIsLogged)
{
    Fixture f;
    core::NetworkLogNotifier networkLog;
    test::LogCapture log;
    f.add({"a.txt"});
    f.store->failWrites = true;
    // The failure is caught and logged inside, so awaiting this does not throw, and the list stays
    // dirty.
    awaitTask(protocol::flushReceiveHistory(*f.history, networkLog));
    EXPECT_TRUE(f.history->isDirty());
    ASSERT_EQ(networkLog.state().size(), 1);
    EXPECT_EQ(networkLog.state().front().log, "[TCP] Could not flush receive history: disk full");
    EXPECT_TRUE(log.allText().contains("[ReceiveController] Could not flush receive history"));

    f.store->failWrites = false;
    // No entry was added in between; the change left over from the failed write is what gets
    // stored.
    awaitTask(f.history->flushHistory());
    EXPECT_EQ(f.storedNames(), QStringList{"a.txt"});
}

TEST(ReceiveHistory, aChangeStillWaitingIsWrittenWhenTheProgramEnds)
{
    Fixture f;
    f.add({"a.txt"});
    // The destructor has to finish the write itself, since nobody can await it. The timers are not
    // advanced, so the write cannot come from them.
    f.history.reset();
    EXPECT_EQ(f.store->writes.size(), 1u);
    EXPECT_EQ(f.storedNames(), QStringList{"a.txt"});
}

TEST(ReceiveHistory, theStoredListIsReadAtCreationAndMarkingReadWritesAtOnce)
{
    Fixture f;
    // Names added in one call keep their order, so a.txt is first here, whereas of two separate
    // calls the later one goes on top. The checks of stored[0] and stored[1] rely on this.
    f.add({"a.txt", "b.txt"});
    awaitTask(f.history->flushHistory());
    ReceiveHistoryNotifier reread(f.persistence, f.timers);
    EXPECT_EQ(reread.state(), f.history->state());

    // Both calls below count as a write, even the second, which matches no entry.
    const std::size_t writes = f.store->writes.size();
    awaitTask(reread.markHistoryRead([](const auto &entry) { return entry.fileName == "b.txt"; }));
    awaitTask(reread.markHistoryRead([](const auto &) { return false; }));
    EXPECT_EQ(f.store->writes.size(), writes + 2);
    const auto stored = f.persistence.getHistory();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].unread);
    EXPECT_FALSE(stored[1].unread);
}

TEST(ReceiveHistory, deletingAnEntryDeletesItsFileButNothingOutsideTheReceiveFolder)
{
    Fixture f;
    QDir(f.inbox).mkpath("sub");
    f.touch("sub/a.txt");
    QFile outside(f.root.filePath("outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // A link below the receive folder, made by the user or any program, leads out.
    ASSERT_TRUE(QFile::link(f.root.path(), QDir(f.inbox).filePath("out")));
    // Just the first name is a file inside the receive folder. The others reach outside.txt by
    // going up, by an absolute path and through the link; the last looks harmless as text, so the
    // link has to be followed to tell.
    f.add({"sub/a.txt", "../outside.txt", f.root.filePath("outside.txt"), "out/outside.txt"});

    // An unknown id changes nothing and does not bring the waiting save forward.
    awaitTask(f.history->deleteHistoryEntryAndFile("unknown"));
    EXPECT_EQ(f.history->state().size(), 4u);
    EXPECT_TRUE(f.store->writes.empty());

    // Loops over a copy, because each deletion changes the list. An entry goes even when its file
    // is left alone.
    for (const auto &entry : std::vector<core::HistoryEntry>(f.history->state()))
        awaitTask(f.history->deleteHistoryEntryAndFile(entry.id));
    EXPECT_TRUE(f.history->state().empty());
    EXPECT_TRUE(f.storedNames().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(f.inbox).filePath("sub/a.txt")));
    EXPECT_TRUE(QFile::exists(f.root.filePath("outside.txt")));
}

TEST(ReceiveHistory, removingEntriesAnswersTheirNamesAndDeletesFilesButNotFolders)
{
    Fixture f;
    f.touch("a.txt");
    QDir(f.inbox).mkpath("photos");
    f.touch("c.txt");
    f.add({"a.txt", "photos", "c.txt"});
    // The predicate picks the entries to remove, not those to keep. The stored list is right
    // without advancing the timers, so the removal is written at once.
    const QStringList removed = awaitTask(f.history->removeHistoryEntries(
        [](const auto &entry) { return entry.fileName != "c.txt"; }));
    EXPECT_EQ(removed, (QStringList{"a.txt", "photos"}));
    EXPECT_EQ(f.storedNames(), QStringList{"c.txt"});
    EXPECT_FALSE(QFile::exists(QDir(f.inbox).filePath("a.txt")));
    EXPECT_TRUE(QFileInfo(QDir(f.inbox).filePath("photos")).isDir());
}

TEST(ReceiveHistory, savedPathsAreStoredRelativeToTheReceiveFolderWithSlashes)
{
    const QString folder = "/home/u/Inbox";
    struct Case
    {
        QString path;
        QString folder;
        QString expected;
    };
    // Inbox2 begins with the same text as Inbox but is another folder, so comparing bare prefixes
    // would wrongly give "2/a.txt". Paths outside the folder come back whole, and a trailing slash
    // on the folder makes no difference.
    const Case cases[] = {
        {folder + "/a.txt", folder, "a.txt"},
        {folder + "/sub/a.txt", folder, "sub/a.txt"},
        {folder + "/sub/a.txt", folder + "/", "sub/a.txt"},
        {"/home/u/Inbox2/a.txt", folder, "/home/u/Inbox2/a.txt"},
        {"/elsewhere/a.txt", folder, "/elsewhere/a.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(protocol::relativeToFolder(c.path, c.folder), c.expected) << c.path.toStdString();
}

TEST(ReceiveHistory, aReceivedFileIsRecordedWithItsSenderAndRelativeName)
{
    Fixture f;
    core::NetworkLogNotifier networkLog;
    core::ReceivingFile file;
    file.file.fileName = "a.jpg";
    file.file.fileType = core::FileType::image;
    file.file.size = 2048;
    core::Device sender;
    sender.fingerprint = "abc";
    sender.alias = "Phone";
    // The name comes from the path the file was saved under, not from file.fileName: a.jpg is
    // recorded as photos/a.jpg. Type and size come from the file, fingerprint and alias from the
    // sender.
    awaitTask(protocol::recordReceivedFile(*f.history, networkLog, f.inbox,
                                           f.inbox + "/photos/a.jpg", file, sender));
    ASSERT_EQ(f.history->state().size(), 1u);
    const auto &entry = f.history->state().front();
    EXPECT_EQ(entry.fileName, "photos/a.jpg");
    EXPECT_EQ(entry.fileType, core::FileType::image);
    EXPECT_EQ(entry.fileSize, 2048);
    EXPECT_EQ(entry.fingerprint, "abc");
    EXPECT_EQ(entry.alias, "Phone");
    EXPECT_TRUE(networkLog.state().isEmpty());
}
