/*
 * Names the stored settings in one place, so that the loader, which migrates and repairs the
 * store, and the notifier, which writes single settings, agree on the spelling. A constant can be
 * renamed freely, but with a changed string the value stored under the old key is no longer found.
 * The loader converts keys with fromLatin1, so they have to stay within Latin-1.
 */
#pragma once

// The keys of the settings store. They are part of the stored file's format.
namespace zarvelo::core::settings_keys {

inline constexpr const char *alias = "alias";
inline constexpr const char *port = "port";
inline constexpr const char *multicastScan = "multicast_scan";
inline constexpr const char *mdnsScan = "mdns_scan";
inline constexpr const char *multicastGroup = "multicast_group";
inline constexpr const char *multicastPort = "multicast_port";
inline constexpr const char *fullNetScan = "full_net_scan";
inline constexpr const char *scanIpRange = "scan_ip_range";
inline constexpr const char *themeMode = "theme_mode";
inline constexpr const char *primaryColor = "primary_color";
// Holds a language tag; without this key the loader follows the device's language.
inline constexpr const char *locale = "locale";
inline constexpr const char *autostart = "autostart";
inline constexpr const char *closeToTray = "close_to_tray";
inline constexpr const char *passwordHash = "password_hash";
inline constexpr const char *passwordNum = "password_num";
inline constexpr const char *filePreviews = "file_previews";
inline constexpr const char *gridView = "grid_view";
// While this key is absent, the upload grid view follows the value of grid_view.
inline constexpr const char *uploadGridView = "upload_grid_view";
inline constexpr const char *deleteSaved = "delete_saved";
inline constexpr const char *overwriteExisting = "overwrite_existing";
inline constexpr const char *uploadInfo = "upload_info";
inline constexpr const char *blockUnpaired = "block_unpaired";
inline constexpr const char *hideUnpaired = "hide_unpaired";
inline constexpr const char *hideDeviceTypes = "hide_device_types";
inline constexpr const char *splitSize = "split_size";

// Decides whether the loader migrates: a number below 2, or no such key, resets the primary color
// and the welcome flag.
inline constexpr const char *version = "version";
inline constexpr const char *welcomeCompleted = "welcome_completed";
inline constexpr const char *windowPosX = "window_pos_x";
inline constexpr const char *windowPosY = "window_pos_y";
inline constexpr const char *windowWidth = "window_width";
inline constexpr const char *windowHeight = "window_height";
inline constexpr const char *privateKey = "key";
inline constexpr const char *certificate = "cert";
// Follows from the certificate, so the loader computes it again on a mismatch and keeps the
// identity.
inline constexpr const char *fingerprint = "fingerprint";
inline constexpr const char *history = "files";
inline constexpr const char *favorites = "devices";

} // namespace zarvelo::core::settings_keys
