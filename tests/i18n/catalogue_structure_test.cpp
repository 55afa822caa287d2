/*
 * Checks how a language's catalogue object is put together rather than the wording of its texts:
 * the identity of its sections, the metadata and plural rule it carries, and the source file
 * embedded for it. Catalogues come from buildLocaleTextsSync, except for one constructed directly
 * to give it a plural rule of its own.
 */
#include "i18n/locale_texts.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zarvelo::i18n;

TEST(CatalogueStructure, SectionsAreBuiltOnceAndBelongToTheirCatalogue)
{
    const LocaleTextsPtr first = buildLocaleTextsSync(AppLocale::de);
    const LocaleTextsPtr second = buildLocaleTextsSync(AppLocale::de);

    // Addresses are compared, not texts: repeated calls must return the same object, at nested
    // levels too.
    EXPECT_EQ(&first->sendPage(), &first->sendPage());
    EXPECT_EQ(&first->settingsPage().themeModes(), &first->settingsPage().themeModes());
    EXPECT_EQ(&first->onboarding().onboardingSteps().pairingStep(),
              &first->onboarding().onboardingSteps().pairingStep());
    EXPECT_NE(&first->sendPage(), &second->sendPage());
}

TEST(CatalogueStructure, MetaNamesTheCatalogueLanguageAndItsRule)
{
    const LocaleTextsPtr de = buildLocaleTextsSync(AppLocale::de);
    EXPECT_EQ(de->locale(), AppLocale::de);
    EXPECT_TRUE(de->meta().overrides.isEmpty());
    EXPECT_FALSE(de->meta().cardinalRule.has_value());

    // A catalogue built with a rule picks every plural form with it.
    const PluralRule alwaysOther = [](qint64, const PluralForms &forms) {
        // Dereferencing is fine here because the generator refuses a plural key without an "other"
        // form.
        return *forms[PluralCategory::other];
    };
    // With this rule a count of 1 reads "1 files", which shows that the language's own rule,
    // giving "1 file", was replaced.
    const LocaleTexts withRule(AppLocale::en, alwaysOther, std::nullopt);
    EXPECT_EQ(withRule.uploadResults().uploadedCount(1),
              QStringLiteral("1 files uploaded successfully"));
    EXPECT_EQ(buildLocaleTextsSync(AppLocale::en)->uploadResults().uploadedCount(1),
              QStringLiteral("1 file uploaded successfully"));
}

TEST(CatalogueStructure, EveryLanguageEmbedsItsSourceFileForExport)
{
    for (AppLocale locale : allAppLocales()) {
        QFile file(QStringLiteral(ZARVELO_CATALOGUE_SOURCES "/") + catalogueSourceFileName(locale));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // The comparison is byte for byte, so an embedded copy that lags behind its source file
        // fails, even by whitespace.
        EXPECT_EQ(catalogueSourceFile(locale), file.readAll()) << file.fileName().toStdString();
    }
    EXPECT_EQ(catalogueSourceFileName(AppLocale::zhHant), QStringLiteral("zh-Hant.json"));
    EXPECT_EQ(buildLocaleTextsSync(AppLocale::ja)->languageName(), QStringLiteral("日本語"));
}
