#include "core/platform/logind_power_event_source.h"
#include "core/platform/power_events.h"
#include "core/platform/termination_signal_source.h"
#include "settings_fakes.h"
#include "support/async.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace zarvelo;
using namespace zarvelo::core;
using namespace zarvelo::test;

namespace {

// Counts what the handler did, in order; the steps named in `failing` throw.
struct Actions
{
    QStringList done;
    QStringList failing;

    std::function<QCoro::Task<void>()> step(QString name)
    {
        return [this, name]() -> QCoro::Task<void> {
            done << name;
            if (failing.contains(name))
                throw std::runtime_error("step failed");
            co_return;
        };
    }
    PowerEventActions actions()
    {
        return {step(QStringLiteral("announce")), step(QStringLiteral("quickScan")),
                step(QStringLiteral("endWindow"))};
    }
};

TEST(PowerEvents, EachEventRunsItsOwnSteps)
{
    struct Case
    {
        QString event;
        QStringList failing;
        QStringList done;
    } cases[] = {
        {"sleep", {}, {"announce"}},
        {"woke_up", {}, {"quickScan"}},
        {"terminate_app", {}, {"announce", "endWindow"}},
        {"terminate_app", {"announce"}, {"announce", "endWindow"}},
        {"hibernate", {}, {}},
        {"", {}, {}},
    };
    for (const Case &c : cases) {
        Actions actions;
        actions.failing = c.failing;
        awaitTask(onPowerEvent(c.event, actions.actions()));
        EXPECT_EQ(actions.done, c.done) << c.event.toStdString();
    }
}

TEST(PowerEvents, AFailingStepEndsOnlyThatEventsHandling)
{
    LogCapture logs;
    Actions actions;
    actions.failing = {QStringLiteral("quickScan")};
    awaitTask(onPowerEvent(QStringLiteral("woke_up"), actions.actions()));
    awaitTask(onPowerEvent(QStringLiteral("sleep"), actions.actions()));
    EXPECT_EQ(actions.done, (QStringList{"quickScan", "announce"}));
    EXPECT_TRUE(logs.allText().contains(QStringLiteral("Failed to scan after waking up")));
}

// A private message bus, so logind's signals can be sent by the test itself.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString dir = makeTempDir(QStringLiteral("bus"));
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:path=") + dir + QStringLiteral("/bus")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    QDBusConnection connect(const QString &name)
    {
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QProcess m_daemon;
};

bool sendLogindSignal(QDBusConnection &bus, const QString &member, bool start)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), member);
    signal << start;
    return bus.send(signal);
}

TEST(PowerEvents, LogindSleepWakeAndShutdownBecomeThePowerEvents)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));

    LogindPowerEventSource source(bus.connect(QStringLiteral("program")));
    QStringList events;
    source.setHandler([&](const QString &event) { events << event; });
    ASSERT_TRUE(source.isListening());

    // Only the owner of logind's name is believed.
    sendLogindSignal(impostor, QStringLiteral("PrepareForSleep"), true);
    sendLogindSignal(logind, QStringLiteral("PrepareForSleep"), true);
    sendLogindSignal(logind, QStringLiteral("PrepareForSleep"), false);
    sendLogindSignal(logind, QStringLiteral("PrepareForShutdown"), false);
    sendLogindSignal(logind, QStringLiteral("PrepareForShutdown"), true);
    EXPECT_TRUE(runUntil([&] { return events.size() >= 3; }));
    runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(events, (QStringList{"sleep", "woke_up", "terminate_app"}));

    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST(PowerEvents, WithoutASystemBusLogindIsQuietlyNotWatched)
{
    LogCapture logs;
    LogindPowerEventSource source(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/run/zarvelo/no-such-bus"), QStringLiteral("dead")));
    source.setHandler([](const QString &) {});
    source.setHandler([](const QString &) {});
    EXPECT_FALSE(source.isListening());
    EXPECT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.warnings(), 0);
}

TEST(PowerEvents, SigtermBecomesOneTerminateEventAndThePreviousDispositionReturns)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGTERM, &ignore, &before), 0);

    QStringList events;
    {
        TerminationSignalSource source;
        struct sigaction current = {};
        sigaction(SIGTERM, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << "the signal is left alone until someone listens";

        source.setHandler([&](const QString &event) { events << event; });
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        EXPECT_TRUE(runUntil([&] { return !events.isEmpty(); }));
        runFor(std::chrono::milliseconds(50));
        EXPECT_EQ(events, QStringList{"terminate_app"});

        std::raise(SIGTERM);
        EXPECT_TRUE(runUntil([&] { return events.size() == 2; }));
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigaction(SIGTERM, &before, nullptr);
}

TEST(PowerEvents, RegisteredHandlerRunsTheStepsForEachReportedEvent)
{
    struct ManualSource final : PowerEventSource
    {
        Handler handler;
        void setHandler(Handler h) override { handler = std::move(h); }
    } source;
    Actions actions;
    registerSleepHandler(source, actions.actions());
    ASSERT_TRUE(source.handler);
    source.handler(QStringLiteral("sleep"));
    source.handler(QStringLiteral("woke_up"));
    EXPECT_TRUE(runUntil([&] { return actions.done.size() == 2; }));
    EXPECT_EQ(actions.done, (QStringList{"announce", "quickScan"}));
}

} // namespace
