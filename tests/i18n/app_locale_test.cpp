/*
 * Pins how a written tag and a device's list of locales are turned into one of the interface
 * languages. Both routes end in an AppLocale: parseLocaleTag reads a single tag, while
 * findDeviceLocale walks a preference list whose entries are built by hand or taken from a
 * QLocale. Either way English is the answer when nothing matches. The last test ties the language
 * list, the tags and the toolkit locales together.
 */
#include "i18n/app_locale.h"

#include <gtest/gtest.h>

using namespace zarvelo::i18n;

namespace {

// A null script or region leaves the optional empty, so a case can tell a part the device did not
// report from one it did.
DeviceLocale device(const char *language, const char *region = nullptr,
                    const char *script = nullptr)
{
    DeviceLocale locale{QString::fromLatin1(language), std::nullopt, std::nullopt};
    if (script)
        locale.script = QString::fromLatin1(script);
    if (region)
        locale.region = QString::fromLatin1(region);
    return locale;
}

} // namespace

TEST(AppLocales, StoredAndReportedTagsMatchTheClosestUiLanguage)
{
    // An explicit script outranks the region: "zh-Hant-CN" is Traditional and "zh-Hans-HK"
    // Simplified, though the region alone would say otherwise. Hyphen and underscore both separate
    // parts, but letter case matters: "de_AT" gives German while "de-at" and "DE" fall back to
    // English.
    const struct
    {
        const char *tag;
        AppLocale expected;
    } cases[] = {
        {"zh-Hant", AppLocale::zhHant},
        {"zh-Hans", AppLocale::zhHans},
        {"zh", AppLocale::zhHans},
        // Traditional Chinese regions and scripts pick the Traditional catalogue.
        {"zh-TW", AppLocale::zhHant},
        {"zh-HK", AppLocale::zhHant},
        {"zh_MO", AppLocale::zhHant},
        {"zh-Hant-TW", AppLocale::zhHant},
        {"zh-Hant-CN", AppLocale::zhHant},
        {"zh-CN", AppLocale::zhHans},
        {"zh-Hans-HK", AppLocale::zhHans},
        {"pt-BR", AppLocale::pt},
        {"de_AT", AppLocale::de},
        {"de-Latn-DE", AppLocale::de},
        {"en-US", AppLocale::en},
        {"sr-419", AppLocale::en},
        {"xx", AppLocale::en},
        {"", AppLocale::en},
        {"DE", AppLocale::en},
        {"de-at", AppLocale::en},
        {"[de]", AppLocale::en},
        {"uk", AppLocale::uk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(parseLocaleTag(QString::fromLatin1(c.tag)), c.expected);
    }
}

TEST(AppLocales, TheDevicesFirstKnownLanguageWinsAndEnglishEndsTheSearch)
{
    // English counts as a match like the others, so "en-GB, de-DE" stops at English and never
    // reaches German. An unmatched entry is only skipped: "xx, de-DE" gives German.
    const struct
    {
        const char *name;
        QList<DeviceLocale> preferred;
        AppLocale expected;
    } cases[] = {
        {"fr-CA, de-DE", {device("fr", "CA"), device("de", "DE")}, AppLocale::fr},
        {"xx, de-DE", {device("xx"), device("de", "DE")}, AppLocale::de},
        {"en-GB, de-DE", {device("en", "GB"), device("de", "DE")}, AppLocale::en},
        {"he, en-US, ru", {device("he"), device("en", "US"), device("ru")}, AppLocale::en},
        {"zh-Hant-TW", {device("zh", "TW", "Hant")}, AppLocale::zhHant},
        {"zh-TW", {device("zh", "TW")}, AppLocale::zhHant},
        {"nothing", {}, AppLocale::en},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findDeviceLocale(c.preferred), c.expected);
    }
}

TEST(AppLocales, ToolkitLocalesReportTheirCurrentLanguageCodes)
{
    // The toolkit already replaces deprecated codes ("in" reads "id").
    EXPECT_EQ(findDeviceLocale({deviceLocaleOf(QLocale(QStringLiteral("in")))}), AppLocale::id);
    EXPECT_EQ(findDeviceLocale({deviceLocaleOf(QLocale(QStringLiteral("zh-HK")))}),
              AppLocale::zhHant);
    EXPECT_EQ(findDeviceLocale({deviceLocaleOf(QLocale(QStringLiteral("pt-BR")))}), AppLocale::pt);
}

TEST(AppLocales, EachLanguageHasItsTagNameAndToolkitLocale)
{
    EXPECT_EQ(allAppLocales().size(), 22u);
    EXPECT_EQ(languageTag(AppLocale::zhHant), QStringLiteral("zh-Hant"));
    EXPECT_EQ(languageTag(AppLocale::en), QStringLiteral("en"));
    EXPECT_EQ(zarvelo::core::toString(AppLocale::zhHans), QStringLiteral("AppLocale.zhHans"));
    // Reading a tag back must give the same locale, or a language saved by its tag would come back
    // as another one.
    for (AppLocale locale : allAppLocales())
        EXPECT_EQ(parseLocaleTag(languageTag(locale)), locale) << languageTag(locale).toStdString();
    const QList<QLocale> supported = supportedUiLocales();
    // The fixed positions read below need all 22 entries, so a wrong size ends the test here.
    ASSERT_EQ(supported.size(), 22);
    EXPECT_EQ(supported[21].script(), QLocale::TraditionalChineseScript);
    EXPECT_EQ(supported[3].language(), QLocale::German);
}
