/*
 * Checks the host channel that answers method calls inside the process, and the two helpers that
 * ask a channel about the window. Calls go in by method name and come back as a QVariant or a
 * HostChannelError. The channel tests feed it a fake interface source and a scripted window, while
 * the helper tests replace the whole channel with a fake whose answers and failures are set by
 * method name.
 */
#include "core/platform/host_window_calls.h"
#include "core/platform/local_host_channel.h"
#include "support/await_task.h"
#include "support/fake_host_channel.h"
#include "support/fake_network_interfaces.h"

#include <QCoroTask>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace zarvelo;
using zarvelo::test::FakeHostChannel;
using zarvelo::test::FakeNetworkInterfaceSource;

namespace {

// Starts out on top, the opposite of the answer given without a window, so a true answer can only
// have come from this object.
class ScriptedWindow final : public core::HostWindow
{
public:
    int centred = 0;
    bool onTop = true;
    void centerWindow() override { ++centred; }
    bool isAppWindowOnTop() override { return onTop; }
};

// Waits for the task, so a failed call surfaces here as the exception the tests expect.
QVariant call(core::HostChannel &channel, const QString &method)
{
    return test::awaitTask(channel.invokeMethod(method));
}

} // namespace

TEST(LocalHostChannel, answersInterfaceAddressesWithRealPrefixCarrierAndLifetime)
{
    auto source = std::make_shared<FakeNetworkInterfaceSource>();
    auto cable = FakeNetworkInterfaceSource::up(
        QStringLiteral("eth0"), 2,
        {FakeNetworkInterfaceSource::address(QStringLiteral("192.168.1.20"), 24),
         FakeNetworkInterfaceSource::address(QStringLiteral("192.168.1.30"), 24, false)});
    auto unplugged = FakeNetworkInterfaceSource::up(
        QStringLiteral("eth1"), 3,
        {FakeNetworkInterfaceSource::address(QStringLiteral("10.0.0.5"), -1)});
    // The interface stays up but has no carrier, which is what must turn isUp to false in the
    // answer.
    unplugged.isRunning = false;
    source->list = {cable, unplugged};
    core::LocalHostChannel channel(source);

    const QVariantList maps =
        call(channel, core::hostMethods::getNetworkInterfaceAddresses).toList();

    // The answer is a flat list with one map for each address, not for each interface: two from
    // eth0 and one from eth1, in the order of the source.
    ASSERT_EQ(maps.size(), 3);
    const QVariantMap first = maps[0].toMap();
    EXPECT_EQ(first.value("address"), QVariant(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(first.value("interfaceName"), QVariant(QStringLiteral("eth0")));
    EXPECT_EQ(first.value("interfaceIndex"), QVariant(2));
    EXPECT_EQ(first.value("prefixLength"), QVariant(24));
    EXPECT_EQ(first.value("isUp"), QVariant(true));
    EXPECT_EQ(first.value("isPreferred"), QVariant(true));
    EXPECT_EQ(maps[1].toMap().value("isPreferred"), QVariant(false)) << "deprecated address";
    const QVariantMap third = maps[2].toMap();
    EXPECT_EQ(third.value("isUp"), QVariant(false)) << "no carrier means not up";
    EXPECT_EQ(third.value("prefixLength"), QVariant(-1)) << "unknown prefix stays an integer";
}

TEST(LocalHostChannel, aFailingInterfaceListFailsTheCall)
{
    auto source = std::make_shared<FakeNetworkInterfaceSource>();
    source->failWith = QStringLiteral("netlink refused");
    core::LocalHostChannel channel(source);

    EXPECT_THROW(call(channel, core::hostMethods::getNetworkInterfaceAddresses),
                 core::HostChannelError);
}

TEST(LocalHostChannel, windowMethodsUseTheRegisteredWindowAndHaveNoWindowAnswersBefore)
{
    core::LocalHostChannel channel(std::make_shared<FakeNetworkInterfaceSource>());
    // Without a window the question is answered with false and the centre request does nothing;
    // neither counts as an error.
    EXPECT_EQ(call(channel, core::hostMethods::isAppWindowOnTop), QVariant(false));
    EXPECT_NO_THROW(call(channel, core::hostMethods::centerWindow));

    auto window = std::make_shared<ScriptedWindow>();
    channel.setWindow(window);
    EXPECT_EQ(call(channel, core::hostMethods::isAppWindowOnTop), QVariant(true));
    call(channel, core::hostMethods::centerWindow);
    EXPECT_EQ(window->centred, 1);

    // Passing null takes the window away again and brings back the answer given before one was
    // set.
    channel.setWindow(nullptr);
    EXPECT_EQ(call(channel, core::hostMethods::isAppWindowOnTop), QVariant(false));
}

TEST(LocalHostChannel, methodsOfOtherPlatformsFailAsNotImplemented)
{
    core::LocalHostChannel channel(std::make_shared<FakeNetworkInterfaceSource>());
    // Known names without an implementation here and a name nobody defined must fail alike. The
    // flag is checked as well as the type, because a failing interface list throws
    // HostChannelError too.
    for (const QString &method :
         {core::hostMethods::launchAtLoginIsEnabled, core::hostMethods::launchAtLoginEnable,
          core::hostMethods::getAppGroupDirectory, QStringLiteral("noSuchMethod")}) {
        try {
            call(channel, method);
            ADD_FAILURE() << method.toStdString() << " answered";
        } catch (const core::HostChannelError &e) {
            EXPECT_TRUE(e.notImplemented()) << method.toStdString();
        }
    }
}

TEST(HostWindowCalls, windowOnTopFallsBackToFocusOnlyWhenTheCallFails)
{
    struct Case
    {
        const char *what;
        std::optional<QVariant> answer; // none: the call fails
        bool hasFocus;
        bool expected;
    };
    // An answer wins over focus, even an empty one: with an invalid QVariant and focus held, the
    // result is still false. Focus decides only in the last two rows, where the call itself fails.
    const Case cases[] = {
        {"true answer", QVariant(true), false, true},
        {"false answer ignores focus", QVariant(false), true, false},
        {"no value counts as false", QVariant(), true, false},
        {"failure with focus", std::nullopt, true, true},
        {"failure without focus", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        FakeHostChannel channel;
        if (c.answer)
            channel.answers[core::hostMethods::isAppWindowOnTop] = *c.answer;
        else
            channel.failures[core::hostMethods::isAppWindowOnTop] = QStringLiteral("gone");
        // The lambda refers to the loop's current case, which is fine because the task is awaited
        // within the same statement.
        const bool onTop =
            test::awaitTask(core::askIsAppWindowOnTop(channel, [&] { return c.hasFocus; }));
        EXPECT_EQ(onTop, c.expected) << c.what;
    }
}

TEST(HostWindowCalls, aFailedCentreRequestIsIgnored)
{
    FakeHostChannel channel;
    channel.failures[core::hostMethods::centerWindow] = QStringLiteral("no display");
    EXPECT_NO_THROW(test::awaitTask(core::requestCenterWindow(channel)));
    // The recorded call shows that the request was really sent; without this check, a helper that
    // did nothing would pass as well.
    EXPECT_EQ(channel.calls, QStringList{core::hostMethods::centerWindow});
}
