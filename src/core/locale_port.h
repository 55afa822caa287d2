#pragma once

#include "core/state_container.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zarvelo::core {

// How the settings reach the language machinery, which lives in a layer above the
// core. The program hands the real catalogue-backed implementation to the settings;
// tests hand a recording fake.
class LocalePort
{
public:
    virtual ~LocalePort() = default;

    // Makes the language of a stored tag current (a tag that does not parse means
    // English) and stops following the device's languages.
    virtual QCoro::Task<> applyLocaleTag(QString tag) = 0;

    // Makes the best match of the device's preferred languages current and keeps
    // following them.
    virtual QCoro::Task<> followDeviceLocale() = 0;

    // Makes the language with this tag current (the tag of one of the 22 UI
    // languages, e.g. "de" or "zh-Hant") and stops following the device's languages.
    virtual QCoro::Task<> applyLocale(QString tag) = 0;
};

// Supplied at start with the catalogue-backed implementation. The settings read it only
// when the language changes.
inline const Provider<LocalePort> localePortProvider{"localePortProvider", {}};

} // namespace zarvelo::core
