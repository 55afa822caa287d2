/*
 * Drives LocaleSettings with a catalogue source whose loads can be held open or made to fail and a
 * device whose language list the test sets, then reads back the current locale, the texts in use
 * and the requests made. Calls either run to their end under QCoro::waitFor or stay pending while
 * runFor and runUntil let time pass, so the state in between can be checked. The translation
 * scope, the settings port and the picker texts are built on the same settings object. The last
 * test uses the program-wide settings instead.
 */
#include "fake_locale_seams.h"

#include "i18n/catalogue_locale_port.h"
#include "i18n/current_texts.h"
#include "i18n/locale_settings.h"
#include "i18n/picker_texts.h"
#include "i18n/translation_scope.h"

#include "support/async.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zarvelo::i18n;
using zarvelo::test::deviceLocale;
using zarvelo::test::FakeCatalogueSource;
using zarvelo::test::FakeDeviceLocales;

namespace {

// GoogleTest builds a new fixture for each test, so requests, the held flag and the current
// language do not carry over.
class LocaleSettingsTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeCatalogueSource> source = std::make_shared<FakeCatalogueSource>();
    std::shared_ptr<FakeDeviceLocales> device = std::make_shared<FakeDeviceLocales>();
    // Members are initialised in declaration order, so source and device must stay above settings,
    // which takes both pointers here.
    LocaleSettings settings{source, device};
};

// Fixture forms that name themselves, to read which form a catalogue's rule picks.
PluralForms namedForms()
{
    PluralForms forms;
    const char *names[] = {"zero", "one", "two", "few", "many", "other"};
    // Slot i must hold the name of category i, so slot 3 gets "few"; another order would make a
    // correct rule look wrong.
    for (int i = 0; i < 6; ++i)
        forms.forms[i] = QString::fromLatin1(names[i]);
    return forms;
}

// Gives "built-in" without running a rule when the catalogue carries none; otherwise the rule gets
// n and the named forms, so Polish with 3 gives "few". texts must not be null.
QString formPickedBy(const LocaleTextsPtr &texts, qint64 n)
{
    return texts->meta().cardinalRule ? (*texts->meta().cardinalRule)(n, namedForms())
                                      : QStringLiteral("built-in");
}

} // namespace

TEST_F(LocaleSettingsTest, EnglishIsCurrentUntilALanguageIsApplied)
{
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(settings.currentTexts()->locale(), AppLocale::en);
    EXPECT_EQ(settings.localeDisplayName(AppLocale::ja), QString());
    // English texts are there without a request, and asking for the name of an unloaded language
    // gives an empty string rather than starting a load.
    EXPECT_TRUE(source->requests.isEmpty());
}

TEST_F(LocaleSettingsTest, AStoredTagAppliesItsLanguageAndStopsFollowingTheDevice)
{
    // The cases run in order on one settings object, so "not a tag" arrives while zhHant is
    // current: an unusable tag switches to English and does not keep the language in force.
    const struct
    {
        const char *tag;
        AppLocale expected;
    } cases[] = {
        {"zh-Hant", AppLocale::zhHant}, {"not a tag", AppLocale::en}, {"de", AppLocale::de}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(QCoro::waitFor(settings.applyLocaleTag(QString::fromLatin1(c.tag))), c.expected);
        EXPECT_EQ(settings.currentLocale(), c.expected);
        EXPECT_EQ(settings.currentTexts()->locale(), c.expected);
        EXPECT_FALSE(settings.listenToDeviceLocale());
    }
}

TEST_F(LocaleSettingsTest, FollowingTheDeviceSwitchesWithItsLanguagesUntilTheUserPicksOne)
{
    device->locales = {deviceLocale("fr", "CA"), deviceLocale("en", "US")};
    EXPECT_EQ(QCoro::waitFor(settings.followDeviceLocale()), AppLocale::fr);
    EXPECT_TRUE(settings.listenToDeviceLocale());

    // The switch may finish after change() has returned, so the test polls for de instead of
    // reading at once.
    device->change({deviceLocale("de", "DE")});
    EXPECT_TRUE(zarvelo::test::runUntil([&] { return settings.currentLocale() == AppLocale::de; }));
    EXPECT_TRUE(settings.listenToDeviceLocale());

    QCoro::waitFor(settings.applyLocale(AppLocale::it));
    device->change({deviceLocale("sv")});
    // A wrong switch to Swedish could come late, so time has to pass before Italian is checked
    // again.
    zarvelo::test::runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(settings.currentLocale(), AppLocale::it);
    EXPECT_FALSE(settings.listenToDeviceLocale());
}

