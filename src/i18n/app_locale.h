#pragma once

#include "core/app_locale.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace zarvelo::i18n {

// The language values themselves live in the core, beside the settings that store them.
using core::AppLocale;
using core::allAppLocales;
using core::appLocaleName;
using core::languageCode;
using core::languageTag;
using core::scriptCode;

inline constexpr int kAppLocaleCount = 22;

// The code whose plural rule the language's texts use when their catalogue binds none;
// both Chinese values share "zh".
QString pluralCode(AppLocale locale);

// One preferred language of the device, as the toolkit reports it: the language code
// with deprecated codes already replaced ("in" reads "id"), and script and region when
// known.
struct DeviceLocale
{
    QString language;
    std::optional<QString> script;
    std::optional<QString> region;

    bool operator==(const DeviceLocale &) const = default;
};

DeviceLocale deviceLocaleOf(const QLocale &locale);

AppLocale matchLocaleParts(const std::optional<QString> &language,
                           const std::optional<QString> &script,
                           const std::optional<QString> &region);

// A stored or reported language tag ("de", "pt_BR", "zh-Hant-TW"); anything that does
// not parse, or names a language the program lacks, gives English.
AppLocale parseLocaleTag(const QString &tag);

// The first of the device's languages that the program speaks; an English entry ends
// the search, and a device whose languages are all unknown gets English.
AppLocale findDeviceLocale(const QList<DeviceLocale> &preferred);

// The 22 languages as toolkit locales, language and script only.
QList<QLocale> supportedUiLocales();

} // namespace zarvelo::i18n
