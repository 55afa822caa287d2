/*
 * Checks which written plural form a rule picks for a count, for rules looked up by language code
 * and for those bound at start. Each form holds its own category name, so a rule's result reads as
 * its choice, and sets with forms left out show where it falls back. A table covers chosen counts,
 * a second test compares four bound rules with ICU over a range, and the others pin the list of
 * bound languages and the warning for a code without a rule.
 */
#include "i18n/plural_rule.h"

#include "core/logger.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <gtest/gtest.h>

#include <memory>

using namespace zarvelo::i18n;

namespace {

// Each form's text names its form, so the result shows which one the rule chose.
PluralForms formsNamed(std::initializer_list<PluralCategory> written)
{
    // Indexed by the numeric value of the category, so the order must match the PluralCategory
    // enum. Categories not listed in written get no text.
    static const char *names[] = {"zero", "one", "two", "few", "many", "other"};
    PluralForms forms;
    for (PluralCategory category : written)
        forms[category] = QString::fromLatin1(names[static_cast<int>(category)]);
    return forms;
}

using C = PluralCategory;
const PluralForms kAll = formsNamed({C::zero, C::one, C::two, C::few, C::many, C::other});
// With no zero form, the fallback rule gives "other" for 0 while French gives "one".
const PluralForms kOneOther = formsNamed({C::one, C::other});
// With this set, 0 separates two rules: Russian gives "other" and Polish gives "many".
const PluralForms kOneFewManyOther = formsNamed({C::one, C::few, C::many, C::other});
const PluralForms kOneFewOther = formsNamed({C::one, C::few, C::other});
// With other missing, the fallback rule has nothing to pick for 7 and returns the digits.
const PluralForms kOnlyOne = formsNamed({C::one});

struct RuleCase
{
    const char *rule;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the rule is
    // made when its case runs.
    PluralRule (*make)();
    PluralForms forms;
    qint64 n;
    const char *expected;
};

PluralRule builtIn(const char *code)
{
    return defaultCardinalRule(QString::fromLatin1(code));
}

} // namespace

TEST(PluralRules, EachLanguageRulePicksTheFormItsGrammarNeeds)
{
    // Many rules go by the last digits. Russian 21 ends in 1 and takes one, but 11 is an exception
    // and takes many. Romanian takes few when the last two digits are 1 to 19, apart from 1
    // itself, so 101 is few and 20 is other. Arabic 100 ends in 00 and takes other. The sign
    // matters too: -1 is one in Swedish but other in English.
    const RuleCase cases[] = {
        // The plain rule knows zero, one and other only; a missing other gives digits.
        {"fallback", [] { return PluralRule(fallbackPluralRule); }, kAll, 0, "zero"},
        {"fallback", [] { return PluralRule(fallbackPluralRule); }, kAll, 1, "one"},
        {"fallback", [] { return PluralRule(fallbackPluralRule); }, kAll, 7, "other"},
        {"fallback", [] { return PluralRule(fallbackPluralRule); }, kOneOther, 0, "other"},
        {"fallback", [] { return PluralRule(fallbackPluralRule); }, kOnlyOne, 7, "7"},
        {"en", [] { return builtIn("en"); }, kOneOther, 0, "other"},
        {"en", [] { return builtIn("en"); }, kAll, 0, "zero"},
        {"en", [] { return builtIn("en"); }, kAll, 1, "one"},
        {"en", [] { return builtIn("en"); }, kAll, 2, "other"},
        {"de", [] { return builtIn("de"); }, kOneOther, 1, "one"},
        {"sv", [] { return builtIn("sv"); }, kOneOther, -1, "one"},
        {"en", [] { return builtIn("en"); }, kOneOther, -1, "other"},
        {"cs", [] { return builtIn("cs"); }, kOneFewOther, 4, "few"},
        {"cs", [] { return builtIn("cs"); }, kOneFewOther, 5, "other"},
        {"cs", [] { return builtIn("cs"); }, kOneFewOther, 0, "other"},
        // French: 0 takes one when no zero form is written; millions take many.
        {"fr", [] { return builtIn("fr"); }, kOneOther, 0, "one"},
        {"fr", [] { return builtIn("fr"); }, kAll, 0, "zero"},
        {"fr", [] { return builtIn("fr"); }, kAll, 2000000, "many"},
        {"fr", [] { return builtIn("fr"); }, kOneOther, 2000000, "other"},
        {"ru", [] { return builtIn("ru"); }, kOneFewManyOther, 21, "one"},
        {"ru", [] { return builtIn("ru"); }, kOneFewManyOther, 22, "few"},
        {"ru", [] { return builtIn("ru"); }, kOneFewManyOther, 11, "many"},
        {"ru", [] { return builtIn("ru"); }, kOneFewManyOther, 25, "many"},
        {"ru", [] { return builtIn("ru"); }, kOneFewManyOther, 0, "other"},
        // The cardinal rules bound at start reach the few, many and two forms.
        {"pl", [] { return pluralRuleAtStart(AppLocale::pl); }, kOneFewManyOther, 1, "one"},
        {"pl", [] { return pluralRuleAtStart(AppLocale::pl); }, kOneFewManyOther, 3, "few"},
        {"pl", [] { return pluralRuleAtStart(AppLocale::pl); }, kOneFewManyOther, 5, "many"},
        {"pl", [] { return pluralRuleAtStart(AppLocale::pl); }, kOneFewManyOther, 0, "many"},
        {"pl", [] { return pluralRuleAtStart(AppLocale::pl); }, kOneFewManyOther, 22, "few"},
        {"uk", [] { return pluralRuleAtStart(AppLocale::uk); }, kOneFewManyOther, 3, "few"},
        {"uk", [] { return pluralRuleAtStart(AppLocale::uk); }, kOneFewManyOther, 21, "one"},
        {"uk", [] { return pluralRuleAtStart(AppLocale::uk); }, kOneFewManyOther, 0, "many"},
        {"ro", [] { return pluralRuleAtStart(AppLocale::ro); }, kOneFewOther, 2, "few"},
        {"ro", [] { return pluralRuleAtStart(AppLocale::ro); }, kOneFewOther, 0, "few"},
        {"ro", [] { return pluralRuleAtStart(AppLocale::ro); }, kOneFewOther, 20, "other"},
        {"ro", [] { return pluralRuleAtStart(AppLocale::ro); }, kOneFewOther, 101, "few"},
        {"ar", [] { return pluralRuleAtStart(AppLocale::ar); }, kAll, 0, "zero"},
        {"ar", [] { return pluralRuleAtStart(AppLocale::ar); }, kAll, 2, "two"},
        {"ar", [] { return pluralRuleAtStart(AppLocale::ar); }, kAll, 3, "few"},
        {"ar", [] { return pluralRuleAtStart(AppLocale::ar); }, kAll, 11, "many"},
        {"ar", [] { return pluralRuleAtStart(AppLocale::ar); }, kAll, 100, "other"},
        {"el", [] { return pluralRuleAtStart(AppLocale::el); }, kAll, 3, "other"},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " n=" + std::to_string(c.n));
        // Both sides are compared as UTF-8 text, which also lets a failure print them readably.
        EXPECT_EQ(c.make()(c.n, c.forms).toStdString(), c.expected);
    }
}

