/*
 * Passes each request on to the language state and awaits it, so a failed load reaches the caller;
 * the referenced LocaleSettings must outlive this object.
 */
#include "i18n/catalogue_locale_port.h"

#include "i18n/locale_settings.h"

namespace zarvelo::i18n {

QCoro::Task<> CatalogueLocalePort::applyLocaleTag(QString tag)
{
    co_await m_settings.applyLocaleTag(std::move(tag));
}

QCoro::Task<> CatalogueLocalePort::followDeviceLocale()
{
    co_await m_settings.followDeviceLocale();
}

QCoro::Task<> CatalogueLocalePort::applyLocale(QString tag)
{
    co_await m_settings.applyLocale(parseLocaleTag(tag));
}

} // namespace zarvelo::i18n
