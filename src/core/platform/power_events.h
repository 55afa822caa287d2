#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zarvelo::core {

// The texts a power-event source reports.
namespace powerEvents {
inline const QString sleep = QStringLiteral("sleep");
inline const QString wokeUp = QStringLiteral("woke_up");
inline const QString terminateApp = QStringLiteral("terminate_app");
} // namespace powerEvents

// Tells when the system is about to sleep, has woken up, or wants the program to end.
// A source whose system service is missing reports nothing.
class PowerEventSource
{
public:
    using Handler = std::function<void(const QString &event)>;
    virtual ~PowerEventSource() = default;
    // Starts reporting to `handler`; a later call replaces it, null stops the reports.
    virtual void setHandler(Handler handler) = 0;
};

// Several sources reporting to one handler.
class CombinedPowerEventSource final : public PowerEventSource
{
public:
    explicit CombinedPowerEventSource(std::vector<std::unique_ptr<PowerEventSource>> sources);
    void setHandler(Handler handler) override;

private:
    std::vector<std::unique_ptr<PowerEventSource>> m_sources;
};

struct PowerEventActions
{
    std::function<QCoro::Task<void>()> sendExitAnnouncement;
    std::function<QCoro::Task<void>()> runQuickScan;
    // Ends the window and with it the program.
    std::function<QCoro::Task<void>()> endWindow;
};

// Sleep: the peers are told this device leaves. Waking: a quick scan. Termination: the
// peers are told, then the window ends, even when telling them failed, so the program
// never outlives a request to end. A failure is logged and ends this call only.
QCoro::Task<void> onPowerEvent(QString event, PowerEventActions actions);

// Lets `source` run onPowerEvent for each event it reports.
void registerSleepHandler(PowerEventSource &source, PowerEventActions actions);

} // namespace zarvelo::core

#include "core/state_container.h"

namespace zarvelo::core {

// logind on the system bus and SIGTERM, each quietly absent where it cannot be had.
extern const Provider<PowerEventSource> powerEventSourceProvider;

} // namespace zarvelo::core
