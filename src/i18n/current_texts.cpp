#include "i18n/current_texts.h"

namespace zarvelo::i18n {

LocaleSettings &localeSettingsInstance()
{
    // Never destroyed: texts may be read while the program is being torn down.
    static LocaleSettings *const instance = new LocaleSettings(
        std::make_shared<BuiltInCatalogueSource>(), std::make_shared<SystemDeviceLocales>());
    return *instance;
}

LocaleTextsPtr currentTexts()
{
    return localeSettingsInstance().currentTexts();
}

AppLocale currentLocale()
{
    return localeSettingsInstance().currentLocale();
}

QString localeDisplayName(AppLocale locale)
{
    return localeSettingsInstance().localeDisplayName(locale);
}

} // namespace zarvelo::i18n
