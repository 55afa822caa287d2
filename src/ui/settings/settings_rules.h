#pragma once

#include "core/app_locale.h"
#include "core/argb_color.h"
#include "core/settings_state.h"
#include "core/system_colors.h"

#include <QString>

#include <optional>
#include <vector>

namespace zarvelo::ui {

// The rules of the settings page's rows and of its dialogs, free of any view.

inline constexpr int kPasswordUnlockedIcon = 0xF1671;
inline constexpr int kPasswordLockedIcon = 0xF033E;
inline constexpr int kFallbackPortOnBadInput = 49284;

// The colour the accent row's swatch shows: the stored colour, else the system palette's
// primary, else the default accent.
core::ArgbColor accentSwatchColor(const std::optional<core::ArgbColor> &stored,
                                  const std::optional<core::SystemColors> &system);

enum class AccentScheme { dynamic, defaultScheme, custom };
AccentScheme accentScheme(const std::optional<core::ArgbColor> &stored);
QString accentSchemeLabel(AccentScheme scheme);

// The password row's second line: the same six dots in every language when one is set.
QString passwordRowValue(bool passwordSet);

QString themeModeLabel(core::ThemeMode mode);
// A tap on the theme row beside its segments: light, system, dark, then light again.
core::ThemeMode nextThemeMode(core::ThemeMode mode);

// Whether the name that the text dialog gave is stored and the server restarted. An
// unchanged name restarts nothing while a server runs, but still starts a stopped one.
bool shouldApplyDeviceName(const std::optional<QString> &entered, const QString &current,
                           bool serverRunning);

// The group, followed by ":" and the multicast port when one is stored.
QString multicastAddressText(const core::SettingsState &settings);

// What the network dialog's fields hold when "OK" is pressed.
struct NetworkSettingsInput
{
    QString portText;
    QString multicastText;
    QString rangeText;
    bool multicastScan = true;
    bool mdnsScan = true;
    bool fullNetScan = true;
};

// What "OK" writes. `range` none with `rangeRejected` false removes the stored range;
// a rejected range leaves the stored one as it was.
struct NetworkSettingsValues
{
    qint64 port = kFallbackPortOnBadInput;
    QString multicastGroup;
    std::optional<qint64> multicastPort;
    std::optional<QString> range;
    bool rangeRejected = false;
    bool multicastScan = true;
    bool mdnsScan = true;
    bool fullNetScan = true;

    bool operator==(const NetworkSettingsValues &) const = default;
};

NetworkSettingsValues readNetworkSettings(const NetworkSettingsInput &input);

// "OK" of the password dialog is enabled while this holds.
bool canSubmitPassword(bool lockEnabled, const QString &text, bool keepStoredPassword);

enum class PasswordWrite { keepStored, store, remove };
PasswordWrite passwordWriteFor(bool lockEnabled, const QString &text);

// The language list: none (follow the system) and then every UI language in enum order.
std::vector<std::optional<core::AppLocale>> languageEntries();

// The delivered translation source that "Edit translation" copies: English for none.
QString translationAssetPath(const std::optional<core::AppLocale> &locale);
// "Zarvelo (de).json".
QString translationExportName(const QString &appName, const std::optional<core::AppLocale> &locale);

} // namespace zarvelo::ui
