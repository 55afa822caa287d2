/*
 * Exercises what the user can do with received files: save one or many, delete, open, drag and
 * share. The fixture stands in for dialogs, message bars, the clipboard and the opening of files;
 * a test sets its answers first, awaits an action, then reads the recorded questions and messages.
 * Files are really copied and removed in temporary folders, so disk, history and messages are
 * compared with each other. The rule running through the save tests is that an entry leaves the
 * history only after a copy elsewhere has succeeded.
 */
#include "inbox_fixture.h"

#include "protocol/receive/upload_errors.h"
#include "support/await_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;
using namespace zarvelo::test;

namespace {

// One answer to the overwrite question together with everything that must follow from it.
struct SaveManyCase
{
    const char *name;
    // True replaces the existing file, false keeps it and numbers the new one, and no value means
    // that the question was cancelled.
    std::optional<bool> answer;
    SelectionOutcome outcome;
    QStringList files; // folder contents afterwards, name=content
    // The text {folder} is replaced during the test, because the temporary folder's name is not
    // known beforehand.
    QStringList toasts;
};

class SaveSelected : public ::testing::TestWithParam<SaveManyCase>
{};

TEST_P(SaveSelected, OneExistingNameAsksOnceAndTheAnswerDecides)
{
    const auto &c = GetParam();
    InboxFixture inbox;
    // Each received file contains its entry's id, so "a.txt=1" in the expected lists shows which
    // file ended up under which name.
    inbox.receive({historyEntry("1", "a.txt"), historyEntry("2", "b.txt"),
                   historyEntry("3", "c.txt")});
    const QString folder = makeTempDir(QStringLiteral("Pictures"));
    // Only the second of the three names is taken, and its content tells the old file from the
    // received one.
    writeFile(folder + "/b.txt", "old");
    inbox.folderAnswer = folder;
    inbox.overwriteAnswer = c.answer;
    // The receive folder is passed as a function that refers to the fixture, so the fixture must
    // outlive the actions object.
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    const auto outcome = awaitTask(actions.saveSelected(inbox.history().state()));

    EXPECT_EQ(outcome, c.outcome);
    // The complete list of questions: first the folder, then a single one about the taken name and
    // none about the two free ones.
    EXPECT_EQ(inbox.questions, (QStringList{"folder Save", "overwrite b.txt"}));
    QStringList files;
    // Hidden files are listed too, so a temporary file left over from copying would show up as a
    // difference.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files.append(info.fileName() + "=" + readFile(info.filePath()));
    EXPECT_EQ(files, c.files);
    QStringList expectedToasts = c.toasts;
    expectedToasts.replaceInStrings("{folder}", QFileInfo(folder).fileName());
    EXPECT_EQ(inbox.toastTexts(), expectedToasts);
}

// With "Cancel" not even a.txt is saved, although its name was free: the question is settled
// before the first copy. The case names become part of the test names, so they must be unique and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, SaveSelected,
    ::testing::Values(
        SaveManyCase{"No", false, SelectionOutcome::finished,
                     {"a.txt=1", "b-2.txt=2", "b.txt=old", "c.txt=3"}, {"(3) Saved to {folder}"}},
        SaveManyCase{"Yes", true, SelectionOutcome::finished, {"a.txt=1", "b.txt=2", "c.txt=3"},
                     {"(3) Saved to {folder}"}},
        SaveManyCase{"Cancel", std::nullopt, SelectionOutcome::stopped, {"b.txt=old"}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveSelectedFailure, AFailedCopyIsReportedAndTheOthersStillSaveAndLeave)
{
    InboxFixture inbox;
    inbox.deleteSaved = true;
    inbox.receive({historyEntry("1", "a.txt"), historyEntry("2", "gone.txt"),
                   historyEntry("3", "c.txt")});
    // The entry stays in the history while its file is gone, so copying this one must fail between
    // two that succeed.
    QFile::remove(inbox.receiveFolder + "/gone.txt");
    const QString folder = makeTempDir(QStringLiteral("out"));
    inbox.folderAnswer = folder;
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    // A failed file does not change the outcome: the run went through to its end, and the failure
    // is told by the error bar.
    EXPECT_EQ(awaitTask(actions.saveSelected(inbox.history().state())), SelectionOutcome::finished);

    ASSERT_EQ(inbox.toasts.size(), 1u) << "an error, and no success bar after it";
    EXPECT_TRUE(inbox.toasts[0].error);
    EXPECT_TRUE(inbox.toasts[0].message.contains("gone.txt")) << inbox.toasts[0].message.toStdString();
    EXPECT_EQ(readFile(folder + "/a.txt"), "1");
    EXPECT_EQ(readFile(folder + "/c.txt"), "3");
    // Only the saved entries leave the history (with their received files).
    EXPECT_EQ(inbox.historyIds(), (QStringList{"2"}));
    // Deleting after saving also removes the received original, not just the history entry.
    EXPECT_FALSE(QFile::exists(inbox.receiveFolder + "/a.txt"));
}

TEST(SaveEntry, SavingOntoItselfCopiesAndDeletesNothing)
{
    InboxFixture inbox;
    inbox.deleteSaved = true;
    inbox.receive({historyEntry("1", "a.txt")});
    // The same file spelled with a detour through "..", so comparing the two paths as text would
    // not notice it. Taken for a copy elsewhere, the save would be followed by the deletion of the
    // only file, since deleting after saving is switched on.
    inbox.saveFileAnswer = inbox.receiveFolder + "/../" + QFileInfo(inbox.receiveFolder).fileName() +
                           "/a.txt";
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    awaitTask(actions.saveEntry(inbox.history().state()[0]));

    EXPECT_EQ(readFile(inbox.receiveFolder + "/a.txt"), "1");
    EXPECT_EQ(inbox.historyIds(), (QStringList{"1"}));
    // A numbered duplicate or a leftover temporary file would appear in this list.
    EXPECT_EQ(QDir(inbox.receiveFolder).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt"}));

    // The same through a folder with "overwrite": the selection's save keeps the file too.
    inbox.folderAnswer = inbox.receiveFolder;
    // Agreeing to overwrite is the risky answer here, because source and destination are one file.
    inbox.overwriteAnswer = true;
    EXPECT_EQ(awaitTask(actions.saveSelected(inbox.history().state())), SelectionOutcome::finished);
    EXPECT_EQ(readFile(inbox.receiveFolder + "/a.txt"), "1");
    EXPECT_EQ(inbox.historyIds(), (QStringList{"1"}));
}

TEST(SaveEntry, ACopyElsewhereTellsTheFolderAndRemovesTheEntryWhenAsked)
{
    InboxFixture inbox;
    inbox.receive({historyEntry("1", "a.txt")});
    const QString folder = makeTempDir(QStringLiteral("Downloads"));
    inbox.saveFileAnswer = folder + "/renamed.txt";
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    awaitTask(actions.saveEntry(inbox.history().state()[0]));
    EXPECT_EQ(inbox.questions, (QStringList{"save as a.txt"}));
    EXPECT_EQ(readFile(folder + "/renamed.txt"), "1");
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"Saved to " + QFileInfo(folder).fileName()}));
    // The button on the message opens the folder that holds the copy, not the copy itself.
    inbox.toasts[0].onAction();
    EXPECT_EQ(inbox.opened, (QList<QUrl>{QUrl::fromLocalFile(folder)}));
    // Deleting after saving is still off, so the entry remains although the copy succeeded.
    EXPECT_EQ(inbox.historyIds(), (QStringList{"1"}));