TEST_F(LocaleSettingsTest, ASecondRequestWaitsForTheLoadUnderWayAndTextsStayEnglishMeanwhile)
{
    // While held is set, makeAvailable records its request and then suspends until release().
    source->held = true;
    auto change = settings.changeLocale(AppLocale::fr, false);
    auto second = settings.changeLocale(AppLocale::fr, false);
    zarvelo::test::runFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(change.isReady());
    EXPECT_FALSE(second.isReady());
    EXPECT_TRUE(settings.isLoading(AppLocale::fr));
    EXPECT_EQ(settings.currentTexts()->locale(), AppLocale::en);

    source->release();
    // Both tasks must be finished before waitFor is used on one, as it would block on a task that
    // stays pending.
    ASSERT_TRUE(zarvelo::test::runUntil([&] { return change.isReady() && second.isReady(); }));
    EXPECT_EQ(QCoro::waitFor(second), AppLocale::fr);
    EXPECT_EQ(settings.currentTexts()->locale(), AppLocale::fr);
    // One entry for two calls shows that the second joined the open load and did not ask the
    // source again.
    EXPECT_EQ(source->requests, QList<AppLocale>{AppLocale::fr});
}

TEST_F(LocaleSettingsTest, AFailedLoadReachesEveryWaiterAndMayBeTriedAgain)
{
    source->held = true;
    source->failing = {AppLocale::pl};
    auto first = settings.loadLocale(AppLocale::pl);
    auto second = settings.applyLocale(AppLocale::pl);
    // This works whether or not the load has begun: a suspended one wakes on the signal, and a
    // later one finds held already cleared.
    source->release();
    ASSERT_TRUE(zarvelo::test::runUntil([&] { return first.isReady() && second.isReady(); }));
    const QString missing = QStringLiteral("the catalogue part is missing");
    // QCoro::Task can be moved but not copied, so each task is handed over to failureOf and is not
    // used afterwards.
    EXPECT_EQ(QCoro::waitFor(zarvelo::test::failureOf(std::move(first))), missing);
    EXPECT_EQ(QCoro::waitFor(zarvelo::test::failureOf(std::move(second))), missing);
    // A failed load must leave no trace: no loading mark, no texts and no change of language.
    EXPECT_FALSE(settings.isLoading(AppLocale::pl));
    EXPECT_EQ(settings.loadedTexts(AppLocale::pl), nullptr);
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);

    // The retry can succeed only if the settings ask the source again instead of repeating the
    // stored failure.
    source->failing.clear();
    EXPECT_EQ(QCoro::waitFor(settings.applyLocale(AppLocale::pl)), AppLocale::pl);
    EXPECT_EQ(settings.currentTexts()->locale(), AppLocale::pl);
}

TEST_F(LocaleSettingsTest, LoadingAllLanguagesBuildsEachOnceAndNamesThem)
{
    QCoro::waitFor(settings.loadLocale(AppLocale::ja));
    EXPECT_EQ(settings.localeDisplayName(AppLocale::ja), QStringLiteral("日本語"));
    QCoro::waitFor(settings.loadAllLocales());
    QCoro::waitFor(settings.loadAllLocales());
    // Three load calls leave 21 requests with Japanese in front, so the later calls do not ask for
    // it again.
    EXPECT_EQ(source->requests.size(), 21);
    EXPECT_EQ(source->requests.front(), AppLocale::ja);
    EXPECT_EQ(settings.localeDisplayName(AppLocale::zhHant), QStringLiteral("繁體中文"));
    EXPECT_EQ(settings.localeDisplayName(AppLocale::en), QStringLiteral("English"));
}

