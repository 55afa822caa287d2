#pragma once

#include "core/platform/screen_wake_lock.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

#include <optional>

namespace zarvelo::core {

// org.freedesktop.ScreenSaver Inhibit / UnInhibit on the session bus. Without a bus, or
// when the call fails, there is no lock and no error: a transfer must never fail for it.
class DBusScreenWakeLock final : public ScreenWakeLock
{
public:
    DBusScreenWakeLock(QString applicationName, QString reason,
                       QDBusConnection connection = QDBusConnection::sessionBus());
    ~DBusScreenWakeLock() override;

    // Neither call waits for the bus: an answer that comes after the lock is no longer
    // wanted is undone at once.
    void acquire() override;
    void release() override;

    bool isHeld() const { return m_cookie.has_value(); }

private:
    void inhibit();
    void unInhibit(quint32 cookie);

    QString m_applicationName;
    QString m_reason;
    QDBusConnection m_connection;
    bool m_wanted = false;
    bool m_pending = false;
    std::optional<quint32> m_cookie;
    // Answers arriving after destruction find this gone.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace zarvelo::core
