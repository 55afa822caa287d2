/*
 * Follows dropped files from their URLs to the list of files selected for sending. The first tests
 * cover the parts alone: walking dropped folders, accepting a drag by its formats, adding files
 * without duplicates and choosing a type by extension. The last one joins them in a drop target
 * with a navigator, where the walk may finish asynchronously and a signal reports its end. Real
 * files and links in temporary folders are used throughout the walking tests.
 */
#include "core/cross_file.h"
#include "protocol/send/selected_files.h"
#include "support/test_env.h"
#include "ui/common/navigator.h"
#include "ui/home/drop_target.h"
#include "ui/send/add_selected_files.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

// Creates missing parent folders and writes five bytes, a size the drop test relies on later. A
// failed assertion leaves only this helper, and the calling test goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
}

// Cuts off the random temporary root and sorts, so the comparison does not depend on the order in
// which the folder walk finds files.
QStringList relative(const QString &root, QStringList paths)
{
    for (QString &path : paths)
        path = QDir(root).relativeFilePath(path);
    paths.sort();
    return paths;
}

TEST(DroppedFiles, AFolderContributesItsVisibleFilesAtAnyDepth)
{
    const QString root = test::makeTempDir();
    touch(root + "/album/beach.jpg");
    touch(root + "/album/.hidden.txt");
    touch(root + "/album/day two/notes.txt");
    touch(root + "/album/.cache/thumb.png");
    touch(root + "/single.pdf");
    QDir().mkpath(root + "/empty");

    // Four kinds of input at once: a folder to walk, a single file, a folder with nothing in it
    // and a web address. The last two contribute no path and do not hinder the others.
    const QStringList paths = collectDroppedPaths(
        {QUrl::fromLocalFile(root + "/album"), QUrl::fromLocalFile(root + "/single.pdf"),
         QUrl::fromLocalFile(root + "/empty"), QUrl(QStringLiteral("https://example.com/a.txt"))});
    // Only a file's own name decides; a hidden folder's visible files count.
    EXPECT_EQ(relative(root, paths),
              (QStringList{"album/.cache/thumb.png", "album/beach.jpg", "album/day two/notes.txt",
                           "single.pdf"}));
    EXPECT_TRUE(collectDroppedPaths({QUrl::fromLocalFile(root + "/empty")}).isEmpty());
}

TEST(DroppedFiles, LinksToFilesCountAndLinkedFoldersAreNotWalked)
{
    const QString root = test::makeTempDir();
    touch(root + "/outside/secret.txt");
    touch(root + "/drop/own.txt");
    // The link's own path is expected in the result, not the path of the file it points to.
    ASSERT_TRUE(QFile::link(root + "/outside/secret.txt", root + "/drop/link.txt"));
    ASSERT_TRUE(QFile::link(root + "/outside", root + "/drop/linked-folder"));
    // A loop back to the dropped folder itself.
    ASSERT_TRUE(QFile::link(root + "/drop", root + "/drop/loop"));

    EXPECT_EQ(relative(root, collectDroppedPaths({QUrl::fromLocalFile(root + "/drop")})),
              (QStringList{"drop/link.txt", "drop/own.txt"}));
    // The rule also holds for the dropped item itself: a link to a folder yields nothing, even
    // when it is dropped directly.
    EXPECT_TRUE(collectDroppedPaths({QUrl::fromLocalFile(root + "/drop/loop")}).isEmpty());
}

TEST(DroppedFiles, OnlyFileDragsFromOtherProgramsAreAccepted)
{
    EXPECT_TRUE(acceptsDroppedData(false, {"text/uri-list"}));
    // The flag outweighs the formats: when it is true, even a list of files is refused.
    EXPECT_FALSE(acceptsDroppedData(true, {"text/uri-list"}));
    EXPECT_FALSE(acceptsDroppedData(false, {"text/plain"}));
}

