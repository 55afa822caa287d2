/*
 * Binds the action slots of the settings page to the services held in a state container. The
 * lambdas keep a reference to the container and look a service up when they are called, so
 * building the struct starts nothing. Failures are not handled here; they travel to the caller
 * through the task or as an exception.
 */
#include "ui/settings/settings_actions.h"

#include "core/app_info.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/autostart.h"
#include "core/platform/elevated_command_runner.h"
#include "core/platform/firewall_rules.h"
#include "core/platform_checks.h"
#include "core/state_container.h"
#include "discovery/discovery_providers.h"
#include "discovery/registry/nearby_devices_notifier.h"
#include "peer/discovery_hooks.h"
#include "protocol/protocol_providers.h"
#include "protocol/server/server_notifier.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace zarvelo::ui {

SettingsActions settingsActionsOf(core::StateContainer &container, std::function<void()> initTray)
{
    SettingsActions actions;
    // This lambda is itself a coroutine, and its capture lives in the stored function rather than
    // in the coroutine frame. A caller keeps the function alive until the task ends, as
    // SettingsViewModel does by copying the struct.
    actions.restartServer =
        [&container](QString alias, qint64 port) -> QCoro::Task<std::optional<core::ServerState>> {
        co_return co_await container.read(protocol::serverProvider).restartServer(alias, port);
    };
    actions.clearNearbyDevices = [&container] {
        container.read(discovery::nearbyDevicesProvider).clearNearbyDevices();
    };
    actions.runNetworkChangedScan = [&container]() -> QCoro::Task<void> {
        co_await container.read(discovery::scanServiceProvider).runSmartScan(true);
    };
    actions.restartMulticastDiscovery = [&container]() -> QCoro::Task<bool> {
        co_return co_await peer::discoveryHooksOf(container).restartMulticastDiscovery();
    };
    actions.setAutostart = [&container](bool enable) {
        return core::setAutostart(container.readShared(core::autostartEntryProvider), enable);
    };
    actions.initTray = std::move(initTray);
    actions.openExternalLink = [](QUrl url) { QDesktopServices::openUrl(url); };
    actions.firewallOffered = [&container] {
        return core::isFirewallActionOffered(container.read(core::elevatedCommandRunnerProvider));
    };
    // Hands on the text as typed, with the path of the running executable; nothing is parsed here.
    actions.updateFirewallRules = [&container](QString portText, QString multicastText) {
        core::updateFirewallRules(container.read(core::elevatedCommandRunnerProvider), portText,
                                  multicastText, QCoreApplication::applicationFilePath());
    };
    // The prefix selects Qt's resource system, so "assets/i18n/de.json" is read from
    // ":/assets/i18n/de.json". Throwing on a failed open keeps an unreadable asset apart from an
    // empty one.
    actions.readAsset = [](QString assetPath) {
        QFile file(QStringLiteral(":/") + assetPath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return file.readAll();
    };
    // Through the window's file dialogs, which the end-to-end driver can answer.
    actions.chooseSaveLocation = [&container](QString proposedName) {
        return container.read(core::fileDialogsProvider)
            .saveFile({}, QDir::home().filePath(proposedName));
    };
    // Fixed when the struct is built, unlike the slots, which ask when called. `showWelcomeAgain`
    // and `openDiagnostics` are left empty here, and SettingsViewModel skips them while they are.
    actions.desktop = core::isDesktop();
    return actions;
}

QUrl feedbackUrl()
{
    return QUrl(QStringLiteral("https://zarvelo.app/contact"));
}

QUrl homepageUrl()
{
    return QUrl(QStringLiteral("https://zarvelo.app"));
}

} // namespace zarvelo::ui
