#include "app/desktop_program.h"

#include "app/single_instance_probe.h"
#include "app/system_colors_reader.h"
#include "core/app_info.h"
#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/platform/window_controller.h"
#include "core/platform/file_dialogs.h"
#include "core/platform_checks.h"
#include "core/settings_loader.h"
#include "core/ui_port.h"
#include "i18n/catalogue_locale_port.h"
#include "i18n/current_texts.h"
#include "i18n/locale_settings.h"
#include "peer/discovery_hooks.h"
#include "peer/home_startup.h"
#include "protocol/protocol_providers.h"
#include "protocol/receive/receive_history_notifier.h"
#include "protocol/send/send_controller.h"
#include "ui/app_shortcuts.h"
#include "ui/devices/devices_views.h"
#include "ui/desktop_shell.h"
#include "ui/qt_file_dialogs.h"
#include "ui/send/send_page_view_model.h"
#include "ui/settings/settings_view_model.h"
#include "ui/window_ui_port.h"
#include "ui/test_driver.h"
#include "ui/window_views.h"
#include "ui/welcome/welcome_view_model.h"

#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QTextStream>
#include <QTimer>

namespace zarvelo::app {

namespace {

class ShellDesktop final : public StartupDesktop
{
public:
    ShellDesktop(core::StateContainer &container, core::ExitSteps steps)
        : m_shell(std::make_unique<ui::DesktopShell>(container, std::move(steps)))
    {}

    void initTray() override { m_shell->initTray(); }
    QCoro::Task<void> setupWindow() override { return m_shell->setupWindow(); }
    void showAppWindow() override { m_shell->showAppWindow(); }

