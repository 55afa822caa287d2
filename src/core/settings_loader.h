#pragma once

#include "core/key_value_store.h"
#include "core/locale_port.h"
#include "core/persistence_service.h"
#include "core/security_context.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace zarvelo::core {

// What loading the settings needs from outside. Tests replace the parts they control.
struct SettingsEnvironment
{
    // Switches the UI language to the stored one, or to the device's. None leaves the
    // language alone (for tests of other areas that only need the settings).
    std::shared_ptr<LocalePort> localePort;
    // The folder of the settings file and of the default receive folder; empty means the
    // application data folder.
    QString directory;
    std::function<QString()> computerName;
    std::function<StoredSecurityContext()> generateIdentity;
};

// The application data folder. Throws StoreOpenError when the platform names none.
QString applicationDataDirectory();

// The settings file inside `directory`.
QString settingsFilePath(const QString &directory);

// This machine's host name.
QString hostComputerName();

// The computer name, or "My Device" when it is empty.
QString defaultDeviceAlias(const QString &computerName);

// Opens the settings file, switches the UI language to the stored one (or follows the
// device), brings an older store up to date, and adds what a first start lacks: the
// security identity and the alias.
QCoro::Task<std::shared_ptr<PersistenceService>> loadSettings(SettingsEnvironment environment);

// The same steps on a store that is already open.
QCoro::Task<std::shared_ptr<PersistenceService>>
initializeSettings(std::shared_ptr<KeyValueStore> store, QString directory,
                   SettingsEnvironment environment);

} // namespace zarvelo::core
