#pragma once

#include "core/locale_port.h"

namespace zarvelo::i18n {

class LocaleSettings;

// The settings' way into the language state.
class CatalogueLocalePort final : public core::LocalePort
{
public:
    explicit CatalogueLocalePort(LocaleSettings &settings)
        : m_settings(settings)
    {}

    QCoro::Task<> applyLocaleTag(QString tag) override;
    QCoro::Task<> followDeviceLocale() override;
    // A tag that names none of the UI languages applies English, like a stored tag.
    QCoro::Task<> applyLocale(QString tag) override;

private:
    LocaleSettings &m_settings;
};

} // namespace zarvelo::i18n
