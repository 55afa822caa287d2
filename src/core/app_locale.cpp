/*
 * Derives language codes, scripts and tags from one table indexed by the enumeration's value. Tags
 * are put together from a row's code and script, and the reverse search compares against those
 * same built tags, so both directions stay in step.
 */
#include "core/app_locale.h"

namespace zarvelo::core {
namespace {

struct LocaleInfo
{
    const char *language;
    const char *script;
};

// In the order of the enumeration.
constexpr std::array<LocaleInfo, 22> kLocales{{
    {"en", nullptr}, {"ar", nullptr}, {"cs", nullptr}, {"de", nullptr}, {"el", nullptr},
    {"es", nullptr}, {"fi", nullptr}, {"fr", nullptr}, {"id", nullptr}, {"it", nullptr},
    {"ja", nullptr}, {"ko", nullptr}, {"nl", nullptr}, {"pl", nullptr}, {"pt", nullptr},
    {"ro", nullptr}, {"ru", nullptr}, {"sv", nullptr}, {"tr", nullptr}, {"uk", nullptr},
    {"zh", "Hans"},  {"zh", "Hant"},
}};

// The value is the row number, so a language added to the enumeration needs its row at the same
// position; at() throws for a value past the table.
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
    return enumName(locale);
}

QString toString(AppLocale locale)
{
    return enumText(locale);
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
    // zhHant gives "zh-Hant"; en has no script and stays "en".
    if (const auto script = scriptCode(locale))
        tag += QLatin1Char('-') + *script;
    return tag;
}

std::optional<AppLocale> appLocaleWithTag(const QString &tag)
{
    // A bare "zh" finds nothing, because both Chinese values carry a script.
    for (AppLocale locale : allAppLocales()) {
        if (languageTag(locale) == tag)
            return locale;
    }
    return std::nullopt;
}

} // namespace zarvelo::core
