/*
 * Maps power-event texts to the actions the program takes and passes one handler on to several
 * sources. Each action goes through runStep(), which turns a failure into a log line.
 */
#include "core/platform/power_events.h"

#include "core/logger.h"

namespace zarvelo::core {
namespace {

const Logger &powerLog()
{
    static const Logger logger(QStringLiteral("PowerEvents"));
    return logger;
}

QCoro::Task<bool> runStep(const std::function<QCoro::Task<void>()> &step, const char *failure)
{
    // An action left empty counts as done; calling it would throw.
    if (!step)
        co_return true;
    try {
        co_await step();
        co_return true;
    } catch (const std::exception &e) {
        powerLog().warning(QString::fromLatin1(failure), QString::fromStdString(e.what()));
        co_return false;
    }
}

} // namespace

CombinedPowerEventSource::CombinedPowerEventSource(
    std::vector<std::unique_ptr<PowerEventSource>> sources)
    : m_sources(std::move(sources))
{}

void CombinedPowerEventSource::setHandler(Handler handler)
{
    // Null is passed on like any other handler and so stops every source.
    for (const auto &source : m_sources)
        source->setHandler(handler);
}

QCoro::Task<void> onPowerEvent(QString event, PowerEventActions actions)
{
    if (event == powerEvents::sleep) {
        co_await runStep(actions.sendExitAnnouncement, "Failed to send exit announcement");
    } else if (event == powerEvents::wokeUp) {
        co_await runStep(actions.runQuickScan, "Failed to scan after waking up");
    } else if (event == powerEvents::terminateApp) {
        co_await runStep(actions.sendExitAnnouncement, "Failed to send exit announcement");
        co_await runStep(actions.endWindow, "Failed to end window");
    }
}

void registerSleepHandler(PowerEventSource &source, PowerEventActions actions)
{
    // The task is not awaited: it starts at once and runs on after the callback returns.
    // onPowerEvent() takes its arguments by value, so it does not depend on this event reference.
    source.setHandler(
        [actions = std::move(actions)](const QString &event) { onPowerEvent(event, actions); });
}

} // namespace zarvelo::core
