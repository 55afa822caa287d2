/*
 * Checks how a JSON settings store puts changes on disk: what survives a write that fails, in
 * which order queued changes land, and what a blocking write or the end of the store still saves.
 * The fixture puts the store on a tiny file system and keeps the bytes of a good first write,
 * which its tests compare with after filling the disk. Several tests read their results through a
 * second store on the same path, so they see the file and not the first store's memory.
 */
#include "core/json_file_store.h"

#include "settings_fakes.h"
#include "support/private_tmpfs.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo::core;
using zarvelo::test::await;
using zarvelo::test::LogCapture;
using zarvelo::test::makeTempDir;
using zarvelo::test::fillDisk;

namespace {

// A file that cannot be opened reads as empty, so SetUp checks for emptiness before its bytes are
// compared with anything.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden entries are listed too, so a leftover temporary file with a dot name would show. QDir
// sorts by name by default, which the exact comparison of the list relies on.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

StoreChange change(const QString &key, StoreValue value)
{
    return StoreChange{key, std::move(value)};
}

// A settings file on a small file system of its own, with some settings in it.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The small file system has to be in place before the store opens, or the settings file
        // would land outside it.
        ZARVELO_REQUIRE_TMPFS(m_folder, "256k");
        m_store = JsonFileStore::open(m_path);
        await(m_store->apply({change("alias", "Desk"), change("fingerprint", "ab12"),
                              change("devices", StoreValue::array({"paired"}))}));
        m_before = readFile(m_path);
        ASSERT_FALSE(m_before.isEmpty());
    }

    // A change that needs more room than a full disk has, as a pairing or history does.
    static StoreValue grownList() { return StoreValue::array({"paired", std::string(8000, 'n')}); }

    // The order matters: members are initialised as declared, and both paths below are built from
    // m_folder.
    const QString m_folder = makeTempDir();
    const QString m_path = m_folder + QStringLiteral("/settings.json");
    const QString m_filler = m_folder + QStringLiteral("/filler");
    std::unique_ptr<JsonFileStore> m_store;
    QByteArray m_before;
};

} // namespace

