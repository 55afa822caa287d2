#pragma once

#include "core/enums.h"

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

template <> struct EnumInfo<AppLocale>
{
    static constexpr std::string_view typeName = "AppLocale";
    static constexpr auto names = std::to_array<std::string_view>(
        {"en", "ar", "cs", "de", "el", "es", "fi", "fr", "id", "it",     "ja",
         "ko", "nl", "pl", "pt", "ro", "ru", "sv", "tr", "uk", "zhHans", "zhHant"});
    static constexpr std::optional<AppLocale> fallback = std::nullopt;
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
