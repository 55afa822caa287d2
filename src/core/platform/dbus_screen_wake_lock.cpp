/*
 * Keeps the screen awake by obtaining a cookie from the screen saver service and handing it back
 * once the lock is dropped. acquire() and release() record the wish in m_wanted; the answer to
 * Inhibit arrives later, and its handler keeps or returns the cookie according to that wish.
 * m_pending and m_cookie together ensure that at most one inhibition is requested or held at a
 * time.
 */
#include "core/platform/dbus_screen_wake_lock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zarvelo::core {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

DBusScreenWakeLock::DBusScreenWakeLock(QString applicationName, QString reason,
                                       QDBusConnection connection)
    : m_applicationName(std::move(applicationName))
    , m_reason(std::move(reason))
    , m_connection(std::move(connection))
{}

DBusScreenWakeLock::~DBusScreenWakeLock()
{
    if (m_cookie)
        unInhibit(*m_cookie);
}

void DBusScreenWakeLock::acquire()
{
    m_wanted = true;
    // With acquire, release, acquire before the first answer, m_pending stops a second Inhibit,
    // and the one cookie is kept because m_wanted is true again.
    if (!m_cookie && !m_pending)
        inhibit();
}

void DBusScreenWakeLock::release()
{
    m_wanted = false;
    // Emptying m_cookie here means a repeated release() sends nothing.
    if (auto cookie = std::exchange(m_cookie, std::nullopt))
        unInhibit(*cookie);
}

void DBusScreenWakeLock::inhibit()
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << m_applicationName << m_reason;
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), m_context.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_context.get(),
                     [this](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         m_pending = false;
                         QDBusPendingReply<quint32> reply = *finished;
                         // m_cookie stays empty after an error, so a later acquire() asks again.
                         if (reply.isError())
                             return;
                         if (m_wanted)
                             m_cookie = reply.value();
                         else
                             unInhibit(reply.value());
                     });
}

void DBusScreenWakeLock::unInhibit(quint32 cookie)
{
    if (!m_connection.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    m_connection.send(call);
}

} // namespace zarvelo::core