TEST(SelectedFiles, AddingSkipsSelectedPathsAndNumbersTakenNames)
{
    protocol::SelectedFilesNotifier selection;
    core::CrossFile a;
    a.name = "a.txt";
    a.path = "/x/a.txt";
    selection.setSelectedFiles({a});

    // The same path as the file already selected, so it is skipped although it arrives in a new
    // call.
    core::CrossFile again = a;
    core::CrossFile other = a;
    other.path = "/y/a.txt";
    core::CrossFile third = a;
    third.path = "/z/a.txt";
    // Both remaining files are called a.txt but have other paths, so they are kept under new
    // names. The third becomes a-3.txt because the one added just before it, in the same call, has
    // already taken a-2.txt.
    addSelectedFiles(selection, {again, other, third});
    QStringList names;
    for (const auto &file : selection.state())
        names << file.name;
    EXPECT_EQ(names, (QStringList{"a.txt", "a-2.txt", "a-3.txt"}));
}

TEST(SelectedFiles, TypesFollowTheExtension)
{
    // Capital letters in the extension make no difference.
    EXPECT_EQ(fileTypeForName("IMG.JPEG"), core::FileType::image);
    EXPECT_EQ(fileTypeForName("clip.mov"), core::FileType::video);
    EXPECT_EQ(fileTypeForName("song.flac"), core::FileType::audio);
    EXPECT_EQ(fileTypeForName("doc.pdf"), core::FileType::pdf);
    EXPECT_EQ(fileTypeForName("notes.txt"), core::FileType::text);
    EXPECT_EQ(fileTypeForName("app.apk"), core::FileType::apk);
    EXPECT_EQ(fileTypeForName("README"), core::FileType::other);
    // An extension without a type of its own falls into the same group as a name with no
    // extension.
    EXPECT_EQ(fileTypeForName("archive.tar.gz"), core::FileType::other);
}

TEST(DroppedFiles, ADropAddsToTheSelectionClosesWhatIsOpenAndSkipsVanishedFiles)
{
    auto selection = std::make_shared<protocol::SelectedFilesNotifier>();
    Navigator navigator;
    navigator.setMounted(true);
    DropTarget target(selection, &navigator, nullptr);
    // Must be watching before the drop, since the signal can already fire inside the call.
    QSignalSpy handled(&target, &DropTarget::dropHandled);
    auto sheet = navigator.open(RouteKind::sheet, Navigator::viewUrl("components/AppSheet.qml"));
    ASSERT_EQ(navigator.depth(), 1);

    const QString root = test::makeTempDir();
    touch(root + "/real.txt");
    // The second file was never created, which looks the same to the target as one deleted during
    // the drag.
    target.dropUrls({QUrl::fromLocalFile(root + "/real.txt"),
                     QUrl::fromLocalFile(root + "/gone.txt")});
    // A walk that finishes before it is awaited reports inside dropUrls already.
    ASSERT_TRUE(handled.size() == 1 || handled.wait(5000));
    ASSERT_EQ(selection->state().size(), 1);
    EXPECT_EQ(selection->state().first().name, QStringLiteral("real.txt"));
    // The five bytes written by the helper: the size is read from the disk.
    EXPECT_EQ(selection->state().first().size, 5);
    // The drop closed the open sheet, and the skipped file raised no message.
    EXPECT_EQ(navigator.depth(), 0);
    EXPECT_FALSE(navigator.toastVisible());

    // Nothing to add: nothing closes.
    auto again = navigator.open(RouteKind::sheet, Navigator::viewUrl("components/AppSheet.qml"));
    target.dropUrls({QUrl::fromLocalFile(root + "/gone.txt")});
    ASSERT_TRUE(handled.size() == 2 || handled.wait(5000));
    // The signal also comes when nothing was added, with zero as its first argument, so a listener
    // is not left waiting.
    EXPECT_EQ(handled.last().at(0).toInt(), 0);
    EXPECT_EQ(navigator.depth(), 1);
}

} // namespace
