/*
 * Turns the language tags of the device or the settings into one of the program's UI languages. A
 * device locale is split into language, script and region, joined again as a hyphenated tag,
 * parsed by one pattern and matched against the list of UI languages. Input that matches nothing
 * ends as English, so callers need no error path.
 */
#include "i18n/app_locale.h"

#include <QRegularExpression>
#include <QStringList>

namespace zarvelo::i18n {

namespace {

// An empty capture must become an unset value, because the matching treats a script or region that
// is present as a statement.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Regions whose Chinese is written in the Traditional script.
bool isTraditionalChineseRegion(const QString &region)
{
    return region == QLatin1String("TW") || region == QLatin1String("HK") ||
           region == QLatin1String("MO");
}

} // namespace

QString pluralCode(AppLocale locale)
{
    return languageCode(locale);
}

DeviceLocale deviceLocaleOf(const QLocale &locale)
{
    DeviceLocale result;
    result.language = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript)
        result.script = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        result.region = QLocale::territoryToCode(locale.territory());
    return result;
}

AppLocale matchLocaleParts(const std::optional<QString> &language,
                           const std::optional<QString> &script,
                           const std::optional<QString> &region)
{
    if (!language)
        return AppLocale::en;
    // Without a region, language and script must both agree, and two unset scripts count as equal.
    if (!region) {
        for (AppLocale candidate : allAppLocales()) {
            if (languageCode(candidate) == *language && scriptCode(candidate) == script)
                return candidate;
        }
    }
    QList<AppLocale> sameLanguage;
    for (AppLocale candidate : allAppLocales()) {
        if (languageCode(candidate) == *language)
            sameLanguage.append(candidate);
    }
    if (sameLanguage.isEmpty())
        return AppLocale::en;
    // Script and region are ignored when the language has one value, so an unlisted region still
    // finds its language.
    if (sameLanguage.size() == 1)
        return sameLanguage.front();
    // Only Chinese has several values. A script decides; failing that, a region that
    // writes the Traditional script picks it, and anything else the first value.
    if (script) {
        // "zh-Hant-TW" is decided here by "Hant". A script that no candidate has leads to the
        // first value, since the region is consulted only when no script is given.
        for (AppLocale candidate : sameLanguage) {
            if (scriptCode(candidate) == script)
                return candidate;
        }
    }
    if (!script && region && isTraditionalChineseRegion(*region)) {
        for (AppLocale candidate : sameLanguage) {
            if (scriptCode(candidate) == QLatin1String("Hant"))
                return candidate;
        }
    }
    return sameLanguage.front();
}

AppLocale parseLocaleTag(const QString &tag)
{
    // Group 1 is the language, 3 the script and 4 the region: "zh_TW" gives "zh", nothing and
    // "TW". Case matters, so "DE" does not match. Bracketed parts are accepted, but a bracketed
    // language gives English and a bracketed region is ignored.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:([a-z]{2,3})|\\[([^\\]]+)\\])(?:[_-]([A-Za-z]{4}))?"
                       "(?:[_-](?:([A-Z]{2}|[0-9]{3})|\\[([^\\]]+)\\]))?$"));
    const QRegularExpressionMatch match = pattern.match(tag);
    if (!match.hasMatch() || !match.hasCaptured(1))
        return AppLocale::en;
    return matchLocaleParts(match.captured(1), optionalText(match.captured(3)),
                            optionalText(match.captured(4)));
}

AppLocale findDeviceLocale(const QList<DeviceLocale> &preferred)
{
    for (const DeviceLocale &device : preferred) {
        // Missing parts are left out altogether, since an empty one would leave a double hyphen
        // that the pattern rejects.
        QStringList parts{device.language};
        if (device.script && !device.script->isEmpty())
            parts.append(*device.script);
        if (device.region && !device.region->isEmpty())
            parts.append(*device.region);
        const AppLocale found = parseLocaleTag(parts.join(QLatin1Char('-')));
        // English can mean a real match or an unknown language; the language check below tells
        // them apart. An unknown language followed by German goes on to German, whereas English
        // followed by German stops at English.
        if (found != AppLocale::en)
            return found;
        if (device.language == QLatin1String("en"))
            return AppLocale::en;
    }
    return AppLocale::en;
}

QList<QLocale> supportedUiLocales()
{
    QList<QLocale> locales;
    for (AppLocale locale : allAppLocales()) {
        const QLocale::Language language = QLocale::codeToLanguage(languageCode(locale));
        const QLocale::Script script =
            scriptCode(locale) ? QLocale::codeToScript(*scriptCode(locale)) : QLocale::AnyScript;
        locales.append(QLocale(language, script, QLocale::AnyTerritory));
    }
    return locales;
}

} // namespace zarvelo::i18n
