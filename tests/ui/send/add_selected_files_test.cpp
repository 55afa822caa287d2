/*
 * Tests how picked items become selected files, together with the helpers for free file names,
 * file kinds and folder labels. The selection tests send small Picked items through add, which
 * hands them to addSelectedFilesAction with convert as the converter, and then compare the names
 * left in the shared notifier. Delays and failures are set per item, so overlapping and failing
 * adds can be played out on demand. The tests on real files work in temporary folders filled by
 * touch.
 */
#include "core/small_utils.h"
#include "protocol/receive/upload_errors.h"
#include "support/test_env.h"
#include "ui/send/add_selected_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

// One item for the fake converter. A delay makes an add suspend so that another can overtake it;
// fails makes the conversion throw, after the delay if there is one.
struct Picked
{
    QString path;
    int delayMillis = 0;
    bool fails = false;
};

// The item is taken by value so that the coroutine frame holds its own copy across the suspension.
QCoro::Task<core::CrossFile> convert(Picked item)
{
    if (item.delayMillis > 0)
        co_await core::delayMilliseconds(item.delayMillis);
    if (item.fails)
        throw std::runtime_error("vanished");
    core::CrossFile file;
    file.name = core::fileNameOf(item.path);
    file.path = item.path;
    file.size = 1;
    co_return file;
}

// The result counts the files really added, not the items given: the second call below passes four
// and returns 3.
QCoro::Task<int> add(std::shared_ptr<protocol::SelectedFilesNotifier> selection,
                     QList<Picked> items)
{
    co_return co_await addSelectedFilesAction<Picked>(std::move(selection), std::move(items),
                                                      &convert);
}

QStringList names(const protocol::SelectedFilesNotifier &selection)
{
    QStringList result;
    for (const auto &file : selection.state())
        result << file.name;
    return result;
}

// Whether the task failed. Caught inside a task of its own: waiting on a task that throws
// would leave the wait without an end.
template <typename T>
bool fails(QCoro::Task<T> task)
{
    // The task is moved in as a parameter, so the inner coroutine's frame owns it while awaiting
    // it. Only exceptions derived from std::exception are turned into true.
    return QCoro::waitFor([](QCoro::Task<T> inner) -> QCoro::Task<bool> {
        try {
            co_await std::move(inner);
        } catch (const std::exception &) {
            co_return true;
        }
        co_return false;
    }(std::move(task)));
}

// Leaves an empty file behind and creates missing parent folders. ASSERT_TRUE returns from the
// function it stands in, so this must stay void, and a failure here ends touch but not the calling
// test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(AddSelectedFiles, SkipsSelectedPathsAndNumbersTakenNamesAcrossFolders)
{
    auto selection = std::make_shared<protocol::SelectedFilesNotifier>();
    EXPECT_EQ(QCoro::waitFor(add(selection, {{"/a/photo.jpg"}, {"/b/photo.jpg"}})), 2);
    // /a/photo.jpg is already selected and is skipped. The photo from /c finds photo.jpg and
    // photo-2.jpg taken and becomes photo-3.jpg. The second IMG.JPG clashes with one from the same
    // call and becomes IMG-2.jpg, with its extension in lower case.
    EXPECT_EQ(QCoro::waitFor(add(selection, {{"/a/photo.jpg"}, {"/c/photo.jpg"}, {"/d/IMG.JPG"},
                                             {"/e/IMG.JPG"}})),
              3);
    EXPECT_EQ(names(*selection),
              (QStringList{"photo.jpg", "photo-2.jpg", "photo-3.jpg", "IMG.JPG", "IMG-2.jpg"}));
}

TEST(AddSelectedFiles, AFailingConverterLeavesTheSelectionAsItWas)
{
    auto selection = std::make_shared<protocol::SelectedFilesNotifier>();
    QCoro::waitFor(add(selection, {{"/a/one.txt"}}));
    // two.txt converts without trouble before gone.txt throws, yet it must not be added either: a
    // call adds its files together or not at all.
    EXPECT_TRUE(fails(add(selection, {{"/a/two.txt"}, {"/a/gone.txt", 0, true}})));
    EXPECT_EQ(names(*selection), QStringList{"one.txt"});
}

