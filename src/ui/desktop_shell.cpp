/*
 * Builds the window, the tray icon and the controller that decides what they do, then forwards the
 * window's signals to that controller. The constructor does all the wiring in dependency order;
 * the later methods only pass calls on to the tray helper or the controller. The window and the
 * controller are shared with objects from the container, so they may outlive the shell.
 */
#include "ui/desktop_shell.h"

#include "core/platform/platform_providers.h"
#include "core/settings_notifier.h"
#include "i18n/current_texts.h"
#include "ui/qt_display_source.h"

#include <QCoreApplication>

namespace zarvelo::ui {

core::TrayTexts currentTrayTexts()
{
    const i18n::LocaleTextsPtr texts = i18n::currentTexts();
    return {texts->tray().showApp(), texts->tray().quit()};
}

DesktopShell::DesktopShell(core::StateContainer &container, core::ExitSteps steps, QObject *parent)
    : QObject(parent)
    , m_hostChannel(container.readShared(core::localHostChannelProvider))
{
    // A display source supplied before the shell is built stays in place.
    if (!container.has(core::displaySourceProvider))
        container.supply<core::DisplaySource>(core::displaySourceProvider,
                                              std::make_shared<QtDisplaySource>());
    const QString title = i18n::currentTexts()->appName();
    m_window = std::make_shared<QtAppWindow>(QtAppWindow::createMainWindow(title));
    m_tray = std::make_shared<QtTrayIcon>();
    m_hostChannel->setWindow(m_window);

    if (!steps.quit)
        steps.quit = [] { QCoreApplication::exit(0); };
    auto settings = container.readShared(core::settingsProvider);
    // The close-to-tray setting is read through a callback, so a change made while the app runs
    // counts without rebuilding the controller.
    m_controller = std::make_shared<core::WindowController>(
        m_window, m_tray, container.readShared(core::hostChannelProvider),
        [settings] { return settings->state().closeToTray; }, std::move(steps));
    m_boundsStore = container.readShared(core::windowBoundsStoreProvider);
    m_controller->setBoundsStore(m_boundsStore);
    container.supply(core::windowControllerProvider, m_controller);
    // The helper gets the function rather than finished strings, so labels can be fetched again
    // after a language change.
    m_trayHelper = std::make_unique<core::TrayHelper>(m_tray, m_controller, &currentTrayTexts);

    // With this as context object, Qt cuts the connections when the shell is destroyed, even if
    // the window lives on.
    connect(m_window.get(), &QtAppWindow::moved, this, [this] { m_controller->onWindowMoved(); });
    connect(m_window.get(), &QtAppWindow::resized, this,
            [this] { m_controller->onWindowResized(); });
    connect(m_window.get(), &QtAppWindow::closeRequested, this,
            [this] { m_controller->onWindowClose(); });
    connect(m_window.get(), &QtAppWindow::firstFrameShown, this,
            [this] { m_controller->armCloseGuard(); });
}

DesktopShell::~DesktopShell()
{
    // The channel is shared with the container and can outlive the shell, so it must let go of the
    // window here.
    m_hostChannel->setWindow(nullptr);
}

void DesktopShell::initTray()
{
    m_trayHelper->initTray();
}

QCoro::Task<void> DesktopShell::setupWindow()
{
    // Local shared pointers keep the store and the controller alive across the wait, even if the
    // shell is destroyed meanwhile.
    const auto store = m_boundsStore;
    const auto controller = m_controller;
    co_await controller->setupWindow(*store);
}

void DesktopShell::showAppWindow()
{
    m_controller->showAppWindow();
}

} // namespace zarvelo::ui