TEST_F(LocaleSettingsTest, StartBindsCardinalRulesThatReachEveryWrittenForm)
{
    QCoro::waitFor(settings.bindStartupPluralRules());
    const struct
    {
        AppLocale locale;
        qint64 n;
        const char *expected;
    } cases[] = {
        {AppLocale::pl, 3, "few"},      {AppLocale::pl, 5, "many"},
        {AppLocale::uk, 3, "few"},      {AppLocale::ro, 2, "few"},
        {AppLocale::ar, 2, "two"},      {AppLocale::ar, 3, "few"},
        {AppLocale::ar, 11, "many"},    {AppLocale::el, 5, "other"},
        {AppLocale::zhHant, 0, "zero"}, {AppLocale::ru, 5, "built-in"},
        {AppLocale::de, 5, "built-in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(languageTag(c.locale).toStdString() + " n=" + std::to_string(c.n));
        const LocaleTextsPtr texts = settings.loadedTexts(c.locale);
        // Start-up loads just the languages it binds a rule to, so "built-in" stands here for a
        // catalogue that is still null.
        if (QByteArray(c.expected) == "built-in") {
            EXPECT_EQ(texts, nullptr);
            continue;
        }
        ASSERT_NE(texts, nullptr);
        EXPECT_EQ(formPickedBy(texts, c.n), QString::fromLatin1(c.expected));
    }
    // Once loaded, Russian has a catalogue without a rule of its own, so the same word now comes
    // from formPickedBy.
    QCoro::waitFor(settings.loadLocale(AppLocale::ru));
    EXPECT_EQ(formPickedBy(settings.loadedTexts(AppLocale::ru), 5), QStringLiteral("built-in"));
}

TEST_F(LocaleSettingsTest, ARebuiltCatalogueReplacesTheOldOneWhichStaysValidForItsHolders)
{
    QCoro::waitFor(settings.applyLocale(AppLocale::pl));
    const LocaleTextsPtr old = settings.currentTexts();
    const QString before = old->uploadResults().uploadedCount(5);

    // This rule ignores n and dereferences the one form, so it suits only texts that write that
    // form. With it, 5 reads "plik" instead of a plural.
    const PluralRule oneAlways = [](qint64, const PluralForms &forms) {
        return *forms[PluralCategory::one];
    };
    QCoro::waitFor(settings.setPluralRule(AppLocale::pl, oneAlways));
    const LocaleTextsPtr rebuilt = settings.currentTexts();
    EXPECT_NE(rebuilt, old);
    EXPECT_EQ(rebuilt->locale(), AppLocale::pl);
    EXPECT_EQ(rebuilt->uploadResults().uploadedCount(5),
              QStringLiteral("Pomyślnie przesłano 5 plik"));
    EXPECT_EQ(old->uploadResults().uploadedCount(5), before);
    EXPECT_EQ(settings.currentLocale(), AppLocale::pl);
}

TEST_F(LocaleSettingsTest, TheTranslationScopeFollowsSwitchesOnceTheCatalogueIsLoaded)
{
    TranslationScope scope(settings);
    // The spy has to exist before the switch starts, or it could miss the signal.
    QSignalSpy changed(&scope, &TranslationScope::textsChanged);
    EXPECT_EQ(scope.locale(), AppLocale::en);

    source->held = true;
    auto change = settings.changeLocale(AppLocale::ko, false);
    zarvelo::test::runFor(std::chrono::milliseconds(20));
    EXPECT_EQ(scope.locale(), AppLocale::en);
    source->release();
    ASSERT_TRUE(zarvelo::test::runUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(scope.texts(), settings.loadedTexts(AppLocale::ko));
    EXPECT_EQ(scope.languageTag(), QStringLiteral("ko"));
}

TEST_F(LocaleSettingsTest, TheSettingsPortAppliesTagsAndFollowsTheDevice)
{
    CatalogueLocalePort port(settings);
    // The calls are wrapped in lambdas because a QCoro task starts running when it is created;
    // each must start in its own turn, as a later case checks that it undoes an earlier one.
    const struct
    {
        const char *call;
        std::function<QCoro::Task<>()> run;
        AppLocale expected;
        bool listening;
    } cases[] = {
        {"applyLocale de", [&] { return port.applyLocale(QStringLiteral("de")); }, AppLocale::de,
         false},
        {"followDeviceLocale", [&] { return port.followDeviceLocale(); }, AppLocale::nl, true},
        {"applyLocaleTag zh_TW", [&] { return port.applyLocaleTag(QStringLiteral("zh_TW")); },
         AppLocale::zhHant, false},
        {"applyLocale unknown", [&] { return port.applyLocale(QStringLiteral("xx")); },
         AppLocale::en, false},
    };
    // Setting the list directly sends no signal, so followDeviceLocale has to read it by itself.
    device->locales = {deviceLocale("nl", "BE")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        QCoro::waitFor(c.run());
        EXPECT_EQ(settings.currentLocale(), c.expected);
        EXPECT_EQ(settings.listenToDeviceLocale(), c.listening);
    }
}

TEST_F(LocaleSettingsTest, TheMediaPickerReadsTheCurrentLanguage)
{
    PickerTexts picker(settings);
    EXPECT_EQ(picker.languageCode(), QStringLiteral("en"));
    EXPECT_EQ(picker.accessibleFilesAlbum(), QStringLiteral("Accessible files"));
    QCoro::waitFor(settings.applyLocale(AppLocale::zhHant));
    // The picker was built before the switch, so it reads the settings at each call; zhHant is
    // reported as plain "zh".
    EXPECT_EQ(picker.languageCode(), QStringLiteral("zh"));
    EXPECT_EQ(picker.gifBadge(), QStringLiteral("GIF"));
}

TEST(CurrentTexts, TheProgramReadsEnglishUntilALanguageIsApplied)
{
    // The program-wide settings outlive this test, so these English checks hold only while nothing
    // earlier in the process has applied another language.
    EXPECT_EQ(currentLocale(), AppLocale::en);
    EXPECT_EQ(currentTexts()->locale(), AppLocale::en);
    EXPECT_EQ(currentTexts()->settingsPage().title(), QStringLiteral("Settings"));
    QCoro::waitFor(localeSettingsInstance().applyLocale(AppLocale::ja));
    EXPECT_EQ(currentTexts()->locale(), AppLocale::ja);
    EXPECT_EQ(localeDisplayName(AppLocale::ja), QStringLiteral("日本語"));
}