    ui::DesktopShell &shell() { return *m_shell; }

private:
    std::unique_ptr<ui::DesktopShell> m_shell;
};

// The running copy's window, brought forward by the show route.
class ControllerWindowPort final : public protocol::AppWindowPort
{
public:
    explicit ControllerWindowPort(std::shared_ptr<core::WindowController> controller)
        : m_controller(std::move(controller))
    {}
    void showAppWindow() override { m_controller->showAppWindow(); }

private:
    std::shared_ptr<core::WindowController> m_controller;
};

std::shared_ptr<core::LocalePort> catalogueLocalePort()
{
    static auto port = std::make_shared<i18n::CatalogueLocalePort>(i18n::localeSettingsInstance());
    return port;
}

} // namespace

StartupSteps desktopStartupSteps()
{
    StartupSteps steps;
    steps.localePort = catalogueLocalePort();
    steps.setLogLevel = [](core::LogLevel level) {
        core::Logger::setRootLevel(level);
        core::Logger::setRootListener(&core::printLogRecord);
    };
    steps.loadSettings = []() -> QCoro::Task<std::shared_ptr<core::PersistenceService>> {
        core::SettingsEnvironment environment;
        environment.localePort = catalogueLocalePort();
        co_return co_await core::loadSettings(std::move(environment));
    };
    steps.bindPluralRules = []() -> QCoro::Task<void> {
        co_await i18n::localeSettingsInstance().bindStartupPluralRules();
    };
    steps.desktop = core::isDesktop();
    steps.probeRunningInstance = [](core::StoredSecurityContext identity,
                                    int port) -> QCoro::Task<bool> {
        co_return co_await probeRunningInstance(std::move(identity), port, core::applicationId());
    };
    steps.createDesktop = [](core::StateContainer &container) -> std::unique_ptr<StartupDesktop> {
        core::ExitSteps exit;
        exit.sendExitAnnouncement = [&container]() -> QCoro::Task<void> {
            co_await peer::discoveryHooksOf(container).sendExitAnnouncement();
        };
        exit.flushPendingHistory = [&container]() -> QCoro::Task<void> {
            co_await protocol::flushReceiveHistory(container.read(protocol::receiveHistoryProvider),
                                                   container.read(core::networkLogProvider));
        };
        return std::make_unique<ShellDesktop>(container, std::move(exit));
    };
    steps.deviceRawInfo = []() -> QCoro::Task<core::DeviceRawInfo> {
        co_return core::DeviceRawInfo{core::DeviceType::linux, QStringLiteral("Linux")};
    };
    steps.readSystemColors = []() -> QCoro::Task<std::optional<core::SystemColors>> {
        NoSystemColors source;
        co_return readSystemColors(
            source, [](const QString &line) { QTextStream(stdout) << line << '\n'; });
    };
    return steps;
}

DesktopProgram::DesktopProgram(StartedApp started, bool startedHidden, QObject *parent)
    : QObject(parent)
    , m_started(std::move(started))
{
    core::StateContainer &c = container();

    auto controller = c.readShared(core::windowControllerProvider);
    QQuickWindow *window = shell().window().quickWindow();
    // The window's view models; the port shows its pages and bars through their navigator.
    if (!c.has(core::fileDialogsProvider))
        c.supply(core::fileDialogsProvider,
                 std::shared_ptr<core::FileDialogs>(std::make_shared<core::AnsweredFileDialogs>(
                     std::make_shared<ui::QtFileDialogs>())));
    ui::HomeActions homeActions = ui::homeActionsOf(c);
    homeActions.openNearbyDevices = [this] {
        if (m_devices)
            m_devices->openNearbyDevicesDialog();
    };
    m_views = std::make_unique<ui::WindowViews>(c, std::move(homeActions),
                                                [this] { shell().initTray(); });
    m_uiPort = std::make_shared<ui::WindowUiPort>(&m_views->navigator(),
                                                  c.readShared(core::serverStateProvider),
                                                  [controller] { controller->showAppWindow(); });
    peer::PeerPorts ports;
    ports.ui = m_uiPort;
    ports.window = std::make_shared<ControllerWindowPort>(controller);
    ports.endWindow = [controller]() -> QCoro::Task<void> { co_await controller->endWindow(); };
    m_peer = std::make_unique<peer::PeerRoot>(c, std::move(ports));
    m_uiPort->setSendSessions(c.readShared(protocol::sendControllerProvider));

    // The device views read the peer's favourites, registry, scans and sends.
    m_devices = std::make_unique<ui::DevicesViews>(&m_views->navigator(), ui::devicesPortsOf(c));
    m_uiPort->setPairingPage([this](core::FavoriteDevice prepared,
                                    std::shared_ptr<core::PairResponseChannel> channel)
                                 -> QCoro::Task<> {
        if (m_devices)
            co_await m_devices->openPairingRequestPage(std::move(prepared), std::move(channel));
    });

    const peer::DiscoveryHooks &hooks = m_peer->hooks();
    NetworkChangeActions network{hooks.restartMulticastDiscovery, hooks.refreshKnownDevices};
    m_root = std::make_unique<RootApp>(c, std::move(network));
    m_views->createSendPage(ui::sendPageSourcesOf(c), ui::sendPageActionsOf(c, &m_views->navigator()));
    c.read(protocol::sendControllerProvider).setAddFiles([views = m_views.get()] {
        if (views->sendPage())
            views->sendPage()->addFiles();
    });
    if (auto *view = qobject_cast<QQuickView *>(window); view && view->rootObject()) {
        view->rootObject()->setProperty("app", QVariant::fromValue<QObject *>(m_root.get()));
        m_views->attach(view->rootObject());
        view->rootObject()->setProperty("devices", QVariant::fromValue<QObject *>(m_devices.get()));
        if (m_root->body()->showWelcome()) {
            QPointer<RootBody> body(m_root->body());
            m_welcome = std::make_unique<ui::WelcomeViewModel>(
                c, ui::welcomeServicesOf(c, [this] { shell().initTray(); }),
                [body]() -> QCoro::Task<void> {
                    if (body)
                        co_await body->finish();
                },
                &m_views->navigator());
            view->rootObject()->setProperty("welcome",
                                            QVariant::fromValue<QObject *>(m_welcome.get()));
        }
    }

    m_shortcuts = std::make_unique<ui::AppShortcuts>(
        window, ui::AppShortcuts::Actions{[controller] { controller->exitApp(); },
                                          [this] { m_views->navigator().popRoute(); }});

    // End-to-end tests drive the window through this; off unless they ask for it.
    ui::TestDriverSources driverSources;
    driverSources.navigator = &m_views->navigator();
    driverSources.trayMenuTexts = [this] {
        QStringList labels;
        if (const QMenu *menu = shell().tray().menu())
            for (const QAction *action : menu->actions())
                labels << action->text();
        return labels;
    };
    m_testDriver = ui::TestDriver::startIfRequested(window, c, std::move(driverSources));

    connect(&shell().window(), &ui::QtAppWindow::firstFrameShown, this,
            &DesktopProgram::runHomeStartupOnce);
    // A hidden window draws no frame until it is opened from the tray, and the server
    // must not wait for that; a shown one may have drawn its first frame during start-up.
    if (startedHidden || shell().window().hasShownFirstFrame())
        QTimer::singleShot(0, this, &DesktopProgram::runHomeStartupOnce);
}

DesktopProgram::~DesktopProgram()
{
    // The views go before the container that they read.
    m_testDriver.reset();
    m_shortcuts.reset();
    m_welcome.reset();
    m_root.reset();
    // The navigator goes first: its open routes resolve while the device views still exist.
    m_views.reset();
    m_devices.reset();
}

ui::DesktopShell &DesktopProgram::shell()
{
    return static_cast<ShellDesktop &>(*m_started.desktop).shell();
}

void DesktopProgram::runHomeStartupOnce()
{
    if (m_homeStarted)
        return;
    m_homeStarted = true;
    QPointer<DesktopProgram> self(this);
    peer::HomeStartupSteps steps = m_peer->homeStartupSteps(this);
    steps.showSendTab = [self] {
        if (self)
            self->m_views->home().resetToSendTab();
    };
    steps.markStartupDone = [self] {
        if (self)
            self->m_views->home().setStartupDone();
    };
    peer::runHomeStartup(std::move(steps));
}

} // namespace zarvelo::app
