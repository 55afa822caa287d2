#pragma once

#include "core/enums.h"
#include "core/locale_port.h"
#include "core/notifier.h"
#include "core/persistence_service.h"
#include "core/settings_state.h"
#include "core/state_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace zarvelo::core {

// Every setting read from the store, each by its own reader.
SettingsState readSettingsState(const PersistenceService &settings);

// The bitmask stored under "hide_device_types": bit n set for the device type at index n.
qint64 deviceTypeMask(const std::vector<DeviceType> &types);

// Owns the settings record. Every setter writes the store first and changes the record
// only once the write succeeded (back on the event loop, after the disk was written off
// it), so the record always mirrors the store; a failing write
// reaches the caller and leaves the record as it was. Setters that take none remove the
// key.
class SettingsNotifier : private Notifier<SettingsState>
{
public:
    SettingsNotifier(std::shared_ptr<PersistenceService> persistence,
                     std::shared_ptr<LocalePort> localePort);
    ~SettingsNotifier() override;

    using Notifier<SettingsState>::state;
    using Notifier<SettingsState>::listen;
    using Notifier<SettingsState>::listenerCount;

    QCoro::Task<> setDeviceName(QString deviceName);
    QCoro::Task<> setPort(qint64 port);
    QCoro::Task<> setMulticastScan(bool enabled);
    QCoro::Task<> setMdnsScan(bool enabled);
    QCoro::Task<> setMulticastGroup(QString group);
    QCoro::Task<> setMulticastPort(std::optional<qint64> port);
    QCoro::Task<> setFullNetScan(bool enabled);
    QCoro::Task<> setScanIpRange(std::optional<QString> range);
    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setPrimaryColor(std::optional<ArgbColor> color);
    // The language switches first, then the store follows: a failing write leaves the new
    // language shown and the old one stored.
    QCoro::Task<> setLocale(std::optional<AppLocale> locale);
    QCoro::Task<> setAutostartSetting(bool enabled);
    QCoro::Task<> setCloseToTray(bool enabled);
    // None or the empty text removes the password.
    QCoro::Task<> setPassword(std::optional<QString> password);
    QCoro::Task<> setFilePreviews(bool enabled);
    QCoro::Task<> setGridView(bool enabled);
    QCoro::Task<> setUploadGridView(bool enabled);
    QCoro::Task<> setDeleteSaved(bool enabled);
    QCoro::Task<> setOverwriteExisting(bool enabled);
    QCoro::Task<> setUploadInfo(bool enabled);
    QCoro::Task<> setBlockUnpaired(bool enabled);
    QCoro::Task<> setHideUnpaired(bool enabled);
    QCoro::Task<> setHideDeviceTypes(std::vector<DeviceType> types);

private:
    using StateChange = std::function<SettingsState(const SettingsState &)>;
    // Changes the record once the store holds the change; the notifier may be gone by then.
    QCoro::Task<> storeThen(QCoro::Task<> writing, StateChange change);

    std::shared_ptr<PersistenceService> m_persistence;
    std::shared_ptr<LocalePort> m_localePort;
    // Setters wait for the store (and setLocale for the language switch); the notifier may
    // be gone by then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Made on first read with the store and the locale port, both of which must be supplied
// by then: reading it earlier fails at once instead of leaving a notifier that cannot
// change the language.
extern const Provider<SettingsNotifier> settingsProvider;

} // namespace zarvelo::core