    inbox.deleteSaved = true;
    inbox.saveFileAnswer = std::nullopt; // the dialog was closed: nothing happens
    awaitTask(actions.saveEntry(inbox.history().state()[0]));
    // A closed dialog made no copy, so the entry must stay even with deleting switched on.
    EXPECT_EQ(inbox.historyIds(), (QStringList{"1"}));
    inbox.saveFileAnswer = folder + "/again.txt";
    awaitTask(actions.saveEntry(inbox.history().state()[0]));
    EXPECT_TRUE(inbox.historyIds().isEmpty());
    EXPECT_FALSE(QFile::exists(inbox.receiveFolder + "/a.txt"));
}

TEST(CopyReceivedFile, AnExistingFileIsReplacedOnlyByACompleteCopy)
{
    const QString folder = makeTempDir(QStringLiteral("copy"));
    writeFile(folder + "/target.txt", "keep me");
    // The source does not exist. The old target must survive this, so it may not be removed or
    // emptied before the new content is complete.
    EXPECT_THROW(copyReceivedFile(folder + "/missing.txt", folder + "/target.txt"),
                 protocol::FileSystemError);
    EXPECT_EQ(readFile(folder + "/target.txt"), "keep me");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"target.txt"}))
        << "no temporary file is left behind";

    // Three MiB (3 << 20 = 3,145,728 bytes) replace a file of seven; comparing the full content
    // would reveal a copy that was cut short.
    writeFile(folder + "/source.txt", QByteArray(3 << 20, 'z'));
    EXPECT_EQ(copyReceivedFile(folder + "/source.txt", folder + "/target.txt"), CopyOutcome::copied);
    EXPECT_EQ(readFile(folder + "/target.txt"), QByteArray(3 << 20, 'z'));
}