TEST_F(FullDisk, aWriteThatDoesNotFitFailsAndLeavesThePreviousFileWhole)
{
    fillDisk(m_filler);
    // Capturing starts after the good write of SetUp, so only the two failing writes below are
    // counted.
    LogCapture log;
    try {
        await(m_store->apply({change("devices", grownList())}));
        ADD_FAILURE() << "the write passed as a success";
    } catch (const StoreWriteError &error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(m_store->applyBlocking({change("files", grownList())}), StoreWriteError);

    EXPECT_EQ(log.warnings(), 2);
    EXPECT_TRUE(log.allText().contains(QStringLiteral("Writing the settings failed")));
    EXPECT_EQ(readFile(m_path), m_before);
    // The state in memory follows the disk: the old list is still there and the new key never
    // appears.
    EXPECT_EQ(m_store->value(QStringLiteral("devices")), StoreValue::array({"paired"}));
    EXPECT_FALSE(m_store->contains(QStringLiteral("files")));
    // No half-written temporary file is left to hold the disk full.
    EXPECT_EQ(entries(m_folder),
              (QStringList{QStringLiteral("filler"), QStringLiteral("settings.json")}));

    const auto reopened = JsonFileStore::open(m_path);
    EXPECT_EQ(reopened->value(QStringLiteral("fingerprint")), StoreValue("ab12"));
}

// Failed changes never ride along with a later write: the state that saw them fail does
// not hold them either.
TEST_F(FullDisk, changesThatFailedAreNotCarriedByTheNextWrite)
{
    fillDisk(m_filler);
    // The first is written at once, the next two wait for it and fail with it together.
    auto first = m_store->apply({change("devices", grownList())});
    auto second = m_store->apply({change("files", grownList())});
    // This change is tiny; it fails because it shares a write with the 8000-character list asked
    // for before it.
    auto third = m_store->apply({change("port", 1)});
    EXPECT_THROW(await(std::move(first)), StoreWriteError);
    EXPECT_THROW(await(std::move(second)), StoreWriteError);
    EXPECT_THROW(await(std::move(third)), StoreWriteError);
    EXPECT_EQ(readFile(m_path), m_before);

    ASSERT_TRUE(QFile::remove(m_filler));
    // There is room again for the grown list too, so the old values found below show that the
    // failed changes were dropped.
    await(m_store->apply({change("alias", "Kitchen")}));
    const auto reopened = JsonFileStore::open(m_path);
    EXPECT_EQ(reopened->value(QStringLiteral("alias")), StoreValue("Kitchen"));
    EXPECT_EQ(reopened->value(QStringLiteral("devices")), StoreValue::array({"paired"}));
    EXPECT_FALSE(reopened->contains(QStringLiteral("files")));
    EXPECT_FALSE(reopened->contains(QStringLiteral("port")));
}

TEST(JsonFileStore, writesLandInTheOrderAskedAndComeBackThroughTheLoop)
{
    const QString path = makeTempDir() + QStringLiteral("/settings.json");
    auto store = JsonFileStore::open(path);
    std::vector<QCoro::Task<>> writes;
    // Each round writes the shared key and one of its own. A final 30 in the shared key shows the
    // order, and the separate keys show that no change was lost while many were waiting.
    for (int n = 1; n <= 30; ++n)
        writes.push_back(store->apply({change("last", n), change(QString::number(n), n)}));
    // The disk is written off the loop: nothing is stored before the loop hears of it.
    EXPECT_FALSE(store->contains(QStringLiteral("last")));

    for (auto &write : writes)
        EXPECT_NO_THROW(await(std::move(write)));
    const auto reopened = JsonFileStore::open(path);
    EXPECT_EQ(reopened->value(QStringLiteral("last")), StoreValue(30));
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(reopened->value(QString::number(n)), StoreValue(n)) << n;
}

// The program's exit writes the last history without a loop to wait on.
TEST(JsonFileStore, aBlockingWriteCarriesTheChangesAskedForBeforeIt)
{
    const QString path = makeTempDir() + QStringLiteral("/settings.json");
    auto store = JsonFileStore::open(path);
    auto running = store->apply({change("alias", "First")});
    auto waiting = store->apply({change("alias", "Second"), change("port", 2)});
    // When this returns, the file must hold all three requests: the second alias replaces the
    // first, and port and files are added.
    store->applyBlocking({change("files", StoreValue::array({"last"}))});

    auto reopened = JsonFileStore::open(path);
    EXPECT_EQ(reopened->value(QStringLiteral("alias")), StoreValue("Second"));
    EXPECT_EQ(reopened->value(QStringLiteral("port")), StoreValue(2));
    EXPECT_EQ(reopened->value(QStringLiteral("files")), StoreValue::array({"last"}));
    EXPECT_NO_THROW(await(std::move(running)));
    EXPECT_NO_THROW(await(std::move(waiting)));
}

TEST(JsonFileStore, changesStillWaitingAreWrittenWhenTheStoreEnds)
{
    const QString path = makeTempDir() + QStringLiteral("/settings.json");
    auto store = JsonFileStore::open(path);
    auto running = store->apply({change("alias", "First")});
    auto waiting = store->apply({change("alias", "Last")});
    // Neither task was awaited, so ending the store has to finish both writes before it returns;
    // the next line reads the file at once.
    store.reset();
    EXPECT_EQ(JsonFileStore::open(path)->value(QStringLiteral("alias")), StoreValue("Last"));
}

TEST(JsonFileStore, bracketsInsideTextsAreNotNesting)
{
    const QString path = makeTempDir() + QStringLiteral("/settings.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray brackets(200, '[');
    // The text holds 200 brackets, an escaped quote and 200 more, while the real nesting is three
    // levels: the object and two arrays. A depth count that took the escaped quote for the end of
    // the text would count the second 200.
    file.write("{\"alias\":\"" + brackets + "\\\"" + brackets + "\",\"port\":[[1]]}");
    file.close();
    const auto store = JsonFileStore::open(path);
    EXPECT_EQ(store->value(QStringLiteral("alias")),
              StoreValue(brackets.toStdString() + '"' + brackets.toStdString()));
}
