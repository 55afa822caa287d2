/*
 * Chooses which written form of a plural text fits a count. Each rule maps the count to a category
 * and hands it to a shared lookup, which falls back to the other form and then to the bare digits,
 * so a rule may name a category the text does not write. Rules reach a catalogue in two ways: by
 * language code through the built-in table, or by locale through the start-up binding, and the two
 * can differ for one language. The rules keep no state.
 */
#include "i18n/plural_rule.h"

#include "core/logger.h"

#include <cstdlib>

namespace zarvelo::i18n {

namespace {

using C = PluralCategory;

// The chosen form, or other when the text does not write it.
QString pick(const PluralForms &forms, PluralCategory category, qint64 n)
{
    if (const auto &form = forms[category])
        return *form;
    if (const auto &other = forms[C::other])
        return *other;
    return QString::number(n);
}

// Magnitude for the modulo tests; a negative count is treated like its absolute value.
quint64 magnitude(qint64 n)
{
    // Negating in unsigned arithmetic avoids the overflow that negating the smallest qint64 would
    // cause; -21 gives 21.
    return n < 0 ? quint64(0) - quint64(n) : quint64(n);
}

// Tells a written zero form from a missing one, so the caller can let 0 run on into its own
// categories instead of going straight to other.
bool zeroGiven(qint64 n, const PluralForms &forms)
{
    return n == 0 && forms[C::zero].has_value();
}

QString englishLike(qint64 n, const PluralForms &forms)
{
    if (n == 0)
        return pick(forms, C::zero, n);
    if (n == 1)
        return pick(forms, C::one, n);
    return pick(forms, C::other, n);
}

QString swedish(qint64 n, const PluralForms &forms)
{
    // Tested first because the shared rule sends every negative count to other; here -1 reads like
    // 1.
    if (n == -1)
        return pick(forms, C::one, n);
    return englishLike(n, forms);
}

QString czech(qint64 n, const PluralForms &forms)
{
    // Looks at the whole count, not its last digit: 3 takes few, but 23 takes other.
    if (n >= 2 && n <= 4)
        return pick(forms, C::few, n);
    return englishLike(n, forms);
}

QString french(qint64 n, const PluralForms &forms)
{
    if (n == 0) {
        if (forms[C::zero])
            return *forms[C::zero];
        // Without a zero form, 0 is worded like 1. Returning here also keeps 0 away from the
        // million test below, which it would pass.
        return pick(forms, C::one, n);
    }
    if (n == 1)
        return pick(forms, C::one, n);
    // Whole millions only: 2000000 takes many, 2500000 takes other.
    if (n % 1000000 == 0)
        return pick(forms, C::many, n);
    return pick(forms, C::other, n);
}

// Kept as the program has always chosen Russian forms: a count of 0 without a zero
// form takes other.
QString russian(qint64 n, const PluralForms &forms)
{
    if (n == 0)
        return pick(forms, C::zero, n);
    // Since 0 has been handled, only non-zero counts get here; the shared rule would give 0 many
    // when no zero form is written.
    return eastSlavicPluralRule(n, forms);
}

QString zeroOrOther(qint64 n, const PluralForms &forms)
{
    if (n == 0)
        return pick(forms, C::zero, n);
    return pick(forms, C::other, n);
}

} // namespace

QString fallbackPluralRule(qint64 n, const PluralForms &forms)
{
    return englishLike(n, forms);
}

QString eastSlavicPluralRule(qint64 n, const PluralForms &forms)
{
    if (zeroGiven(n, forms))
        return *forms[C::zero];
    // The last digit picks the form and the last two digits catch the teens: 21 takes one, 11
    // many, 22 few, 112 many. Without a zero form, 0 has last digit 0 and takes many.
    const quint64 d = magnitude(n) % 10;
    const quint64 h = magnitude(n) % 100;
    if (d == 1 && h != 11)
        return pick(forms, C::one, n);
    if (d >= 2 && d <= 4 && !(h >= 12 && h <= 14))
        return pick(forms, C::few, n);
    return pick(forms, C::many, n);
}

QString polishPluralRule(qint64 n, const PluralForms &forms)
{
    if (zeroGiven(n, forms))
        return *forms[C::zero];
    // The whole count must be 1 here, so 21 takes many, where the East Slavic rule gives one.
    if (magnitude(n) == 1)
        return pick(forms, C::one, n);
    const quint64 d = magnitude(n) % 10;
    const quint64 h = magnitude(n) % 100;
    if (d >= 2 && d <= 4 && !(h >= 12 && h <= 14))
        return pick(forms, C::few, n);
    return pick(forms, C::many, n);
}

QString romanianPluralRule(qint64 n, const PluralForms &forms)
{
    if (zeroGiven(n, forms))
        return *forms[C::zero];
    if (magnitude(n) == 1)
        return pick(forms, C::one, n);
    const quint64 h = magnitude(n) % 100;
    // Both 0 and counts whose last two digits are 1 to 19 take few: 19 and 101 do, while 20, 100
    // and 120 take other.
    if (n == 0 || (h >= 1 && h <= 19))
        return pick(forms, C::few, n);
    return pick(forms, C::other, n);
}

QString arabicPluralRule(qint64 n, const PluralForms &forms)
{
    const quint64 h = magnitude(n) % 100;
    if (n == 0)
        return pick(forms, C::zero, n);
    if (magnitude(n) == 1)
        return pick(forms, C::one, n);
    if (magnitude(n) == 2)
        return pick(forms, C::two, n);
    // Only the last two digits count from here on: 103 takes few and 111 many. What is left ends
    // in 00, 01 or 02, such as 100 or 102, and takes other.
    if (h >= 3 && h <= 10)
        return pick(forms, C::few, n);
    if (h >= 11)
        return pick(forms, C::many, n);
    return pick(forms, C::other, n);
}

PluralRule defaultCardinalRule(const QString &code)
{
    if (code == QLatin1String("en") || code == QLatin1String("de") || code == QLatin1String("es") ||
        code == QLatin1String("it"))
        return englishLike;
    if (code == QLatin1String("sv"))
        return swedish;
    if (code == QLatin1String("cs"))
        return czech;
    if (code == QLatin1String("fr"))
        return french;
    if (code == QLatin1String("ru"))
        return russian;
    if (code == QLatin1String("uk"))
        return eastSlavicPluralRule;
    if (code == QLatin1String("pl"))
        return polishPluralRule;
    if (code == QLatin1String("ar"))
        return arabicPluralRule;
    if (code == QLatin1String("ja") || code == QLatin1String("vi"))
        return zeroOrOther;
    // The warning is logged on each call with an unlisted code, but the caller still gets a usable
    // rule.
    core::Logger(QStringLiteral("Catalogue"))
        .warning(QStringLiteral("Resolver for <lang = %1> not specified! Please configure it via "
                                "LocaleSettings.setPluralResolver. A fallback is used now.")
                     .arg(code));
    return fallbackPluralRule;
}

QList<AppLocale> localesBoundAtStart()
{
    static const QList<AppLocale> keepBuiltIn = {AppLocale::cs, AppLocale::de, AppLocale::en,
                                                 AppLocale::es, AppLocale::fr, AppLocale::it,
                                                 AppLocale::ru, AppLocale::sv};
    QList<AppLocale> bound;
    // Walks all locales and drops the kept ones, so a newly added language is bound at start
    // unless it is listed above.
    for (AppLocale locale : allAppLocales()) {
        if (!keepBuiltIn.contains(locale))
            bound.append(locale);
    }
    return bound;
}

PluralRule pluralRuleAtStart(AppLocale locale)
{
    switch (locale) {
    case AppLocale::pl:
        return polishPluralRule;
    case AppLocale::uk:
        return eastSlavicPluralRule;
    case AppLocale::ro:
        return romanianPluralRule;
    case AppLocale::ar:
        return arabicPluralRule;
    default:
        return fallbackPluralRule;
    }
}

} // namespace zarvelo::i18n
