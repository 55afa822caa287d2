#pragma once

#include "core/server_state.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zarvelo::core {
class StateContainer;
}

namespace zarvelo::ui {

// What the settings page and its dialogs call outside the views, one slot each, so the
// page can be driven with fakes. Settings writes go through the settings notifier itself.
struct SettingsActions
{
    // Stops and starts the server; none when it did not start.
    std::function<QCoro::Task<std::optional<core::ServerState>>(QString alias, qint64 port)>
        restartServer;
    std::function<void()> clearNearbyDevices;
    // The smart scan in its network-changed form.
    std::function<QCoro::Task<void>()> runNetworkChangedScan;
    std::function<QCoro::Task<bool>()> restartMulticastDiscovery;
    // Brings the login entry in line; false when that failed.
    std::function<QCoro::Task<bool>(bool enable)> setAutostart;
    // Builds the tray menu again in the current language; may throw.
    std::function<void()> initTray;
    std::function<void(QUrl)> openExternalLink;
    // Only offered where the firewall layer can act.
    std::function<bool()> firewallOffered;
    std::function<void(QString portText, QString multicastText)> updateFirewallRules;
    // The delivered bytes of a file under the program's assets ("assets/i18n/de.json");
    // throws when it cannot be read.
    std::function<QByteArray(QString assetPath)> readAsset;
    // The platform's save dialog; none when no location was chosen.
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> chooseSaveLocation;
    // The pages the rows lead to: the welcome pages again and the network log.
    std::function<void()> showWelcomeAgain;
    std::function<void()> openDiagnostics;
    // Whether this is a desktop platform (autostart and close-to-tray rows).
    bool desktop = true;
};

// The real actions, on the services of `container` (which must outlive them), read when
// called; `initTray` is the window's own, so a language change rebuilds its tray menu.
SettingsActions settingsActionsOf(core::StateContainer &container, std::function<void()> initTray);

// The maker's contact page and the product's page.
QUrl feedbackUrl();
QUrl homepageUrl();

} // namespace zarvelo::ui
