#pragma once

#include "i18n/locale_settings.h"

namespace zarvelo::i18n {

// The program's one language state, made on first use with the compiled catalogues and
// the system's preferred languages. Every text the user sees is read through
// `currentTexts()` below, so this is deliberately reachable without the state container.
LocaleSettings &localeSettingsInstance();

// The catalogue of the current UI language; English while that is not loaded. Never
// fails. Hold the returned pointer for as long as a section read from it is used.
LocaleTextsPtr currentTexts();
AppLocale currentLocale();
QString localeDisplayName(AppLocale locale);

} // namespace zarvelo::i18n
