#pragma once

#include "core/app_locale.h"
#include "core/argb_color.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace zarvelo::core {

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark": the stored form of the theme mode.
QString themeModeName(ThemeMode mode);
// "ThemeMode.dark".
QString toString(ThemeMode mode);

inline constexpr qint64 kDefaultServerPort = 49284;
inline constexpr double kDefaultSplitSize = 236.0;
inline constexpr ArgbColor kDefaultPrimaryColor{0xFF2E9AA5};

// Every user setting in one record, mirrored from the settings store. A default-made
// record holds the value each setting has when its key is absent from the store.
//
// `port` holds what the store holds, which may be outside the valid range; everything
// that listens, connects or announces goes through effectivePort().
struct SettingsState
{
    QString deviceName = QStringLiteral("My Device");
    qint64 port = kDefaultServerPort;
    bool multicastScan = true;
    bool mdnsScan = true;
    QString multicastGroup = QStringLiteral("224.0.0.192");
    std::optional<qint64> multicastPort;
    bool fullNetScan = true;
    std::optional<QString> scanIpRange;
    ThemeMode themeMode = ThemeMode::system;
    std::optional<ArgbColor> primaryColor;
    std::optional<AppLocale> locale;
    bool autostart = true;
    bool closeToTray = true;
    std::optional<QString> passwordHash;
    bool passwordNum = false;
    bool filePreviews = true;
    bool gridView = true;
    bool uploadGridView = true;
    bool deleteSaved = false;
    bool overwriteExisting = false;
    bool uploadInfo = true;
    bool blockUnpaired = false;
    bool hideUnpaired = false;
    qint64 hideDeviceTypes = 0;
    double splitSize = kDefaultSplitSize;

    bool operator==(const SettingsState &) const = default;

    // Copies with one field changed. A field that can hold none takes none through its
    // setter (withMulticastPort(std::nullopt) clears it); a field left alone keeps its value.
    SettingsState withDeviceName(QString v) const { return with(&SettingsState::deviceName, std::move(v)); }
    SettingsState withPort(qint64 v) const { return with(&SettingsState::port, v); }
    SettingsState withMulticastScan(bool v) const { return with(&SettingsState::multicastScan, v); }
    SettingsState withMdnsScan(bool v) const { return with(&SettingsState::mdnsScan, v); }
    SettingsState withMulticastGroup(QString v) const { return with(&SettingsState::multicastGroup, std::move(v)); }
    SettingsState withMulticastPort(std::optional<qint64> v) const { return with(&SettingsState::multicastPort, v); }
    SettingsState withFullNetScan(bool v) const { return with(&SettingsState::fullNetScan, v); }
    SettingsState withScanIpRange(std::optional<QString> v) const { return with(&SettingsState::scanIpRange, std::move(v)); }
    SettingsState withThemeMode(ThemeMode v) const { return with(&SettingsState::themeMode, v); }
    SettingsState withPrimaryColor(std::optional<ArgbColor> v) const { return with(&SettingsState::primaryColor, v); }
    SettingsState withLocale(std::optional<AppLocale> v) const { return with(&SettingsState::locale, v); }
    SettingsState withAutostart(bool v) const { return with(&SettingsState::autostart, v); }
    SettingsState withCloseToTray(bool v) const { return with(&SettingsState::closeToTray, v); }
    SettingsState withPasswordHash(std::optional<QString> v) const { return with(&SettingsState::passwordHash, std::move(v)); }
    SettingsState withPasswordNum(bool v) const { return with(&SettingsState::passwordNum, v); }
    SettingsState withFilePreviews(bool v) const { return with(&SettingsState::filePreviews, v); }
    SettingsState withGridView(bool v) const { return with(&SettingsState::gridView, v); }
    SettingsState withUploadGridView(bool v) const { return with(&SettingsState::uploadGridView, v); }
    SettingsState withDeleteSaved(bool v) const { return with(&SettingsState::deleteSaved, v); }
    SettingsState withOverwriteExisting(bool v) const { return with(&SettingsState::overwriteExisting, v); }
    SettingsState withUploadInfo(bool v) const { return with(&SettingsState::uploadInfo, v); }
    SettingsState withBlockUnpaired(bool v) const { return with(&SettingsState::blockUnpaired, v); }
    SettingsState withHideUnpaired(bool v) const { return with(&SettingsState::hideUnpaired, v); }
    SettingsState withHideDeviceTypes(qint64 v) const { return with(&SettingsState::hideDeviceTypes, v); }
    SettingsState withSplitSize(double v) const { return with(&SettingsState::splitSize, v); }

private:
    template <typename T, typename V>
    SettingsState with(T SettingsState::*field, V &&value) const
    {
        SettingsState copy = *this;
        copy.*field = std::forward<V>(value);
        return copy;
    }
};

// "SettingsState(deviceName: ..., port: ..., ...)", every field in order. The password
// hash is a secret and this text ends up in logs, so a stored hash prints as "<hidden>".
QString toString(const SettingsState &state);

std::size_t hashValue(const SettingsState &state);

} // namespace zarvelo::core

template <>
struct std::hash<zarvelo::core::SettingsState>
{
    std::size_t operator()(const zarvelo::core::SettingsState &state) const
    {
        return zarvelo::core::hashValue(state);
    }
};
