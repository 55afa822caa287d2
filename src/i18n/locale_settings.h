#pragma once

#include "i18n/catalogue_source.h"
#include "i18n/device_locales.h"
#include "i18n/locale_texts.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>

namespace zarvelo::i18n {

class TranslationScope;

// Signals the end of one catalogue load to the callers that wait for it.
class CatalogueLoad : public QObject
{
    Q_OBJECT

signals:
    // Empty error text: the catalogue is stored.
    void finished(const QString &error);
};

// The loaded catalogues and the chosen UI language. English is present from the start,
// so `currentTexts` always answers. Everything runs on the UI thread; asynchronous steps
// interleave only where they wait.
class LocaleSettings : public QObject
{
    Q_OBJECT

public:
    LocaleSettings(std::shared_ptr<CatalogueSource> source,
                   std::shared_ptr<DeviceLocales> deviceLocales, QObject *parent = nullptr);
    ~LocaleSettings() override;

    // The catalogue of the current language, English while that is not loaded.
    LocaleTextsPtr currentTexts() const;
    // English until a language is applied.
    AppLocale currentLocale() const;
    // The stored catalogue of a language, or none.
    LocaleTextsPtr loadedTexts(AppLocale locale) const;
    bool isLoading(AppLocale locale) const;
    bool listenToDeviceLocale() const { return m_listenToDeviceLocale; }
    // The language's own name once its catalogue is loaded, else the empty text.
    QString localeDisplayName(AppLocale locale) const;

    // A new catalogue; loads a translated language's part first. Touches no state.
    QCoro::Task<LocaleTextsPtr> buildLocaleTexts(AppLocale locale,
                                                 std::optional<TextOverrides> overrides,
                                                 std::optional<PluralRule> cardinalRule);
    // Makes sure the language's catalogue is stored. A request while the same language
    // is loading waits for that load; a failed load may be tried again.
    QCoro::Task<> loadLocale(AppLocale locale);
    QCoro::Task<AppLocale> changeLocale(AppLocale locale, bool listenToDeviceLocale);
    void applyLocaleNow(AppLocale locale, bool listenToDeviceLocale);
    QCoro::Task<AppLocale> applyLocale(AppLocale locale);
    QCoro::Task<AppLocale> applyLocaleTag(QString tag);
    QCoro::Task<AppLocale> followDeviceLocale();
    void onDeviceLocalesChanged(const QList<DeviceLocale> &preferred);
    QCoro::Task<> loadAllLocales();
    // Rebuilds the language's catalogue with the rule and stores it in place of the old
    // one; views get it the next time they read through `currentTexts`.
    QCoro::Task<> setPluralRule(AppLocale locale, PluralRule rule);
    // Binds each language's rule at start (see pluralRuleAtStart), one after the other.
    QCoro::Task<> bindStartupPluralRules();

    void refreshTranslationProviders(AppLocale locale);

signals:
    void currentLocaleChanged(zarvelo::i18n::AppLocale locale);
    void catalogueStored(zarvelo::i18n::AppLocale locale);

private:
    friend class TranslationScope;
    void addScope(TranslationScope *scope);

    std::shared_ptr<CatalogueSource> m_source;
    std::shared_ptr<DeviceLocales> m_deviceLocales;
    std::map<AppLocale, LocaleTextsPtr> m_translations;
    std::map<AppLocale, std::shared_ptr<CatalogueLoad>> m_loading;
    std::optional<AppLocale> m_current;
    bool m_listenToDeviceLocale = false;
    QList<QPointer<TranslationScope>> m_scopes;
};

} // namespace zarvelo::i18n
