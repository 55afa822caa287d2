#include "core/app_locale.h"

namespace zarvelo::core {
namespace {

struct LocaleInfo
{
    const char *name;
    const char *language;
    const char *script;
};

constexpr std::array<LocaleInfo, 22> kLocales{{
    {"en", "en", nullptr},     {"ar", "ar", nullptr},     {"cs", "cs", nullptr},
    {"de", "de", nullptr},     {"el", "el", nullptr},     {"es", "es", nullptr},
    {"fi", "fi", nullptr},     {"fr", "fr", nullptr},     {"id", "id", nullptr},
    {"it", "it", nullptr},     {"ja", "ja", nullptr},     {"ko", "ko", nullptr},
    {"nl", "nl", nullptr},     {"pl", "pl", nullptr},     {"pt", "pt", nullptr},
    {"ro", "ro", nullptr},     {"ru", "ru", nullptr},     {"sv", "sv", nullptr},
    {"tr", "tr", nullptr},     {"uk", "uk", nullptr},     {"zhHans", "zh", "Hans"},
    {"zhHant", "zh", "Hant"},
}};

const LocaleInfo &infoOf(AppLocale locale)
{
    return kLocales.at(static_cast<std::size_t>(locale));
}

} // namespace

const std::array<AppLocale, 22> &allAppLocales()
{
    static const std::array<AppLocale, 22> all = [] {
        std::array<AppLocale, 22> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<AppLocale>(i);
        return values;
    }();
    return all;
}

QString appLocaleName(AppLocale locale)
{
    return QString::fromLatin1(infoOf(locale).name);
}

QString toString(AppLocale locale)
{
    return QStringLiteral("AppLocale.") + appLocaleName(locale);
}

QString languageCode(AppLocale locale)
{
    return QString::fromLatin1(infoOf(locale).language);
}

std::optional<QString> scriptCode(AppLocale locale)
{
    const char *script = infoOf(locale).script;
    if (!script)
        return std::nullopt;
    return QString::fromLatin1(script);
}

QString languageTag(AppLocale locale)
{
    QString tag = languageCode(locale);
    if (const auto script = scriptCode(locale))
        tag += QLatin1Char('-') + *script;
    return tag;
}

std::optional<AppLocale> appLocaleWithTag(const QString &tag)
{
    for (AppLocale locale : allAppLocales()) {
        if (languageTag(locale) == tag)
            return locale;
    }
    return std::nullopt;
}

} // namespace zarvelo::core
