// Time from one host's announcement to the other host's hello probe of it, across a veth
// link between two network namespaces (run inside the sandbox). The probe itself is not
// part of the figure: it is the HTTPS request that every discovery path ends in.
#include "core/clock.h"
#include "core/platform/network_interface_source.h"
#include "discovery/multicast/multicast_service.h"
#include "discovery/multicast/qt_multicast_socket.h"
#include "support/netns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zarvelo;

namespace {

// Stands in for the system's interface list with one made-up entry, so each service sees just its
// own end of the link.
class OneInterface final : public core::NetworkInterfaceSource
{
public:
    OneInterface(QString name, QString address)
        : m_name(std::move(name))
        , m_address(address)
    {}
    QList<core::SystemNetworkInterface> interfaces() const override
    {
        core::SystemNetworkInterface iface;
        iface.name = m_name;
        iface.isUp = iface.isRunning = iface.canMulticast = true;
        // The prefix length 24 has to agree with the /24 that main gives both ends of the link.
        iface.addresses = {core::SystemInterfaceAddress{QHostAddress(m_address), 24, true}};
        return {iface};
    }

private:
    QString m_name;
    QString m_address;
};

// Only what the listener touches: discovery on, and the time of each hello probe.
class ProbeClock final : public discovery::NearbyRegistryPort
{
public:
    core::NearbyDevicesState state;
    // Microseconds from the start of the current round to the probe. Empty means no probe yet,
    // which is what main's wait loop polls.
    std::optional<qint64> probedAt;
    // Borrowed, and dereferenced unchecked in verifyEndpoint, so it must be set before a service
    // can call in.
    QElapsedTimer *timer = nullptr;

    const core::NearbyDevicesState &nearbyState() const override { return state; }
    void registerDevice(const core::Device &) override {}
    bool removeDevice(const QString &, const QString &) override { return false; }
    void setScanningNow(bool) override {}
    void setSweepRunning(const QString &, bool) override {}
    void markSeenByUdp(const QString &) override {}
    void markSeenByMdns(const QString &) override {}
    std::optional<core::Device> deviceByFingerprint(const QString &) const override
    {
        return std::nullopt;
    }
    void suspectDeviceLost(const QString &, const QString &, int) override {}
    // The hello probe ends here: the call is timed and answered with no device, so no HTTPS
    // request is made. 1,234,567 ns is stored as 1234 us. A second call in the same round would
    // overwrite the first time.
    QCoro::Task<std::optional<core::Device>> verifyEndpoint(QString, int,
                                                            std::optional<QString>) override
    {
        probedAt = timer->nsecsElapsed() / 1000;
        co_return std::nullopt;
    }
    QCoro::Task<void> refreshKnownDevices(bool) override { co_return; }
    std::vector<core::FavoriteDevice> favorites() const override { return {}; }
    QCoro::Task<void> probeAddresses(QStringList, int, DeviceCallback) override { co_return; }
    QCoro::Task<void> probeFavorites(std::vector<core::FavoriteDevice>, DeviceCallback) override
    {
        co_return;
    }
    QCoro::Task<void> sweepAddresses(QString, QStringList, int, int, DeviceCallback) override
    {
        co_return;
    }
};

// The registry is captured by reference and has to outlive the returned service. main declares
// both registries before the services, so they are destroyed after them.
std::unique_ptr<discovery::MulticastService> makeHost(const core::Clock &clock,
                                                      discovery::NearbyRegistryPort &registry,
                                                      QString fingerprint, QString iface,
                                                      QString address)
{
    discovery::MulticastService::Inputs inputs;
    inputs.settings = [] { return core::SettingsState{}; };
    inputs.fingerprint = [fingerprint] { return fingerprint; };
    inputs.serverPort = [] { return std::optional<int>(49284); };
    inputs.registry = [&registry]() -> discovery::NearbyRegistryPort & { return registry; };
    inputs.addNetworkLog = [](const QString &) {};
    return std::make_unique<discovery::MulticastService>(
        clock, discovery::QtMulticastSocket::factory(),
        std::make_shared<OneInterface>(iface, address), inputs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    // Must come before the ip commands, so that the link and its addresses are made in a namespace
    // of this process and not in the machine's own.
    if (!test::enterOwnNetworkNamespace(&error)) {
        std::fprintf(stderr, "needs its own network namespace: %s\n", qPrintable(error));
        return 1;
    }
    test::NamedNetns far("zmcb-");
    // The chain stops at the first step that fails, leaving its message in error. The order
    // matters: an interface loses its addresses and goes down when it changes namespace, so zb1p
    // is moved first and only then given its address and brought up, from inside the far
    // namespace.
    if (!far.ok() ||
        !test::ip({"link", "add", "zb1", "type", "veth", "peer", "name", "zb1p"}, &error) ||
        !test::ip({"link", "set", "zb1p", "netns", far.name()}, &error) ||
        !test::ip({"addr", "add", "10.71.0.1/24", "dev", "zb1"}, &error) ||
        !test::ip({"link", "set", "zb1", "up"}, &error) ||
        !far.exec({"addr", "add", "10.71.0.2/24", "dev", "zb1p"}, &error) ||
        !far.exec({"link", "set", "zb1p", "up"}, &error)) {
        std::fprintf(stderr, "could not make the test link: %s\n",
                     qPrintable(far.ok() ? error : far.error()));
        return 1;
    }

    core::SteadyClock clock;
    // One timer serves both registries, and each round restarts it, so the sending and hearing
    // sides share the same zero point.
    QElapsedTimer timer;
    ProbeClock listenerRegistry;
    listenerRegistry.timer = &timer;
    ProbeClock announcerRegistry;
    announcerRegistry.timer = &timer;
    auto announcer = makeHost(clock, announcerRegistry, "a1", "zb1", "10.71.0.1");
    auto listener = makeHost(clock, listenerRegistry, "b2", "zb1p", "10.71.0.2");
    {
        // A socket belongs to the namespace its thread is in when it is created, so the listener
        // has to start inside this scope. The announcements are sent after the scope has ended,
        // from the near side.
        test::NetnsScope scope(far);
        QCoro::waitFor(listener->startMulticastListener());
    }

    std::vector<qint64> micros;
    for (int round = 0; round < 50; ++round) {
        // Without the reset, the value of the previous round would end the wait at once and be
        // counted again.
        listenerRegistry.probedAt.reset();
        timer.start();
        // waitFor runs the event loop while the sending is unfinished, so the probe may already
        // have come in when it returns. The loop below then does not run.
        QCoro::waitFor(announcer->sendAnnouncement(false, true));
        // A round without a probe gives up after 2 seconds. The 5 ms event slices do not coarsen
        // the result, because the time is taken inside the probe call.
        QDeadlineTimer deadline(2000);
        while (!listenerRegistry.probedAt && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Rounds that heard nothing are left out of the median and show only in the count printed
        // out of 50.
        if (listenerRegistry.probedAt)
            micros.push_back(*listenerRegistry.probedAt);
    }
    // Also guards the median and slowest lookups below, which need at least one entry.
    if (micros.empty()) {
        std::fprintf(stderr, "no announcement was heard\n");
        return 1;
    }
    // Sorting makes the middle entry the median and the last one the slowest. With 50 values the
    // median is index 25, the upper of the two middle ones.
    std::sort(micros.begin(), micros.end());
    std::printf("announcement to hello probe across a veth link: %zu of 50 heard, median %lld us, "
                "slowest %lld us\n",
                micros.size(), micros[micros.size() / 2], micros.back());
    return 0;
}
