/*
 * Checks that choosing a UI language changes the texts of Qt's own file dialog, and that the
 * folder picker shows the caller's wording on its confirm button. The first test applies languages
 * in turn to one QtTranslations object and reads the effect back through
 * QCoreApplication::translate. The second opens a picker, reads the button from a timer callback
 * while the dialog is up, and then rejects it so that the wait can end.
 */
#include "ui/qt_file_dialogs.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::ui;

namespace {

QString qtText(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// Qt's file dialog texts in the UI language, back to Qt's English for English and for a
// language that Qt has no catalogue of; a later language replaces the earlier one.
TEST(QtTranslations, QtsOwnDialogTextsFollowTheUiLanguage)
{
    QtTranslations translations;
    struct Case
    {
        i18n::AppLocale locale;
        bool translated;
    };
    for (const Case &c : {Case{i18n::AppLocale::ar, true}, Case{i18n::AppLocale::ja, true},
                          Case{i18n::AppLocale::zhHant, true}, Case{i18n::AppLocale::pt, true},
                          Case{i18n::AppLocale::el, false}, Case{i18n::AppLocale::en, true},
                          Case{i18n::AppLocale::de, true}}) {
        SCOPED_TRACE(i18n::languageTag(c.locale).toStdString());
        EXPECT_EQ(translations.apply(c.locale), c.translated);
        // Translating returns the source text when no catalogue answers, so an unchanged "Look
        // in:" stands for English. The el case returns false and must read as English although pt
        // was applied just before it; en returns true and reads as English too.
        const bool english = !c.translated || c.locale == i18n::AppLocale::en;
        EXPECT_EQ(qtText("QFileDialog", "Look in:") == QStringLiteral("Look in:"), english)
            << qtText("QFileDialog", "Look in:").toStdString();
    }
    EXPECT_EQ(qtText("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    translations.apply(i18n::AppLocale::ja);
    const QString japanese = qtText("QFileDialog", "Look in:");
    // Both languages translate this text, so comparing with the stored string is what shows that
    // the earlier catalogue no longer answers.
    translations.apply(i18n::AppLocale::zhHans);
    EXPECT_NE(qtText("QFileDialog", "Look in:"), japanese);
    translations.apply(i18n::AppLocale::en);
    EXPECT_EQ(qtText("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// The folder picker's confirm button carries the caller's text, not Qt's "Choose".
TEST(QtFileDialogs, TheFolderPickersConfirmButtonSaysWhatTheCallerAsked)
{
    QtFileDialogs dialogs;
    QString confirm;
    // The callback runs only once events are processed, so it is queued before the picker opens
    // and the wait begins.
    QTimer::singleShot(0, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog)
                continue;
            if (auto *box = dialog->findChild<QDialogButtonBox *>())
                for (QAbstractButton *button : box->buttons())
                    if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                        confirm = button->text();
            // Nobody is there to close the dialog. Rejecting it lets pickFolder finish, and the
            // result is then nullopt.
            dialog->reject();
        }
    });
    EXPECT_EQ(QCoro::waitFor(dialogs.pickFolder(QStringLiteral("Save"), QDir::tempPath())),
              std::nullopt);
    EXPECT_EQ(confirm, QStringLiteral("Save"));
}

} // namespace
