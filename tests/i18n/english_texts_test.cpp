/*
 * Compares finished English texts with their exact wording, covering inserted values, the choice
 * of plural form and the texts at the root of the catalogue. Each parameterised case pairs a call
 * on the one English catalogue with the string it must give, so a change to the English source
 * text has to be matched here.
 */
#include "i18n/locale_texts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zarvelo::i18n;

TEST(EnglishTexts, ParameterisedAndPluralTextsPutTheirValuesInPlace)
{
    const LocaleTextsPtr en = buildLocaleTextsSync(AppLocale::en);
    const QString laptop = QStringLiteral("Laptop");
    // English takes the singular for 1 alone, so 0 reads "0 files". Numbers go in plainly: 12345
    // gets no grouping separator and -1 keeps its sign.
    const struct
    {
        const char *key;
        // The call is deferred until the loop runs it, so a failure is reported under its key. The
        // lambdas capture by reference, which holds because the catalogue and the laptop name
        // outlive the table.
        std::function<QString()> read;
        QString expected;
    } cases[] = {
        {"notices.uploadedFiles 1", [&] { return en->notices().uploadedFiles(1, laptop); },
         QStringLiteral("Laptop: Uploaded 1 file")},
        {"notices.uploadedFiles 0", [&] { return en->notices().uploadedFiles(0, laptop); },
         QStringLiteral("Laptop: Uploaded 0 files")},
        {"notices.uploadedFiles 3", [&] { return en->notices().uploadedFiles(3, laptop); },
         QStringLiteral("Laptop: Uploaded 3 files")},
        {"errors.pairingFailedWithError",
         [&] { return en->errors().pairingFailedWithError(laptop, -1); },
         QStringLiteral("Laptop: Pairing failed with error #-1")},
        {"uploadResults.sizeTimeSpeed",
         [&] {
             // The caller passes the speed as a bare size, "31 KB"; the text itself adds the "/s".
             return en->uploadResults().sizeTimeSpeed(
                 QStringLiteral("2.0 MB"), QStringLiteral("1m 5s"), QStringLiteral("31 KB"));
         },
         QStringLiteral("Size: 2.0 MB\nTime: 1m 5s\nSpeed: 31 KB/s")},
        {"sendPage.filesSummary 1", [&] { return en->sendPage().filesSummary(1, "2 MB"); },
         QStringLiteral("1 file \u2022 2 MB")},
        {"sendPage.filesSummary 2", [&] { return en->sendPage().filesSummary(2, "2 MB"); },
         QStringLiteral("2 files \u2022 2 MB")},
        {"progress.hoursRemaining", [&] { return en->progress().hoursRemaining(1); },
         QStringLiteral("~1h remaining")},
        {"progress.receivingFiles", [&] { return en->progress().receivingFiles(3, 10); },
         QStringLiteral("Receiving 3 of 10 files")},
        {"durations.hoursMinutesSeconds",
         [&] { return en->durations().hoursMinutesSeconds(1, 5, 7); }, QStringLiteral("1h 5m 7s")},
        {"notices.uploadedToCount", [&] { return en->notices().uploadedToCount(12345, laptop); },
         QStringLiteral("(12345) Uploaded to Laptop")},
        {"manualAddress.portOptional", [&] { return en->manualAddress().portOptional(49284); },
         QStringLiteral("The port is optional. Default: 49284.")},
        {"sendPage.moreDevices", [&] { return en->sendPage().moreDevices(4); },
         QStringLiteral("+4 more \u226B")},
        // A value is inserted as it is and never read as a placeholder.
        {"inserted braces stay literal", [&] { return en->notices().uploadStarted("{n}"); },
         QStringLiteral("{n}: Upload started")},
        {"confirmations.deleteFile empty", [&] { return en->confirmations().deleteFile(""); },
         QStringLiteral("Delete ?")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST(EnglishTexts, RootTextsAndDeviceLabelsFollowTheDeviceTypeOrder)
{
    const LocaleTextsPtr en = buildLocaleTextsSync(AppLocale::en);
    EXPECT_EQ(en->appName(), QStringLiteral("Zarvelo"));
    EXPECT_EQ(en->languageName(), QStringLiteral("English"));
    const QStringList labels = en->deviceTypeLabels();
    // The list is compared as a whole because a label is found by its position: moving one would
    // put the wrong name on a device type.
    EXPECT_EQ(labels,
              (QStringList{"Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device"}));
    // Changing the returned list must not reach the catalogue, so a second call still starts with
    // "Android".
    QStringList changed = en->deviceTypeLabels();
    changed[0] = QStringLiteral("x");
    EXPECT_EQ(en->deviceTypeLabels().front(), QStringLiteral("Android"));
    EXPECT_EQ(en->tray().quit(), QStringLiteral("Quit"));
    // The mask is six bullet characters, a fixed text that takes no password and so cannot reveal
    // its length.
    EXPECT_EQ(en->settingsPage().passwordState().masked(), QString(6, QChar(0x2022)));
}
