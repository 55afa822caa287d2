#pragma once

#include "i18n/app_locale.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace zarvelo::i18n {

enum class PluralCategory { zero, one, two, few, many, other };

// The forms one plural text writes for one count, each present or not.
struct PluralForms
{
    std::array<std::optional<QString>, 6> forms;

    const std::optional<QString> &operator[](PluralCategory category) const
    {
        return forms[static_cast<int>(category)];
    }
    std::optional<QString> &operator[](PluralCategory category)
    {
        return forms[static_cast<int>(category)];
    }
};

// Picks the text of one form for a count.
using PluralRule = std::function<QString(qint64 n, const PluralForms &forms)>;

// The plain rule: zero for 0, one for 1, other for every other count; an absent form
// gives other, and an absent other the count's digits.
QString fallbackPluralRule(qint64 n, const PluralForms &forms);

// The built-in rule of a language code; an unknown code logs a warning and gets the
// fallback rule.
PluralRule defaultCardinalRule(const QString &code);

// The cardinal rules of the languages whose written few, many and two forms the plain
// rule could never reach.
QString polishPluralRule(qint64 n, const PluralForms &forms);
QString eastSlavicPluralRule(qint64 n, const PluralForms &forms);
QString romanianPluralRule(qint64 n, const PluralForms &forms);
QString arabicPluralRule(qint64 n, const PluralForms &forms);

// The languages that start-up binds a rule to, in the order it binds them.
QList<AppLocale> localesBoundAtStart();

// The rule start-up binds to such a language: the language's own cardinal rule for
// Polish, Ukrainian, Romanian and Arabic, the fallback rule for the others.
PluralRule pluralRuleAtStart(AppLocale locale);

} // namespace zarvelo::i18n
