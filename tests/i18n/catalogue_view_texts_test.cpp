/*
 * Reads the catalogue the way views do, through Qt properties and invokable methods looked up by
 * name, and then switches the language to see that the root, a section and a nested section all
 * announce it. The switch goes through the shared locale settings, which are never handed to the
 * view object.
 */
#include "i18n/catalogue_view_texts.h"
#include "i18n/current_texts.h"
#include "support/await_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo;
using namespace zarvelo::i18n;

namespace {

// An unknown name yields an invalid variant and so a null pointer.
QObject *section(QObject &texts, const char *name)
{
    return texts.property(name).value<QObject *>();
}

TEST(CatalogueViewTexts, ViewsReadEverySectionAndHearOfALanguageChange)
{
    CatalogueViewTexts texts;
    EXPECT_EQ(texts.property("appName").toString(), QStringLiteral("Zarvelo"));
    QObject *common = section(texts, "common");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->property("cancel").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(common->property("delete").toString(), QStringLiteral("Delete"));
    QObject *themeModes = section(*section(texts, "settingsPage"), "themeModes");
    ASSERT_NE(themeModes, nullptr);

    // A text with values is a method; its result follows the language as well.
    QString uploaded;
    ASSERT_TRUE(QMetaObject::invokeMethod(section(texts, "notices"), "uploadedTo",
                                          Q_RETURN_ARG(QString, uploaded),
                                          Q_ARG(QString, QStringLiteral("Phone"))));
    EXPECT_EQ(uploaded, QStringLiteral("Uploaded to Phone"));

    QSignalSpy rootChanged(&texts, &CatalogueViewTexts::languageChanged);
    // The section is known only as a QObject, so its signal has to be named by string.
    QSignalSpy commonChanged(common, SIGNAL(changed()));
    QSignalSpy nestedChanged(themeModes, SIGNAL(changed()));
    LocaleSettings &settings = localeSettingsInstance();
    test::awaitTask(settings.applyLocale(AppLocale::de));
    EXPECT_GE(rootChanged.count(), 1);
    EXPECT_GE(commonChanged.count(), 1);
    EXPECT_GE(nestedChanged.count(), 1);
    // The section pointer fetched before the switch is still used: views keep their objects and
    // only the texts change.
    EXPECT_EQ(common->property("cancel").toString(), QStringLiteral("Abbrechen"));
    // The settings outlive this test, so English is put back for whatever runs next in the
    // process.
    test::awaitTask(settings.applyLocale(AppLocale::en));
}

} // namespace