TEST(ResolveCopyDestination, NamesAreCleanedAndNumberedInTheirOwnFolder)
{
    const QString folder = makeTempDir(QStringLiteral("dest"));
    writeFile(folder + "/album/photo.jpg", "x");
    writeFile(folder + "/album/photo-2.jpg", "x");
    // photo.jpg and photo-2.jpg are both taken in the album folder, so the next free number is 3.
    // The subfolder in the name is kept.
    EXPECT_EQ(resolveCopyDestination("album/photo.jpg", false, folder), folder + "/album/photo-3.jpg");
    // With overwriting allowed, the name is returned as it is, although the file exists.
    EXPECT_EQ(resolveCopyDestination("album/photo.jpg", true, folder), folder + "/album/photo.jpg");
    // The leading ".." parts are dropped, so the destination stays below the chosen folder. The
    // call also creates the missing folders on the way, as the next check shows.
    EXPECT_EQ(resolveCopyDestination("../../etc/new/x.txt", false, folder), folder + "/etc/new/x.txt");
    EXPECT_TRUE(QFileInfo(folder + "/etc/new").isDir());
}

TEST(DeleteSelected, OneConfirmationRemovesEveryChosenEntryAndItsFile)
{
    InboxFixture inbox;
    std::vector<core::HistoryEntry> entries;
    // Six entries are received but only five chosen below, so the last one shows that nothing else
    // is touched.
    for (int i = 1; i <= 6; ++i)
        entries.push_back(historyEntry(QString::number(i), QStringLiteral("f%1.txt").arg(i)));
    inbox.receive(entries);
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    inbox.confirmAnswer = false;
    // A refused confirmation ends the action before anything is deleted.
    EXPECT_EQ(awaitTask(actions.deleteSelected({"1", "2", "3", "4", "5"})), SelectionOutcome::stopped);
    EXPECT_EQ(inbox.historyIds().size(), 6);

    inbox.confirmAnswer = true;
    EXPECT_EQ(awaitTask(actions.deleteSelected({"1", "2", "3", "4", "5"})), SelectionOutcome::finished);
    // Two questions for two calls: it is asked once for a selection, not once per entry.
    EXPECT_EQ(inbox.questions, (QStringList(2, "Delete selected? This action cannot be undone.")));
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"(5) Deleted permanently"}));
    EXPECT_EQ(inbox.historyIds(), (QStringList{"6"}));
    // The files on disk must match the remaining history.
    EXPECT_EQ(QDir(inbox.receiveFolder).entryList(QDir::Files), (QStringList{"f6.txt"}));
}

