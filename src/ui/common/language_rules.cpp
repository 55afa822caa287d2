/*
 * Holds the rules of the language picker and offers them to QML through LanguageList. The free
 * functions take their inputs as arguments, while LanguageList feeds them the current locale and
 * the loaded names. Its entries are rebuilt at each read, so entriesChanged is all the views need
 * to catch up.
 */
#include "ui/common/language_rules.h"

#include "i18n/current_texts.h"

#include <QDesktopServices>

#include <cmath>

#include <algorithm>

namespace zarvelo::ui {

namespace {

// The badge (32), the gap after it (8) and the drop-down's own paddings.
constexpr qreal kLanguageRowChrome = 92;

} // namespace

QString languageShortCode(core::AppLocale locale)
{
    using core::AppLocale;
    switch (locale) {
    case AppLocale::zhHans:
    case AppLocale::zhHant:
        return QStringLiteral("ZH");
    default:
        return core::languageCode(locale).toUpper();
    }
}

qreal languageBadgeFontSize(const QString &code)
{
    return code.size() < 4 ? 17.92 : 12.8;
}

qreal languageNameWidth(qreal maxWidth, qreal windowWidth)
{
    // Zero, negative, infinite and NaN widths fall back to the window's width. A width of 300
    // leaves 208 for the name, and one of 60 leaves 0 rather than a negative width.
    const qreal available = maxWidth > 0 && std::isfinite(maxWidth) ? maxWidth : windowWidth;
    return std::max<qreal>(0, available - kLanguageRowChrome);
}

std::vector<LanguageEntry> languageEntries(const std::function<QString(core::AppLocale)> &ownName)
{
    std::vector<LanguageEntry> entries;
    for (core::AppLocale locale : core::allAppLocales()) {
        const QString tag = core::languageTag(locale);
        const QString name = ownName(locale);
        entries.push_back({locale, tag, languageShortCode(locale), name.isEmpty() ? tag : name});
    }
    return entries;
}

int languagePickerIndex(std::optional<core::AppLocale> chosen, core::AppLocale current)
{
    // The enum value itself serves as the row, which fits languageEntries only while
    // allAppLocales() lists the locales in enum order from 0.
    return int(chosen.value_or(current));
}

bool openExternalLink(const QUrl &address)
{
    return address.isValid() && QDesktopServices::openUrl(address);
}

LanguageList::LanguageList(QObject *parent)
    : QObject(parent)
{
    auto &settings = i18n::localeSettingsInstance();
    // A newly stored catalogue can turn a tag into a name, and a change of locale moves
    // currentTag; one signal covers both properties.
    connect(&settings, &i18n::LocaleSettings::catalogueStored, this,
            &LanguageList::entriesChanged);
    connect(&settings, &i18n::LocaleSettings::currentLocaleChanged, this,
            &LanguageList::entriesChanged);
}

QVariantList LanguageList::entries() const
{
    QVariantList out;
    for (const LanguageEntry &entry : languageEntries(&i18n::localeDisplayName))
        out.append(QVariantMap{{QStringLiteral("tag"), entry.tag},
                               {QStringLiteral("shortCode"), entry.shortCode},
                               {QStringLiteral("name"), entry.name}});
    return out;
}

QString LanguageList::currentTag() const
{
    return core::languageTag(i18n::currentLocale());
}

int LanguageList::indexOf(const QString &chosenTag) const
{
    // A tag that matches no locale leaves this empty, and the row of the current language is used.
    std::optional<core::AppLocale> chosen;
    for (core::AppLocale locale : core::allAppLocales()) {
        if (core::languageTag(locale) == chosenTag)
            chosen = locale;
    }
    return languagePickerIndex(chosen, i18n::currentLocale());
}

bool LanguageList::openLink(const QString &address) const
{
    return openExternalLink(QUrl(address));
}

} // namespace zarvelo::ui
