#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zarvelo::core {

// The UI languages. The order is fixed: it is the order of every language list and the
// position is the value's index.
enum class AppLocale {
    en,
    ar,
    cs,
    de,
    el,
    es,
    fi,
    fr,
    id,
    it,
    ja,
    ko,
    nl,
    pl,
    pt,
    ro,
    ru,
    sv,
    tr,
    uk,
    zhHans,
    zhHant,
};

const std::array<AppLocale, 22> &allAppLocales();

// The value's name as written in code ("zhHans").
QString appLocaleName(AppLocale locale);

// "AppLocale.zhHans".
QString toString(AppLocale locale);

QString languageCode(AppLocale locale);
std::optional<QString> scriptCode(AppLocale locale);

// Language, script and region joined by "-", absent parts left out: "en", "zh-Hans".
// This is the form in which the chosen language is stored.
QString languageTag(AppLocale locale);

// The value whose language tag is exactly `tag`, none when no value has it.
std::optional<AppLocale> appLocaleWithTag(const QString &tag);

} // namespace zarvelo::core