TEST(AddSelectedFiles, TwoOverlappingAddsKeepEachOthersFiles)
{
    auto selection = std::make_shared<protocol::SelectedFilesNotifier>();
    // The slow add started first and finishes last; both hold a "notes.txt".
    auto slow = add(selection, {{"/slow/notes.txt", 60}});
    auto fast = add(selection, {{"/fast/notes.txt", 5}, {"/fast/b.txt", 5}});
    QCoro::waitFor(std::move(fast));
    QCoro::waitFor(std::move(slow));
    // The name from /slow is numbered against the selection as it stands when its conversion ends.
    // By then /fast has taken notes.txt, so the late file becomes notes-2.txt and goes to the end.
    EXPECT_EQ(names(*selection), (QStringList{"notes.txt", "b.txt", "notes-2.txt"}));
}

TEST(AddSelectedFiles, PathsBecomeFilesWithTheirSizeAndKind)
{
    const QString dir = test::makeTempDir();
    touch(dir + "/pic.JPEG");
    const auto files = QCoro::waitFor(pathsToCrossFiles({dir + "/pic.JPEG"}));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].name, "pic.JPEG");
    EXPECT_EQ(files[0].fileType, core::FileType::image);
    EXPECT_EQ(files[0].size, 0);
    // One missing path fails the whole call, even though the other file exists.
    EXPECT_TRUE(fails(pathsToCrossFiles({dir + "/pic.JPEG", dir + "/missing"})));
}

TEST(FreePathInFolder, TakesTheFirstFreeNumberedNameAndMakesTheFolder)
{
    const QString dir = test::makeTempDir() + "/new/inner";
    EXPECT_EQ(freePathInFolder(dir, "IMG.JPG"), dir + "/IMG.JPG");
    EXPECT_TRUE(QDir(dir).exists());
    touch(dir + "/IMG.JPG");
    touch(dir + "/IMG-2.jpg");
    // The plain name and number 2 are both on disk, so 3 is the first free number.
    EXPECT_EQ(freePathInFolder(dir, "IMG.JPG"), dir + "/IMG-3.jpg");
    // A folder of that name is taken too.
    QDir().mkpath(dir + "/report.pdf");
    EXPECT_EQ(freePathInFolder(dir, "report.pdf"), dir + "/report-2.pdf");
}

TEST(FileLabels, KindsAndFolderLabels)
{
    struct Kind
    {
        const char *name;
        core::FileType type;
    };
    for (const Kind &c : std::initializer_list<Kind>{{"archive.TAR.GZ", core::FileType::other},
                                                     {"picture.JPEG", core::FileType::image},
                                                     {"noextension", core::FileType::other},
                                                     {"song.m4a", core::FileType::audio},
                                                     {"app.apk", core::FileType::apk},
                                                     {"a.", core::FileType::other}})
        EXPECT_EQ(fileTypeForName(c.name), c.type) << c.name;

    struct Label
    {
        std::optional<QString> path;
        bool phone;
        std::optional<QString> label;
    };
    // The label is the name of the folder directly around the file; a missing or empty path, a
    // file at the root and a bare name have none. The phone flag adds exceptions: app data, a
    // folder named like a package and the mobile tmp folder give no label, while .cache keeps its
    // name without the flag.
    const Label labels[] = {
        {std::nullopt, false, std::nullopt},
        {"", false, std::nullopt},
        {"/home/ann/Downloads/a.txt", false, "Downloads"},
        {"/a.txt", false, std::nullopt},
        {"a.txt", false, std::nullopt},
        {"/home/ann/.cache/a.txt", false, ".cache"},
        {"/storage/emulated/0/Download/a.txt", true, "Download"},
        {"/data/user/0/app/files/a.txt", true, std::nullopt},
        {"/storage/emulated/0/com.example/a.txt", true, std::nullopt},
        {"/var/mobile/tmp/a.txt", true, std::nullopt},
    };
    for (const Label &c : labels)
        EXPECT_EQ(folderLabelOf(c.path, c.phone), c.label) << c.path.value_or("<none>").toStdString();
}
