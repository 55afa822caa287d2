#pragma once

#include "i18n/app_locale.h"
#include "i18n/plural_rule.h"

#include <QVariantMap>

#include <optional>

namespace zarvelo::i18n {

// Replacement entries by text key. Carried through rebuilds; no text consults them.
using TextOverrides = QVariantMap;

struct LocaleTextsMeta
{
    AppLocale locale = AppLocale::en;
    TextOverrides overrides;
    std::optional<PluralRule> cardinalRule;
};

} // namespace zarvelo::i18n