TEST(OpenEntry, NoApplicationForTheFileOrTheSavedFolderShowsAnErrorBar)
{
    InboxFixture inbox;
    inbox.canOpen = false;
    inbox.receive({historyEntry("1", "a.txt")});
    const QString folder = makeTempDir(QStringLiteral("Downloads"));
    inbox.saveFileAnswer = folder + "/a.txt";
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());

    awaitTask(actions.openEntry(inbox.history().state()[0]));
    awaitTask(actions.saveEntry(inbox.history().state()[0]));
    // The last message at this point is the one about the saved copy; its button tries to open the
    // folder, which fails as well.
    inbox.toasts.back().onAction();

    const QString file = inbox.receiveFolder + "/a.txt";
    // The attempts are recorded although they are refused: first the file, then the folder.
    EXPECT_EQ(inbox.opened, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"error: " + noApplicationToOpen(file),
                                               "Saved to " + QFileInfo(folder).fileName(),
                                               "error: " + noApplicationToOpen(folder)}));
}

TEST(DragAndShare, TheFilesGoOutAsUrlsInBothClipboardForms)
{
    const auto a = historyEntry("a", "a.txt");
    const auto b = historyEntry("b", "sub/b b.txt");
    // Resolves to a place above the receive folder, so this entry must not end up in a drag.
    const auto c = historyEntry("c", "../c.txt");
    const auto d = historyEntry("d", "d.txt");
    const QUrl fileA = QUrl::fromLocalFile("/r/a.txt");
    const QUrl fileB = QUrl::fromLocalFile("/r/sub/b b.txt");
    const QUrl fileD = QUrl::fromLocalFile("/r/d.txt");
    // The selection joins a drag only when at least two entries are selected; a name
    // outside the receive folder is never handed out.
    const struct
    {
        // What is selected while entry a is being dragged. The dragged file is carried in each
        // case and comes first: with b and d selected the result is a, b, d. When a is selected
        // too, it is not listed twice. With b and c selected, c still counts towards the two but
        // is left out of the result.
        std::vector<core::HistoryEntry> selected;
        QList<QUrl> carried;
    } cases[] = {
        {{}, {fileA}},
        {{b}, {fileA}},
        {{a}, {fileA}},
        {{a, b}, {fileA, fileB}},
        {{b, d}, {fileA, fileB, fileD}},
        {{b, c}, {fileA, fileB}},
    };
    for (const auto &dragCase : cases)
        EXPECT_EQ(inboxDragUrls("/r", a, dragCase.selected), dragCase.carried)
            << dragCase.selected.size() << " selected";

    InboxFixture inbox;
    inbox.receive({a, b});
    InboxActions actions(inbox.history(), [&] { return inbox.receiveFolder; }, inbox.ports());
    // Not a task: the clipboard is filled when the call returns, so it can be checked at once.
    actions.shareEntries(inbox.history().state());
    ASSERT_TRUE(inbox.clipboard);
    EXPECT_EQ(inbox.clipboard->urls().size(), 2);
    // File managers such as GNOME's expect the word "copy" on the first line and then one encoded
    // URL per line. The space in "b b.txt" therefore appears as %20, and no line break follows the
    // last URL.
    EXPECT_EQ(inbox.clipboard->data("x-special/gnome-copied-files"),
              "copy\n" + QUrl::fromLocalFile(inbox.receiveFolder + "/a.txt").toEncoded() + "\n" +
                  QUrl::fromLocalFile(inbox.receiveFolder + "/sub/b b.txt").toEncoded());
    EXPECT_EQ(inbox.toastTexts(), (QStringList{"Copied to clipboard"}));
}

} // namespace
