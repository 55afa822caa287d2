/*
 * Holds the decisions behind the settings rows and dialogs as plain functions without state: which
 * label or colour to show, what typed text means and which write follows from it. The label
 * functions also read the current UI texts. `readNetworkSettings` takes apart what
 * `multicastAddressText` joins, and `canSubmitPassword` guards the input of `passwordWriteFor`, so
 * the two sides of each pair have to change together.
 */
#include "ui/settings/settings_rules.h"

#include "discovery/scan/ip_ranges.h"
#include "i18n/current_texts.h"

namespace zarvelo::ui {

using core::ThemeMode;

core::ArgbColor accentSwatchColor(const std::optional<core::ArgbColor> &stored,
                                  const std::optional<core::SystemColors> &system)
{
    if (stored)
        return *stored;
    // Taken from the light scheme whichever theme is active.
    if (system)
        return core::ArgbColor{system->lightScheme.primary};
    // Only the swatch falls back like this: with neither colour present, `accentScheme` still
    // gives dynamic.
    return core::kDefaultPrimaryColor;
}

AccentScheme accentScheme(const std::optional<core::ArgbColor> &stored)
{
    if (!stored)
        return AccentScheme::dynamic;
    // A stored colour equal to the default one counts as the default scheme, not as custom.
    return *stored == core::kDefaultPrimaryColor ? AccentScheme::defaultScheme
                                                 : AccentScheme::custom;
}

QString accentSchemeLabel(AccentScheme scheme)
{
    const auto texts = i18n::currentTexts();
    const auto &schemes = texts->settingsPage().colorSchemes();
    switch (scheme) {
    case AccentScheme::dynamic:
        return schemes.dynamic();
    case AccentScheme::defaultScheme:
        return schemes.defaultScheme();
    case AccentScheme::custom:
        break;
    }
    return schemes.custom();
}

QString passwordRowValue(bool passwordSet)
{
    const auto texts = i18n::currentTexts();
    return passwordSet ? texts->settingsPage().passwordState().masked()
                       : texts->settingsPage().passwordState().unlocked();
}

QString themeModeLabel(ThemeMode mode)
{
    const auto texts = i18n::currentTexts();
    const auto &modes = texts->settingsPage().themeModes();
    switch (mode) {
    case ThemeMode::light:
        return modes.light();
    case ThemeMode::dark:
        return modes.dark();
    case ThemeMode::system:
        break;
    }
    return modes.system();
}

ThemeMode nextThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return ThemeMode::system;
    case ThemeMode::system:
        return ThemeMode::dark;
    case ThemeMode::dark:
        break;
    }
    return ThemeMode::light;
}

bool shouldApplyDeviceName(const std::optional<QString> &entered, const QString &current,
                           bool serverRunning)
{
    if (!entered || entered->isEmpty())
        return false;
    // "Desk" entered over "Desk" gives false while the server runs and true while it is stopped.
    return !(*entered == current && serverRunning);
}

QString multicastAddressText(const core::SettingsState &settings)
{
    if (!settings.multicastPort)
        return settings.multicastGroup;
    return settings.multicastGroup + u':' + QString::number(*settings.multicastPort);
}

namespace {

// Accepts 0 to 65535 in decimal. Text that is empty, not a number or too large for the conversion
// clears `ok`, and values such as -1 or 70000 fail the range check; both ways give none.
std::optional<qint64> readPortNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > 65535)
        return std::nullopt;
    return value;
}

} // namespace

NetworkSettingsValues readNetworkSettings(const NetworkSettingsInput &input)
{
    NetworkSettingsValues values;
    // A rejected port does not stop the save: "70000" becomes 49284.
    values.port = readPortNumber(input.portText.trimmed()).value_or(kFallbackPortOnBadInput);

    // Even empty text splits into one part, so `first()` is valid. "group:5000" gives the group
    // and 5000, "group" or "group:abc" gives no port, and parts after the second are ignored.
    const QStringList parts = input.multicastText.trimmed().split(u':');
    values.multicastGroup = parts.first();
    if (parts.size() >= 2)
        values.multicastPort = readPortNumber(parts[1]);

    // Parsing serves only as a check; what is kept is the trimmed text itself.
    const QString range = input.rangeText.trimmed();
    if (range.isEmpty())
        values.range = std::nullopt;
    else if (discovery::parseIpRange(range))
        values.range = range;
    else
        values.rangeRejected = true;

    values.multicastScan = input.multicastScan;
    values.mdnsScan = input.mdnsScan;
    values.fullNetScan = input.fullNetScan;
    return values;
}

bool canSubmitPassword(bool lockEnabled, const QString &text, bool keepStoredPassword)
{
    return !lockEnabled || !text.isEmpty() || keepStoredPassword;
}

// Expects input that passed `canSubmitPassword`. It does not see the keep flag: typed text is
// stored even when that flag is set, and empty text under a lock means keep.
PasswordWrite passwordWriteFor(bool lockEnabled, const QString &text)
{
    if (!lockEnabled)
        return PasswordWrite::remove;
    return text.isEmpty() ? PasswordWrite::keepStored : PasswordWrite::store;
}

std::vector<std::optional<core::AppLocale>> languageEntries()
{
    // The leading none takes index 0, so the first UI language sits at index 1.
    std::vector<std::optional<core::AppLocale>> entries{std::nullopt};
    for (const core::AppLocale locale : core::allAppLocales())
        entries.emplace_back(locale);
    return entries;
}

QString translationAssetPath(const std::optional<core::AppLocale> &locale)
{
    const QString tag = locale ? core::languageTag(*locale) : QStringLiteral("en");
    return QStringLiteral("assets/i18n/") + tag + QStringLiteral(".json");
}

QString translationExportName(const QString &appName, const std::optional<core::AppLocale> &locale)
{
    const QString tag = locale ? core::languageTag(*locale) : QStringLiteral("en");
    return appName + QStringLiteral(" (") + tag + QStringLiteral(").json");
}

} // namespace zarvelo::ui
