/*
 * Checks that AnsweredFileDialogs gives out queued answers in order, whatever kind of dialog asks,
 * and passes a dialog on to the wrapped ones only when the queue is empty. The wrapped fake marks
 * its answers with "system:", which shows who answered.
 */
#include "core/platform/file_dialogs.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace zarvelo::core;

namespace {

// Stands for the system's dialogs: answers every dialog with what it was given.
class EchoDialogs final : public FileDialogs
{
public:
    QCoro::Task<std::optional<QStringList>> pickFiles(QString title) override
    {
        co_return QStringList{"system:" + title};
    }
    // Echoes the start folder, not the title, so a test can see that it was passed on.
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString startFolder) override
    {
        co_return "system:" + startFolder;
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString suggestedPath) override
    {
        co_return "system:" + suggestedPath;
    }
};

} // namespace

TEST(FileDialogs, PreparedAnswersGoToTheNextDialogsInOrderThenTheSystemAnswers)
{
    AnsweredFileDialogs dialogs(std::make_shared<EchoDialogs>());
    dialogs.queueAnswer(QStringList{"/a/one.txt", "/a/two.txt"});
    // A queued nullopt is an answer too: it cancels one dialog and is used up, and the system is
    // not asked.
    dialogs.queueAnswer(std::nullopt);
    // A single-path dialog takes the first path; the second is dropped, not kept for the next
    // dialog.
    dialogs.queueAnswer(QStringList{"/save/here.txt", "/ignored"});
    dialogs.queueAnswer(QStringList{});

    EXPECT_EQ(QCoro::waitFor(dialogs.pickFiles("Pick")),
              (std::optional<QStringList>{{"/a/one.txt", "/a/two.txt"}}));
    EXPECT_EQ(QCoro::waitFor(dialogs.pickFolder("Folder", "/start")), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(dialogs.saveFile("Save", "/x")), std::optional<QString>("/save/here.txt"));
    // An empty list of paths is no choice at all for a single-path dialog.
    EXPECT_EQ(QCoro::waitFor(dialogs.pickFolder("Folder", "/start")), std::nullopt);
    EXPECT_EQ(dialogs.pendingAnswers(), 0u);
    EXPECT_EQ(QCoro::waitFor(dialogs.saveFile("Save", "/x/y.txt")),
              std::optional<QString>("system:/x/y.txt"));
    // Four dialogs answered from the queue and one by the system: all five are recorded.
    ASSERT_EQ(dialogs.opened().size(), 5u);
    EXPECT_EQ(dialogs.opened()[0], std::make_pair(FileDialogKind::pickFiles, QString("Pick")));
    EXPECT_EQ(dialogs.opened()[1].first, FileDialogKind::pickFolder);
}

TEST(FileDialogs, WithoutSystemDialogsAnUnansweredDialogCountsAsCancelled)
{
    AnsweredFileDialogs dialogs;
    EXPECT_EQ(QCoro::waitFor(dialogs.pickFiles("Pick")), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(dialogs.saveFile("Save", "/x")), std::nullopt);
}
