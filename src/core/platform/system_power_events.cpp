/*
 * Joins the logind and SIGTERM sources into one power-event source, so a single setHandler() call
 * reaches both; neither subscribes to a signal before it gets a handler.
 */
#include "core/platform/logind_power_event_source.h"
#include "core/platform/power_events.h"
#include "core/platform/termination_signal_source.h"

namespace zarvelo::core {

const Provider<PowerEventSource> powerEventSourceProvider{
    "powerEventSourceProvider", [](StateContainer &) -> std::shared_ptr<PowerEventSource> {
        std::vector<std::unique_ptr<PowerEventSource>> sources;
        sources.push_back(std::make_unique<LogindPowerEventSource>());
        sources.push_back(std::make_unique<TerminationSignalSource>());
        return std::make_shared<CombinedPowerEventSource>(std::move(sources));
    }};

} // namespace zarvelo::core
