/*
 * Turns two logind signals on the system bus into power-event texts for one handler. The first
 * non-null handler triggers the one subscription attempt; after that each signal arrives in a
 * slot, which picks the event text and hands it to report(). The handler is looked up for each
 * signal, so replacing it needs no new subscription.
 */
#include "core/platform/logind_power_event_source.h"

#include "core/logger.h"

#include <QDBusError>

namespace zarvelo::core {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindPowerEventSource::LogindPowerEventSource(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{}

LogindPowerEventSource::~LogindPowerEventSource()
{
    // One successful subscription is enough to set this, so one of the two disconnects may find
    // nothing to undo.
    if (m_listening) {
        m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                         SLOT(onPrepareForSleep(bool)));
        m_bus.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), this,
                         SLOT(onPrepareForShutdown(bool)));
    }
}

void LogindPowerEventSource::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (m_handler && !m_tried)
        listen();
}

void LogindPowerEventSource::listen()
{
    // Set before the bus is checked, so a failed attempt counts as well: later setHandler() calls
    // neither retry nor log again.
    m_tried = true;
    const Logger log(QStringLiteral("PowerEvents"));
    if (!m_bus.isConnected()) {
        log.info(QStringLiteral("No system bus, sleep and shutdown are not watched: ") +
                 m_bus.lastError().message());
        return;
    }
    const bool sleep = m_bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"),
                                     this, SLOT(onPrepareForSleep(bool)));
    const bool shutdown =
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForShutdown"), this,
                      SLOT(onPrepareForShutdown(bool)));
    m_listening = sleep || shutdown;
    if (!sleep || !shutdown)
        log.info(QStringLiteral("Cannot watch logind: ") + m_bus.lastError().message());
}

void LogindPowerEventSource::onPrepareForSleep(bool start)
{
    report(start ? powerEvents::sleep : powerEvents::wokeUp);
}

void LogindPowerEventSource::onPrepareForShutdown(bool start)
{
    // A shutdown that was called off needs nothing.
    if (start)
        report(powerEvents::terminateApp);
}

void LogindPowerEventSource::report(const QString &event)
{
    // A null handler drops the event while the subscription stays in place.
    if (m_handler)
        m_handler(event);
}

} // namespace zarvelo::core
