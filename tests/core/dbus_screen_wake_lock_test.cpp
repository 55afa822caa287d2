/*
 * Runs the wake lock against a fake screen saver service on a private D-Bus daemon, not on the
 * user's session bus. PrivateBus starts the daemon and learns its address; one connection then
 * offers the fake service and a second one is handed to the lock. The fake records each Inhibit
 * and answers with a cookie, and records the cookies given back through UnInhibit. Answers arrive
 * through the event loop, so the tests wait with runUntil before they check.
 */
#include "core/platform/dbus_screen_wake_lock.h"
#include "support/async.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zarvelo;
using test::runUntil;

namespace {

// The desktop's screen saver service, answering on a private bus.
class FakeScreenSaver final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    // Returning false tells QtDBus that the message was not handled, and the caller then gets an
    // error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == "Inhibit") {
            inhibits << message.arguments();
            // The call is already recorded when the cookie is computed, so the first one is 41 + 1
            // = 42 and the second 43. The explicit quint32 fixes the type on the wire as an
            // unsigned 32-bit number.
            connection.send(message.createReply(
                QVariantList{QVariant::fromValue(quint32(41 + inhibits.size()))}));
            return true;
        }
        if (message.member() == "UnInhibit") {
            released << message.arguments().value(0).toUInt();
            return true;
        }
        return false;
    }

    QList<QVariantList> inhibits;
    QList<quint32> released;
};

// A session bus of this test alone; the daemon is stopped by its handle.
struct PrivateBus
{
    // Holds the daemon's socket. The destructor stops the daemon before the members, and with them
    // this folder, are destroyed.
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    bool start()
    {
        // With --nofork the daemon stays the direct child of QProcess, so terminate() reaches it.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                                     "--address=unix:path=" + dir.filePath("bus")});
        // The address is printed once the daemon is up, so a whole line must have arrived before
        // it is read.
        if (!daemon.waitForStarted(5000) || !runUntil([&] { return daemon.canReadLine(); }))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

} // namespace

TEST(ScreenWakeLock, withoutASessionBusThereIsNoLockAndNoError)
{
    core::DBusScreenWakeLock lock(
        "Zarvelo", "File transfer in progress",
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
    lock.acquire();
    // Gives a failure that is reported late time to arrive before the state is checked.
    test::runFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(lock.isHeld());
    // A release without a held lock must do no harm.
    lock.release();
}

TEST(ScreenWakeLock, theScreenSaverIsInhibitedUntilReleasedAndALateAnswerIsUndone)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
    // The names "service" and "client" keep the two ends on separate connections within one
    // process.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, "service");
    ASSERT_TRUE(service.isConnected());
    FakeScreenSaver saver;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object.
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));

    core::DBusScreenWakeLock lock("Zarvelo", "File transfer in progress",
                                  QDBusConnection::connectToBus(bus.address, "client"));
    lock.acquire();
    ASSERT_TRUE(runUntil([&] { return lock.isHeld(); }));
    ASSERT_EQ(saver.inhibits.size(), 1);
    EXPECT_EQ(saver.inhibits[0], (QVariantList{"Zarvelo", "File transfer in progress"}));
    lock.release();
    ASSERT_TRUE(runUntil([&] { return saver.released.size() == 1; }));
    EXPECT_EQ(saver.released[0], 42u);

    // Released before the service answered: the cookie that arrives is given back.
    lock.acquire();
    // Nothing runs the event loop between the two calls, so the answer cannot have been handled
    // yet.
    lock.release();
    ASSERT_TRUE(runUntil([&] { return saver.released.size() == 2; }));
    // The second cookie, 41 + 2; the first one is not given back again.
    EXPECT_EQ(saver.released[1], 43u);
    EXPECT_FALSE(lock.isHeld());
}
