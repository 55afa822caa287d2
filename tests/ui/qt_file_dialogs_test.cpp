/*
 * Opens each kind of file dialog as a coroutine, checks that it is modal to the whole application,
 * then rejects it and waits for the result. The test drives the event loop itself while the
 * coroutine is suspended in the dialog.
 */
#include "ui/qt_file_dialogs.h"

#include "support/async.h"

#include <QApplication>
#include <QFileDialog>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace zarvelo;
using namespace std::chrono_literals;

namespace {

// Reduces the dialogs to one question, whether anything was chosen, so that one loop can run them
// all.
struct DialogCase
{
    const char *name;
    std::function<QCoro::Task<bool>(ui::QtFileDialogs &)> open;
};

} // namespace

// The dialogs have no parent widget: only modality to the whole program keeps a click on
// the window behind from going through while one is open.
TEST(QtFileDialogs, EachDialogBlocksTheProgramsOtherWindowsUntilItCloses)
{
    const DialogCase cases[] = {
        {"files", [](ui::QtFileDialogs &d) -> QCoro::Task<bool> {
             co_return (co_await d.pickFiles(QStringLiteral("Files"))).has_value();
         }},
        {"folder", [](ui::QtFileDialogs &d) -> QCoro::Task<bool> {
             co_return (co_await d.pickFolder(QStringLiteral("Save"), QString())).has_value();
         }},
        {"save", [](ui::QtFileDialogs &d) -> QCoro::Task<bool> {
             co_return (co_await d.saveFile(QStringLiteral("Save"), QStringLiteral("a.txt"))).has_value();
         }},
    };
    QWindow behind;
    behind.resize(200, 200);
    behind.show();
    for (const auto &dialogCase : cases) {
        SCOPED_TRACE(dialogCase.name);
        ui::QtFileDialogs dialogs;
        bool done = false;
        // Starts as true, so the false expected later must come from the rejected dialog.
        bool chosen = true;
        // The lambda object is gone after this statement while its coroutine goes on, so
        // everything is passed as a parameter and nothing is captured. The references point to
        // locals of this round, which is why the test waits for done before it moves on.
        [](DialogCase c, ui::QtFileDialogs &d, bool &done, bool &chosen) -> QCoro::Task<void> {
            chosen = co_await c.open(d);
            done = true;
        }(dialogCase, dialogs, done, chosen);

        ASSERT_TRUE(test::runUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10s));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(QGuiApplication::modalWindow(), dialog->windowHandle());

        dialog->reject();
        ASSERT_TRUE(test::runUntil([&] { return done; }, 10s));
        EXPECT_FALSE(chosen);
        // The next round looks for an active modal widget, so this dialog must have gone first or
        // it could be mistaken for the new one.
        EXPECT_TRUE(test::runUntil([] { return QGuiApplication::modalWindow() == nullptr; }, 10s));
    }
}
