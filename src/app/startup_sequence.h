#pragma once

#include "core/device.h"
#include "core/locale_port.h"
#include "core/logger.h"
#include "core/persistence_service.h"
#include "core/state_container.h"
#include "core/stored_security_context.h"
#include "core/system_colors.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::app {

// The tray icon and the main window, as start-up drives them.
class StartupDesktop
{
public:
    virtual ~StartupDesktop() = default;
    // Catches and logs its own failures.
    virtual void initTray() = 0;
    // Minimum size, saved bounds or the centred default size; the window stays hidden.
    virtual QCoro::Task<void> setupWindow() = 0;
    virtual void showAppWindow() = 0;
};

// Everything start-up reaches outside itself. The program fills it with the real
// services; tests with recorders.
struct StartupSteps
{
    // How the settings switch the UI language; supplied to the container as soon as it
    // exists, before anything can read the settings from it. Required.
    std::shared_ptr<core::LocalePort> localePort;
    std::function<void(core::LogLevel)> setLogLevel;
    std::function<QCoro::Task<std::shared_ptr<core::PersistenceService>>()> loadSettings;
    // The fallback plural rule of the languages without a rule of their own.
    std::function<QCoro::Task<void>()> bindPluralRules;
    bool desktop = true;
    // True when a running copy answered and will show itself.
    std::function<QCoro::Task<bool>(core::StoredSecurityContext identity, int port)>
        probeRunningInstance;
    // Made once the settings are in the container: the window reads its bounds there.
    std::function<std::unique_ptr<StartupDesktop>(core::StateContainer &)> createDesktop;
    std::function<QCoro::Task<core::DeviceRawInfo>()> deviceRawInfo;
    std::function<QCoro::Task<std::optional<core::SystemColors>>()> readSystemColors;
};

struct StartedApp
{
    std::shared_ptr<core::StateContainer> container;
    // Null on platforms without a window of their own.
    std::unique_ptr<StartupDesktop> desktop;
};

// The start of the program, each step awaited in turn: log level, settings, plural rules,
// then on a desktop the hand-over to a running copy, the tray and the window (shown unless
// the arguments ask for a hidden start), and last the raw device information and the
// system colours. The container gets the settings, the locale port and the arguments
// the moment it is made, since the window already reads the settings from it.
//
// None when a running copy was asked to show itself: then nothing was set up here.
// Failures other than the probe's and the tray's reach the caller.
QCoro::Task<std::optional<StartedApp>> appMain(QStringList arguments, StartupSteps steps);

} // namespace zarvelo::app
