#pragma once

#include "app/root_app.h"
#include "app/startup_sequence.h"
#include "peer/peer_root.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace zarvelo::ui {
class AppShortcuts;
class DesktopShell;
class WindowUiPort;
class WindowViews;
class TestDriver;
class WelcomeViewModel;
} // namespace zarvelo::ui

namespace zarvelo::app {

// The real start-up services of the desktop program: settings in the application data
// folder with the catalogue's language, the catalogue's plural rules, the probe on the
// loopback address, the window and tray, this machine's device information and the
// system colours (none on Linux).
StartupSteps desktopStartupSteps();

// The running program after start-up: the peer built on the window's ports, the
// application root on the window, the shortcuts, and the home start-up once the first
// frame is on screen (or at once after a hidden start, whose window draws no frame).
class DesktopProgram final : public QObject
{
    Q_OBJECT

public:
    DesktopProgram(StartedApp started, bool startedHidden, QObject *parent = nullptr);
    ~DesktopProgram() override;

    core::StateContainer &container() { return *m_started.container; }
    ui::DesktopShell &shell();
    RootApp &root() { return *m_root; }
    peer::PeerRoot &peer() { return *m_peer; }
    ui::WindowViews &views() { return *m_views; }

private:
    void runHomeStartupOnce();

    StartedApp m_started;
    std::unique_ptr<ui::WindowViews> m_views;
    std::shared_ptr<ui::WindowUiPort> m_uiPort;
    std::unique_ptr<peer::PeerRoot> m_peer;
    std::unique_ptr<RootApp> m_root;
    std::unique_ptr<ui::AppShortcuts> m_shortcuts;
    std::unique_ptr<ui::TestDriver> m_testDriver;
    std::unique_ptr<ui::WelcomeViewModel> m_welcome;
    bool m_homeStarted = false;
};

} // namespace zarvelo::app
