/*
 * Holds the loaded catalogues, the current language and whether the device's language is followed.
 * Each language change first loads the catalogue through loadLocale and then applies it, so a
 * failed load leaves the old state in place. Requests for a catalogue already being loaded wait
 * for that load. English is built in the constructor and serves as the fallback for reading texts.
 */
#include "i18n/locale_settings.h"

#include "i18n/translation_scope.h"

#include <QCoro/QCoroSignal>
#include <qcoro/qcorotimer.h>

namespace zarvelo::i18n {

LocaleSettings::LocaleSettings(std::shared_ptr<CatalogueSource> source,
                               std::shared_ptr<DeviceLocales> deviceLocales, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_deviceLocales(std::move(deviceLocales))
{
    m_translations.emplace(AppLocale::en, buildLocaleTextsSync(AppLocale::en));
    if (m_deviceLocales) {
        connect(m_deviceLocales.get(), &DeviceLocales::preferredLocalesChanged, this,
                &LocaleSettings::onDeviceLocalesChanged);
    }
}

LocaleSettings::~LocaleSettings() = default;

LocaleTextsPtr LocaleSettings::currentTexts() const
{
    if (auto texts = loadedTexts(currentLocale()))
        return texts;
    // This lookup cannot miss: the constructor stores English, and entries are replaced but not
    // removed.
    return m_translations.at(AppLocale::en);
}

AppLocale LocaleSettings::currentLocale() const
{
    return m_current.value_or(AppLocale::en);
}

LocaleTextsPtr LocaleSettings::loadedTexts(AppLocale locale) const
{
    const auto it = m_translations.find(locale);
    return it == m_translations.end() ? nullptr : it->second;
}

bool LocaleSettings::isLoading(AppLocale locale) const
{
    return m_loading.contains(locale);
}

// Empty while that language's catalogue is not loaded.
QString LocaleSettings::localeDisplayName(AppLocale locale) const
{
    const LocaleTextsPtr texts = loadedTexts(locale);
    return texts ? texts->languageName() : QString();
}

QCoro::Task<LocaleTextsPtr> LocaleSettings::buildLocaleTexts(AppLocale locale,
                                                             std::optional<TextOverrides> overrides,
                                                             std::optional<PluralRule> cardinalRule)
{
    // English does not go through the source, so it can be built even where the source would fail.
    if (locale != AppLocale::en)
        co_await m_source->makeAvailable(locale);
    co_return std::make_shared<const LocaleTexts>(locale, std::move(cardinalRule),
                                                  std::move(overrides));
}

QCoro::Task<> LocaleSettings::loadLocale(AppLocale locale)
{
    if (m_translations.contains(locale))
        co_return;
    if (const auto running = m_loading.find(locale); running != m_loading.end()) {
        // Returning before the catalogue exists would let the caller apply a language
        // that has no catalogue yet; wait for the load that is under way instead.
        const std::shared_ptr<CatalogueLoad> load = running->second;
        // The local shared pointer keeps the load alive, as its map entry is erased before the
        // signal. An empty error text means success; otherwise every waiter throws the same
        // message.
        const QString error = co_await qCoro(load.get(), &CatalogueLoad::finished);
        if (!error.isEmpty())
            throw CatalogueLoadError(error.toStdString());
        co_return;
    }

    const auto load = std::make_shared<CatalogueLoad>();
    // Entered before the first suspension, so a second request finds this load instead of starting
    // another.
    m_loading.emplace(locale, load);
    QString error;
    try {
        LocaleTextsPtr texts = co_await buildLocaleTexts(locale, std::nullopt, std::nullopt);
        m_translations[locale] = std::move(texts);
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
        // Waiters take an empty text as success, so a failure without a message needs one.
        if (error.isEmpty())
            error =
                QStringLiteral("The catalogue of %1 could not be loaded").arg(languageTag(locale));
    }
    // A failed load leaves nothing behind, so a later request tries again.
    m_loading.erase(locale);
    // By now the catalogue is stored or the failed load removed, so resumed waiters see the final
    // state.
    emit load->finished(error);
    if (!error.isEmpty())
        throw CatalogueLoadError(error.toStdString());
    emit catalogueStored(locale);
}

QCoro::Task<AppLocale> LocaleSettings::changeLocale(AppLocale locale, bool listenToDeviceLocale)
{
    co_await loadLocale(locale);
    applyLocaleNow(locale, listenToDeviceLocale);
    co_return locale;
}

void LocaleSettings::applyLocaleNow(AppLocale locale, bool listenToDeviceLocale)
{
    // The current language is unset at first, so even applying English then emits the signal,
    // although currentLocale() already returned English.
    if (m_current != locale) {
        m_current = locale;
        emit currentLocaleChanged(locale);
    }
    // The scopes are refreshed even when the language stays the same.
    refreshTranslationProviders(locale);
    m_listenToDeviceLocale = listenToDeviceLocale;
}

QCoro::Task<AppLocale> LocaleSettings::applyLocale(AppLocale locale)
{
    // An explicit choice stops following the device; the flag changes only once the load has
    // succeeded.
    co_return co_await changeLocale(locale, false);
}

QCoro::Task<AppLocale> LocaleSettings::applyLocaleTag(QString tag)
{
    co_return co_await changeLocale(parseLocaleTag(tag), false);
}

QCoro::Task<AppLocale> LocaleSettings::followDeviceLocale()
{
    const QList<DeviceLocale> preferred =
        m_deviceLocales ? m_deviceLocales->preferredLocales() : QList<DeviceLocale>{};
    co_return co_await changeLocale(findDeviceLocale(preferred), true);
}

void LocaleSettings::onDeviceLocalesChanged(const QList<DeviceLocale> &preferred)
{
    if (!m_listenToDeviceLocale)
        return;
    // Started, not awaited: a failed load keeps the current language.
    changeLocale(findDeviceLocale(preferred), true);
}

QCoro::Task<> LocaleSettings::loadAllLocales()
{
    // One catalogue per turn of the event loop: loading all of them at once held the loop
    // long enough for a second start of the program to miss the first one's answer.
    for (AppLocale locale : allAppLocales()) {
        // Catalogues already loaded return at once. A failed load ends the loop, leaving the later
        // languages unloaded.
        co_await loadLocale(locale);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

// Catalogues are immutable, so a new one with the rule takes the old one's place and keeps its
// overrides. Whoever holds the old pointer goes on reading the old rule.
QCoro::Task<> LocaleSettings::setPluralRule(AppLocale locale, PluralRule rule)
{
    co_await loadLocale(locale);
    const LocaleTextsPtr old = loadedTexts(locale);
    if (!old)
        throw CatalogueLoadError("The catalogue of " + languageTag(locale).toStdString() +
                                 " is not loaded");
    std::optional<TextOverrides> overrides;
    if (!old->meta().overrides.isEmpty())
        overrides = old->meta().overrides;
    m_translations[locale] =
        co_await buildLocaleTexts(locale, std::move(overrides), std::move(rule));
}

// The rules are bound one after another, and a failure leaves the remaining ones unbound.
QCoro::Task<> LocaleSettings::bindStartupPluralRules()
{
    for (AppLocale locale : localesBoundAtStart())
        co_await setPluralRule(locale, pluralRuleAtStart(locale));
}

void LocaleSettings::refreshTranslationProviders(AppLocale locale)
{
    m_scopes.removeAll(nullptr);
    // Updating a scope could add or destroy others, so the loop runs over a copy and checks each
    // pointer again.
    const auto scopes = m_scopes;
    for (const QPointer<TranslationScope> &scope : scopes) {
        if (scope)
            scope->updateProviderLocale(locale);
    }
}

void LocaleSettings::addScope(TranslationScope *scope)
{
    // Scopes are not owned; a destroyed one reads as null and is dropped at the next refresh.
    // Adding a scope does not tell it the current language.
    m_scopes.append(scope);
}

} // namespace zarvelo::i18n