TEST(PluralRules, CardinalRulesBoundAtStartAgreeWithIcu)
{
    // Only Arabic writes a zero form; ICU has no zero category for the other three.
    const PluralForms withoutZero = formsNamed({C::one, C::two, C::few, C::many, C::other});
    const struct
    {
        AppLocale locale;
        const char *icuLocale;
        // A reference, so the form sets must outlive the table; withoutZero is declared above it
        // for that reason.
        const PluralForms &forms;
    } languages[] = {{AppLocale::pl, "pl", withoutZero},
                     {AppLocale::uk, "uk", withoutZero},
                     {AppLocale::ro, "ro", withoutZero},
                     {AppLocale::ar, "ar", kAll}};
    for (const auto &language : languages) {
        // ICU calls do nothing when status already holds a failure, so it must start as
        // U_ZERO_ERROR, anew for each language.
        UErrorCode status = U_ZERO_ERROR;
        // forLocale hands over ownership of the rules object, which the unique_ptr deletes.
        std::unique_ptr<icu::PluralRules> icu(
            icu::PluralRules::forLocale(icu::Locale(language.icuLocale), status));
        ASSERT_TRUE(U_SUCCESS(status));
        const PluralRule ours = pluralRuleAtStart(language.locale);
        // Up to 1200 each pair of last digits comes up at least twelve times, so rules that go by
        // n % 100 are also tried beyond 100 and 1000.
        for (qint64 n = 0; n <= 1200; ++n) {
            // toUTF8String appends, so the string has to be new for each count.
            std::string expected;
            icu->select(double(n)).toUTF8String(expected);
            ASSERT_EQ(ours(n, language.forms).toStdString(), expected)
                << language.icuLocale << " n=" << n;
        }
    }
}

TEST(PluralRules, StartBindsTheFourteenLanguagesWithoutABuiltInRuleInOrder)
{
    // Lists are compared element by element, so a changed order fails as well as a missing
    // language.
    const QList<AppLocale> expected = {
        AppLocale::ar, AppLocale::el, AppLocale::fi,     AppLocale::id,    AppLocale::ja,
        AppLocale::ko, AppLocale::nl, AppLocale::pl,     AppLocale::pt,    AppLocale::ro,
        AppLocale::tr, AppLocale::uk, AppLocale::zhHans, AppLocale::zhHant};
    EXPECT_EQ(localesBoundAtStart(), expected);
}

TEST(PluralRules, AnUnknownLanguageCodeWarnsAndFallsBack)
{
    QStringList warnings;
    // The listener writes to a local list, so the previous one is put back before the checks; an
    // ASSERT that leaves early then cannot leave it installed.
    auto previous = zarvelo::core::Logger::setRootListener(
        [&](const zarvelo::core::LogRecord &record) { warnings.append(record.message); });
    // The listener is gone by the time the rule is called, so the warning must come from this
    // lookup.
    const PluralRule rule = defaultCardinalRule(QStringLiteral("zh"));
    zarvelo::core::Logger::setRootListener(previous);

    // The two form is written, yet the fallback rule passes over it and picks other.
    EXPECT_EQ(rule(2, kAll), QStringLiteral("other"));
    // Stops here on an empty list, since front() needs an element.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.front(),
              QStringLiteral("Resolver for <lang = zh> not specified! Please configure it via "
                             "LocaleSettings.setPluralResolver. A fallback is used now."));
}
