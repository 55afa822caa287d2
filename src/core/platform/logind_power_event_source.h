#pragma once

#include "core/platform/power_events.h"

#include <QDBusConnection>
#include <QObject>

namespace zarvelo::core {

// logind's PrepareForSleep and PrepareForShutdown on the system bus: sleeping reports
// "sleep", waking "woke_up", a shutdown that begins "terminate_app". Without a bus, or
// without logind, it reports nothing and says so in one log line.
class LogindPowerEventSource final : public QObject, public PowerEventSource
{
    Q_OBJECT

public:
    explicit LogindPowerEventSource(QDBusConnection bus = QDBusConnection::systemBus(),
                                    QObject *parent = nullptr);
    ~LogindPowerEventSource() override;

    void setHandler(Handler handler) override;

    bool isListening() const { return m_listening; }

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);

private:
    void listen();
    void report(const QString &event);

    QDBusConnection m_bus;
    Handler m_handler;
    bool m_listening = false;
    bool m_tried = false;
};

} // namespace zarvelo::core
