/*
 * Checks on the real file system how JsonFileStore opens, writes and recovers its settings file.
 * Each test works in a temporary folder of its own. Opening loads the file, tightens its mode and
 * the folder's, and keeps a file it cannot use under a settings.json.broken- name; changes go
 * through apply(), which the write() helper waits for. File contents, modes, a hard link and
 * folder listings then show what reached the disk.
 */
#include "core/json_file_store.h"

#include "settings_fakes.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zarvelo::core;
using zarvelo::test::LogCapture;
using zarvelo::test::makeTempDir;

namespace {

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, not the calling test. The file is flushed and closed
// when the function returns, so a store opened next sees all the bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The mask keeps the permission and special bits and drops the file type, so the result can be
// compared with 0600 directly. info starts zeroed, so a failed stat gives mode 0, not garbage.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// An error from the write comes out of here as an exception, which the failed-write test relies
// on.
void write(KeyValueStore &store, std::vector<StoreChange> changes)
{
    zarvelo::test::await(store.apply(std::move(changes)));
}

QStringList asideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("settings.json.broken-*")}, QDir::Files);
}

} // namespace

TEST(JsonFileStore, keepsValuesAcrossReopeningInAnOwnerOnlyFileAndFolder)
{
    const QString folder = makeTempDir() + QStringLiteral("/Zarvelo");
    const QString path = folder + QStringLiteral("/settings.json");
    {
        // The first store ends with this block, so the second one below can know only what is on
        // disk.
        auto store = JsonFileStore::open(path);
        write(*store, {{QStringLiteral("port"), StoreValue(53317)},
                       {QStringLiteral("split_size"), StoreValue(236.0)},
                       {QStringLiteral("files"), StoreValue::array({"a", "b"})},
                       {QStringLiteral("alias"), StoreValue("Kitchen")}});
        // A change without a value removes the key.
        write(*store, {{QStringLiteral("alias"), std::nullopt}});
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    // Nothing but the file itself is left behind by the writes.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("settings.json")});

    auto reopened = JsonFileStore::open(path);
    EXPECT_EQ(reopened->value(QStringLiteral("port")), StoreValue(53317));
    // Comparing values would also accept the integer 236, so the type is checked: 236.0 must not
    // lose its fraction on the way through the file.
    EXPECT_TRUE(reopened->value(QStringLiteral("split_size"))->is_number_float());
    EXPECT_EQ(reopened->value(QStringLiteral("files")), StoreValue::array({"a", "b"}));
    EXPECT_FALSE(reopened->contains(QStringLiteral("alias")));
}

TEST(JsonFileStore, tightensTheModesOfAnExistingFileAndFolder)
{
    const QString folder = makeTempDir();
    const QString path = folder + QStringLiteral("/settings.json");
    writeFile(path, R"({"alias":"Desk"})");
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    auto store = JsonFileStore::open(path);
    // Checked before any write: opening alone has to tighten the modes.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    write(*store, {{QStringLiteral("port"), StoreValue(1)}});
    // The write puts a new file in place, which must not come back with the wider default mode.
    EXPECT_EQ(modeOf(path), 0600u);
}

// The old file is replaced by a rename, never rewritten in place: a crash in the middle
// of a write leaves the old file whole.
TEST(JsonFileStore, replacesTheFileInsteadOfRewritingIt)
{
    const QString folder = makeTempDir();
    const QString path = folder + QStringLiteral("/settings.json");
    auto store = JsonFileStore::open(path);
    write(*store, {{QStringLiteral("alias"), StoreValue("Old")}});
    const QByteArray before = readFile(path);
    const QString link = folder + QStringLiteral("/old-link");
    // The hard link keeps the old file reachable under a second name. Rewriting in place would
    // show through the link; a rename leaves it with the old bytes.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    write(*store, {{QStringLiteral("alias"), StoreValue("New")}});
    EXPECT_EQ(readFile(link), before);
    EXPECT_NE(readFile(path), before);
}

TEST(JsonFileStore, aFailedWriteThrowsAndKeepsTheOldValues)
{
    const QString folder = makeTempDir() + QStringLiteral("/Zarvelo");
    auto store = JsonFileStore::open(folder + QStringLiteral("/settings.json"));
    write(*store, {{QStringLiteral("alias"), StoreValue("Kept")}});
    // Where the folder was there is now a plain file, so nothing can be written there.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file in the way stops the write even for root, whom permission bits would not hold
    // back.
    writeFile(folder, "in the way");

    EXPECT_THROW(write(*store, {{QStringLiteral("alias"), StoreValue("Lost")}}), StoreWriteError);
    // The values in memory must not run ahead of the disk: the refused change is not visible.
    EXPECT_EQ(store->value(QStringLiteral("alias")), StoreValue("Kept"));
}

TEST(JsonFileStore, keepsAnUnusableFileAsideAndStartsEmpty)
{
    // Valid JSON is not enough: a list or a number at the top level cannot hold keys and is put
    // aside like broken text.
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"truncated", R"({"alias":"Desk","port":533)"},
        {"not JSON", "alias = Desk\n"},
        {"a list", R"(["alias","Desk"])"},
        {"a number", "42"},
        {"invalid UTF-8", QByteArray("{\"alias\":\"\xff\xfe\"}")},
        // Copying or writing this again would overflow the stack.
        {"nested too deep",
         "{\"alias\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = makeTempDir();
        const QString path = folder + QStringLiteral("/settings.json");
        writeFile(path, c.bytes);

        LogCapture log;
        auto store = JsonFileStore::open(path);
        // The truncated case has a readable alias before the break, yet nothing of it is taken
        // over.
        EXPECT_FALSE(store->contains(QStringLiteral("alias")));
        EXPECT_EQ(log.warnings(), 1);

        const QStringList aside = asideFiles(folder);
        // Must stop the test on failure, since first() below needs a list that is not empty.
        ASSERT_EQ(aside.size(), 1);
        // The kept file is byte for byte what was found, so its contents can still be recovered by
        // hand.
        EXPECT_EQ(readFile(folder + QLatin1Char('/') + aside.first()), c.bytes);

        // The fresh store writes a new file and leaves the kept one alone.
        write(*store, {{QStringLiteral("alias"), StoreValue("Fresh")}});
        EXPECT_EQ(readFile(folder + QLatin1Char('/') + aside.first()), c.bytes);
        // A second store on the same path shows that the new value is in the file, not just in
        // memory.
        EXPECT_EQ(JsonFileStore::open(path)->value(QStringLiteral("alias")), StoreValue("Fresh"));
    }
}

TEST(JsonFileStore, aSecondBrokenFileDoesNotReplaceTheOneKeptBefore)
{
    const QString folder = makeTempDir();
    const QString path = folder + QStringLiteral("/settings.json");
    writeFile(path, "first");
    // The store itself is not needed: opening is what puts the file aside. Both openings follow
    // each other at once, so the names must differ even then.
    JsonFileStore::open(path);
    writeFile(path, "second");
    JsonFileStore::open(path);

    QList<QByteArray> kept;
    for (const QString &name : asideFiles(folder))
        kept << readFile(folder + QLatin1Char('/') + name);
    // The listing is ordered by file name, which need not follow the order of the contents.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QByteArray>{"first", "second"}));
}
