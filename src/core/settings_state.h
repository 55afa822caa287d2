/*
 * Defines the settings record as a plain value, together with the theme mode and the colour
 * conversion it needs. SettingsNotifier holds the current record and replaces it with a changed
 * one after a store write succeeds, so nothing here touches the store. The initializers supply the
 * value for a missing key, fields() gives generic record code a name for every member, and
 * toText() is the form meant for logs. A new setting therefore has to be added in several places
 * here.
 */
#pragma once

#include "core/app_locale.h"
#include "core/argb_color.h"
#include "core/record.h"

#include <QString>

#include <optional>

namespace zarvelo::core {

enum class ThemeMode { system, light, dark };

template <> struct EnumInfo<ThemeMode>
{
    static constexpr std::string_view typeName = "ThemeMode";
    // The texts stand in the order of the enumerators. They are also what the store holds, so
    // rewording one would leave values already stored without a match.
    static constexpr auto names = std::to_array<std::string_view>({"system", "light", "dark"});
    static constexpr std::optional<ThemeMode> fallback = ThemeMode::system;
};

// "system", "light" or "dark": the stored form of the theme mode.
inline QString themeModeName(ThemeMode mode)
{
    return enumName(mode);
}

// The colour as its 32-bit ARGB integer; printed "Color(0xff2e9aa5)".
template <> struct ValueCodec<ArgbColor>
{
    static Json toJson(ArgbColor v) { return v.value; }
    static ArgbColor fromJson(const Json &j)
    {
        // Reads a 64-bit number and keeps its low 32 bits, so a stored value that is too wide or
        // negative still yields a colour: 0x1ff2e9aa5 becomes 0xff2e9aa5, and -1 becomes
        // 0xffffffff.
        return ArgbColor{quint32(ValueCodec<qint64>::fromJson(j) & 0xffffffff)};
    }
    static std::size_t hash(ArgbColor v) { return std::hash<quint32>{}(v.value); }
    static QString text(ArgbColor v) { return toString(v); }
};

inline constexpr qint64 kDefaultServerPort = 49284;
inline constexpr double kDefaultSplitSize = 236.0;
// In ARGB order: alpha FF (opaque), red 2E, green 9A, blue A5.
inline constexpr ArgbColor kDefaultPrimaryColor{0xFF2E9AA5};

// Every user setting in one record, mirrored from the settings store. A default-made
// record holds the value each setting has when its key is absent from the store.
//
// `port` holds what the store holds, which may be outside the valid range; everything
// that listens, connects or announces goes through effectivePort().
struct SettingsState
{
    static constexpr const char *typeName = "SettingsState";

    // Changing an initializer changes the setting for everyone whose store lacks that key, not
    // just for new installations.
    QString deviceName = QStringLiteral("My Device");
    qint64 port = kDefaultServerPort;
    bool multicastScan = true;
    bool mdnsScan = true;
    QString multicastGroup = QStringLiteral("224.0.0.192");
    // None stands for an absent key here and in the other optional members, which keeps "not set"
    // apart from a stored 0 or an empty text.
    std::optional<qint64> multicastPort;
    bool fullNetScan = true;
    std::optional<QString> scanIpRange;
    ThemeMode themeMode = ThemeMode::system;
    std::optional<ArgbColor> primaryColor;
    std::optional<AppLocale> locale;
    bool autostart = true;
    bool closeToTray = true;
    // None when no password is set; setPassword() in the notifier treats an empty text as removal
    // too.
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
    // One bit for each device type, by index: hiding the types at index 0 and 2 gives 1 + 4 = 5,
    // and 0 hides none.
    qint64 hideDeviceTypes = 0;
    double splitSize = kDefaultSplitSize;

    // Pairs every member with its name through member pointers. The compiler does not notice a
    // member left out of this list, so a new one must be entered by hand.
    static auto fields()
    {
        using S = SettingsState;
        return std::make_tuple(
            field("deviceName", &S::deviceName), field("port", &S::port),
            field("multicastScan", &S::multicastScan), field("mdnsScan", &S::mdnsScan),
            field("multicastGroup", &S::multicastGroup), field("multicastPort", &S::multicastPort),
            field("fullNetScan", &S::fullNetScan), field("scanIpRange", &S::scanIpRange),
            field("themeMode", &S::themeMode), field("primaryColor", &S::primaryColor),
            field("locale", &S::locale), field("autostart", &S::autostart),
            field("closeToTray", &S::closeToTray), field("passwordHash", &S::passwordHash),
            field("passwordNum", &S::passwordNum), field("filePreviews", &S::filePreviews),
            field("gridView", &S::gridView), field("uploadGridView", &S::uploadGridView),
            field("deleteSaved", &S::deleteSaved),
            field("overwriteExisting", &S::overwriteExisting), field("uploadInfo", &S::uploadInfo),
            field("blockUnpaired", &S::blockUnpaired), field("hideUnpaired", &S::hideUnpaired),
            field("hideDeviceTypes", &S::hideDeviceTypes), field("splitSize", &S::splitSize));
    }

    // Compares the members directly and does not depend on fields(), so a member missing from that
    // list would still count. The stored password hash takes part as well.
    bool operator==(const SettingsState &) const = default;

    // The password hash is a secret and this text ends up in logs: a stored hash prints
    // as "<hidden>".
    QString toText() const;

    // One line for each member, in declaration order. The notifier's changes take the old record
    // and return a new one instead of editing it in place.
    ZARVELO_WITH(SettingsState, DeviceName, deviceName)
    ZARVELO_WITH(SettingsState, Port, port)
    ZARVELO_WITH(SettingsState, MulticastScan, multicastScan)
    ZARVELO_WITH(SettingsState, MdnsScan, mdnsScan)
    ZARVELO_WITH(SettingsState, MulticastGroup, multicastGroup)
    ZARVELO_WITH(SettingsState, MulticastPort, multicastPort)
    ZARVELO_WITH(SettingsState, FullNetScan, fullNetScan)
    ZARVELO_WITH(SettingsState, ScanIpRange, scanIpRange)
    ZARVELO_WITH(SettingsState, ThemeMode, themeMode)
    ZARVELO_WITH(SettingsState, PrimaryColor, primaryColor)
    ZARVELO_WITH(SettingsState, Locale, locale)
    ZARVELO_WITH(SettingsState, Autostart, autostart)
    ZARVELO_WITH(SettingsState, CloseToTray, closeToTray)
    ZARVELO_WITH(SettingsState, PasswordHash, passwordHash)
    ZARVELO_WITH(SettingsState, PasswordNum, passwordNum)
    ZARVELO_WITH(SettingsState, FilePreviews, filePreviews)
    ZARVELO_WITH(SettingsState, GridView, gridView)
    ZARVELO_WITH(SettingsState, UploadGridView, uploadGridView)
    ZARVELO_WITH(SettingsState, DeleteSaved, deleteSaved)
    ZARVELO_WITH(SettingsState, OverwriteExisting, overwriteExisting)
    ZARVELO_WITH(SettingsState, UploadInfo, uploadInfo)
    ZARVELO_WITH(SettingsState, BlockUnpaired, blockUnpaired)
    ZARVELO_WITH(SettingsState, HideUnpaired, hideUnpaired)
    ZARVELO_WITH(SettingsState, HideDeviceTypes, hideDeviceTypes)
    ZARVELO_WITH(SettingsState, SplitSize, splitSize)
};

} // namespace zarvelo::core
