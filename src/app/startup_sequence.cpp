#include "app/startup_sequence.h"

#include "app/launch_arguments.h"
#include "core/core_providers.h"
#include "core/effective_port.h"
#include "core/settings_loader.h"

#include "core/error_text.h"

#include <stdexcept>

namespace zarvelo::app {

QCoro::Task<std::optional<StartedApp>> appMain(QStringList arguments, StartupSteps steps)
{
    if (!steps.localePort)
        throw std::invalid_argument("start-up needs a locale port");
    steps.setLogLevel(logLevelFor(arguments));

    std::shared_ptr<core::PersistenceService> persistence = co_await steps.loadSettings();
    co_await steps.bindPluralRules();

    // The settings go into the container at once because the window keeps its bounds
    // there; no view reads the container before start-up returns it.
    auto container = std::make_shared<core::StateContainer>();
    container->supply(core::persistenceProvider, persistence);
    // The identity that loading the settings made sure of; the server and the peer
    // clients read it from here.
    container->supply(core::securityContextProvider, persistence->getSecurityContext());
    // Before anything can read the settings: their notifier takes the port when it is made,
    // and the arguments would otherwise read as an empty list to an early reader.
    container->supply(core::localePortProvider, steps.localePort);
    container->supply(core::launchArgumentsProvider, arguments);

    std::unique_ptr<StartupDesktop> desktop;
    if (steps.desktop) {
        bool handedOver = false;
        try {
            handedOver = co_await steps.probeRunningInstance(
                persistence->getSecurityContext(), core::effectivePort(persistence->getPort()));
        } catch (...) {
            handedOver = false;
        }
        if (handedOver)
            co_return std::nullopt;

        desktop = steps.createDesktop(*container);
        try {
            desktop->initTray();
        } catch (...) {
            core::Logger(QStringLiteral("Init"))
                .warning(QStringLiteral("Initializing tray failed: ") +
                         core::errorText(std::current_exception()));
        }
        co_await desktop->setupWindow();
        if (!startsHidden(arguments))
            desktop->showAppWindow();
    }

    container->supply(core::deviceRawInfoProvider, co_await steps.deviceRawInfo());
    container->supply(core::dynamicColorsProvider, co_await steps.readSystemColors());
    co_return StartedApp{std::move(container), std::move(desktop)};
}

} // namespace zarvelo::app
