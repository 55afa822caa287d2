/*
 * Tests DNS-SD over Avahi in three settings: without a bus, on the bare poll adapter, and between
 * two isolated hosts with real daemons. In the last, this process acts as host b through
 * AvahiDnsSd while a probe program acts as host a and prints JSON lines. Events reach EventLog and
 * probe output reaches ProbeTool through the Qt loop, so the tests wait with runUntil or runFor
 * rather than sleeping. Bus and daemon start separately on host b, which lets one test register
 * before its daemon exists.
 */
#include "discovery/dnssd/avahi_dns_sd.h"
#include "discovery/dnssd/avahi_qt_poll.h"
#include "discovery/dnssd/mdns_record.h"
#include "discovery/dnssd/mdns_service.h"

#include "discovery/fake_candidate_sink.h"
#include "support/async.h"
#include "support/netns_avahi.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <unistd.h>

using namespace zarvelo::discovery;
using namespace std::chrono_literals;
using ::testing::Contains;
using zarvelo::core::Logger;
using zarvelo::core::LogLevel;
using zarvelo::core::LogRecord;
using zarvelo::test::NetnsAvahi;
using zarvelo::test::runFor;
using zarvelo::test::runUntil;
using zarvelo::test::ScopedEnv;

namespace {

// Records of the "Mdns" logger while it lives.
class MdnsLogCapture
{
public:
    // Takes the place of the root listener and does not pass records on to the previous one, so
    // other loggers' records are dropped meanwhile. Captures must nest: the last one made has to
    // go first, or the wrong listener is put back.
    MdnsLogCapture()
    {
        m_previous = Logger::setRootListener([this](const LogRecord &r) {
            if (r.loggerName == QLatin1String("Mdns"))
                records.push_back(r);
        });
    }
    // The installed listener holds a pointer to this object, so it has to be replaced before the
    // object goes.
    ~MdnsLogCapture() { Logger::setRootListener(m_previous); }

    int count(LogLevel level) const
    {
        return int(std::count_if(records.begin(), records.end(),
                                 [level](const LogRecord &r) { return r.level == level; }));
    }

    std::string text() const
    {
        std::string all;
        for (const LogRecord &r : records)
            all += r.message.toStdString() + " / " + r.error.value_or("").toStdString() + "\n";
        return all;
    }

    std::vector<LogRecord> records;

private:
    Logger::Listener m_previous;
};

// Collects events in order of arrival. The handler keeps a pointer to this object, so the log must
// stay in place and outlive the registration or browse that uses it.
struct EventLog
{
    DnsSdEventHandler handler()
    {
        return [this](const DnsSdEvent &event) { events.push_back(event); };
    }
    // Gives the earliest event of the type. An empty name matches any service, which suits events
    // where the name is not what is being tested.
    std::optional<DnsSdEvent> first(DnsSdEventType type, const QString &name = {}) const
    {
        for (const DnsSdEvent &e : events) {
            if (e.type == type && (name.isEmpty() || e.service.name == name))
                return e;
        }
        return std::nullopt;
    }
    std::vector<DnsSdEvent> events;
};

// An AvahiDnsSd that talks to the daemon of one test host.
std::unique_ptr<AvahiDnsSd> dnsSdOf(const NetnsAvahi &net, const QString &host)
{
    // The override lasts for this scope, so it covers the constructor and nothing later. The bus
    // has to be chosen while the object is being built.
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", net.busAddress(host).toUtf8());
    return std::make_unique<AvahiDnsSd>();
}

DnsSdService testService(const QString &name, int port, const DnsSdTxt &txt)
{
    DnsSdService service;
    service.name = name;
    service.type = mdnsServiceType();
    service.port = port;
    service.txt = txt;
    return service;
}

} // namespace

TEST(AvahiDnsSd, withoutASystemBusDnsSdIsOffWithOneWarningAndNothingFails)
{
    // The test sandbox points DBUS_SYSTEM_BUS_ADDRESS at a socket that does not exist.
    MdnsLogCapture logs;
    AvahiDnsSd dnsSd;
    EventLog events;
    // Declared after the log and the AvahiDnsSd, so both handles are destroyed before the objects
    // they depend on.
    std::unique_ptr<DnsSdRegistration> registration;
    std::unique_ptr<DnsSdBrowse> browse;
    ASSERT_NO_THROW(registration = dnsSd.registerService(
                        testService("Alice", 49284, {{"v", "F10"}}), events.handler()));
    ASSERT_NO_THROW(browse = dnsSd.browse(mdnsServiceType(), events.handler()));
    // Gives a late event or a second warning the chance to turn up before the checks below.
    runFor(200ms);

    EXPECT_FALSE(dnsSd.isRunning());
    EXPECT_TRUE(events.events.empty());
    // Two calls were made, a registration and a browse, but the missing bus is reported once in
    // total.
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].level, LogLevel::Warning);
    EXPECT_THAT(logs.records[0].message.toStdString(), ::testing::HasSubstr("DNS-SD is off"));
}

TEST(AvahiDnsSd, refusesWhatDnsCannotCarry)
{
    AvahiDnsSd dnsSd;
    // The refusal has to be thrown by the call itself. No daemon is needed to see it, and a
    // returned registration is dropped at once.
    const auto refused = [&dnsSd](const DnsSdService &service) {
        try {
            dnsSd.registerService(service, [](const DnsSdEvent &) {});
        } catch (const DnsSdError &) {
            return true;
        }
        return false;
    };
    // A DNS label holds at most 63 bytes, so 64 letters are one too many.
    EXPECT_TRUE(refused(testService(QString(64, 'a'), 1, {})));
    EXPECT_TRUE(refused(testService("", 1, {})));
    // A TXT string holds at most 255 bytes and includes the key and the equals sign: "ip4=" takes
    // 4, so 252 characters make 256 and are refused, while 251 make exactly 255.
    EXPECT_TRUE(refused(testService("Alice", 1, {{"ip4", QString(252, '1')}})));
    EXPECT_FALSE(refused(testService("Alice", 1, {{"ip4", QString(251, '1')}})));
    EXPECT_THROW(dnsSd.browse("not a type", [](const DnsSdEvent &) {}), DnsSdError);
}

TEST(AvahiQtPoll, servesWatchesAndTimeoutsFromTheQtLoop)
{
    // Avahi callbacks are plain C functions and cannot capture, so they get at the counters and
    // the poll API through the data pointer to this struct.
    struct State
    {
        const ::AvahiPoll *api = nullptr;
        int reads = 0;
        int writes = 0;
        AvahiWatchEvent lastEvents{};
        int rearmingFired = 0;
        int disabledFired = 0;
    } state;
    AvahiQtPoll poll;
    state.api = poll.api();
    const ::AvahiPoll *api = poll.api();
    // fds[0] is the reading end and fds[1] the writing end. Both are used by a watch at the same
    // time.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    // A read watch that frees itself from its own callback.
    api->watch_new(
        api, fds[0], AVAHI_WATCH_IN,
        [](AvahiWatch *w, int fd, AvahiWatchEvent, void *data) {
            auto *s = static_cast<State *>(data);
            ++s->reads;
            // Has to be asked before the watch is freed, since w is no longer valid after that.
            s->lastEvents = s->api->watch_get_events(w);
            char c;
            (void)::read(fd, &c, 1);
            s->api->watch_free(w);
        },
        &state);
    // A write watch that stops asking for output after the first time.
    AvahiWatch *writer = api->watch_new(
        api, fds[1], AVAHI_WATCH_OUT,
        [](AvahiWatch *w, int, AvahiWatchEvent, void *data) {
            auto *s = static_cast<State *>(data);
            ++s->writes;
            // An empty pipe stays writable, so a watch that kept asking for output would be called
            // again and again. Clearing its events keeps the count at 1.
            s->api->watch_update(w, AvahiWatchEvent(0));
        },
        &state);
    // A timeout that re-arms itself once, then frees itself; one that never fires.
    struct timeval soon
    {
    };
    gettimeofday(&soon, nullptr);
    // Avahi timeouts take an absolute time, and microseconds must stay below a million. With
    // 990000 on the clock, adding 20000 gives 1010000, which becomes one second more and 10000.
    soon.tv_usec += 20000;
    if (soon.tv_usec >= 1000000) {
        soon.tv_sec += 1;
        soon.tv_usec -= 1000000;
    }
    api->timeout_new(
        api, &soon,
        [](AvahiTimeout *t, void *data) {
            auto *s = static_cast<State *>(data);
            // The first call re-arms the timeout for the present moment, so it is due at once. The
            // second call frees it, which makes two calls in all.
            if (++s->rearmingFired == 1) {
                struct timeval now
                {
                };
                gettimeofday(&now, nullptr);
                s->api->timeout_update(t, &now);
            } else {
                s->api->timeout_free(t);
            }
        },
        &state);
    AvahiTimeout *disabled = api->timeout_new(
        api, &soon, [](AvahiTimeout *, void *data) { ++static_cast<State *>(data)->disabledFired; },
        &state);
    // A null time switches the timeout off without freeing it. It had the same due time as the one
    // above, so it would have fired by the time the wait below ends.
    api->timeout_update(disabled, nullptr);

    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(runUntil([&] { return state.reads == 1 && state.rearmingFired == 2; }, 5s));
    // Makes the reading end readable again. The read watch has freed itself, so this byte must not
    // raise the count to 2.
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    // Time for anything still active by mistake to fire before the counts are compared.
    runFor(100ms);

    EXPECT_EQ(state.reads, 1);
    EXPECT_EQ(state.lastEvents, AVAHI_WATCH_IN);
    EXPECT_EQ(state.writes, 1);
    EXPECT_EQ(state.rearmingFired, 2);
    EXPECT_EQ(state.disabledFired, 0);
    // The read watch and the re-arming timeout freed themselves in their callbacks, so just these
    // two are left. The watch goes before its descriptor is closed.
    api->watch_free(writer);
    api->timeout_free(disabled);
    ::close(fds[0]);
    ::close(fds[1]);
}

// zarvelo-dnssd-probe running inside a test host; its JSON event lines are collected.
class ProbeTool
{
public:
    ProbeTool(const NetnsAvahi &net, const QString &host, const QStringList &arguments)
    {
        // Output is added as the loop delivers it, so a search sees what has arrived so far and
        // nothing newer.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_output += m_process.readAllStandardOutput(); });
        // The host's command comes back as one list with the probe and its arguments inside it.
        // Its first item is the program to start and the rest are the arguments.
        const QStringList argv =
            net.command(host, QStringList{QStringLiteral(ZARVELO_DNSSD_PROBE)} + arguments);
        m_process.start(argv.first(), argv.mid(1));
        m_process.waitForStarted();
    }
    ~ProbeTool() { stop(); }

    // Can be called more than once: a test may stop the tool early to make its services vanish,
    // and the destructor then finds it not running and returns.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks politely first and kills the process if it has not ended within five seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    std::optional<QJsonObject> find(const QString &event, const QString &name) const
    {
        // The last piece may be a line that is still arriving. It does not parse, gives an empty
        // object and matches no event, and a later search sees it complete.
        for (const QByteArray &line : m_output.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("event").toString() == event &&
                object.value("name").toString() == name)
                return object;
        }
        return std::nullopt;
    }

    // Returns nothing after 20 seconds, so callers assert on the result. A line that came earlier
    // also counts, which means this cannot wait for a second event of the same kind and name.
    std::optional<QJsonObject> waitFor(const QString &event, const QString &name)
    {
        runUntil([&] { return find(event, name).has_value(); }, 20s);
        return find(event, name);
    }

    std::string output() const { return m_output.toStdString(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Two hosts, a with its avahi-daemon and b with its bus, whose daemon each test starts.
// libdbus binds a process to one system bus for good, so this process speaks for host b
// and the probe tool for host a (the suite runs each test in a process of its own).
class AvahiBetweenHosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // The steps stop at the first failure, so the reason is not overwritten by a later step.
        // Host b gets its bus but no daemon yet.
        net = NetnsAvahi::create({"a", "b"}, &why);
        // A daemon that cannot start here (say, in a user namespace that cannot give
        // it its runtime folder) is the same case as a namespace that cannot be made.
        if (!net || !net->startAvahi("a", &why) || !net->startBus("b", &why))
            ZARVELO_SKIP_OR_FAIL(why);
    }
    void startAvahi(const QString &host)
    {
        QString why;
        ASSERT_TRUE(net->startAvahi(host, &why)) << why.toStdString();
    }

    std::unique_ptr<NetnsAvahi> net;
};

TEST_F(AvahiBetweenHosts, aServiceOfAnotherHostIsFoundResolvedWithItsTxtAndLostWhenItEnds)
{
    startAvahi("b");
    auto dnsSd = dnsSdOf(*net, "b");
    EventLog seen;
    // Declared before the call because the handler uses it to resolve what it finds. That relies
    // on Found coming from the loop after browse() has returned; until then the pointer is null.
    std::unique_ptr<DnsSdBrowse> browse;
    browse = dnsSd->browse(mdnsServiceType(), [&](const DnsSdEvent &event) {
        seen.events.push_back(event);
        if (event.type == DnsSdEventType::Found)
            browse->resolve(event.service);
    });
    // The second address is put in the TXT entry alone. It must come back in txt and stay out of
    // hostAddresses, so the two sources are seen to be kept apart.
    const QString ip4 = net->ip("a") + ",192.168.9.9";
    ProbeTool alice(*net, "a", {"register", "Alice", "49284", "v=F10", "fp=00ff", "ip4=" + ip4});

    ASSERT_TRUE(
        runUntil([&] { return seen.first(DnsSdEventType::Resolved, "Alice").has_value(); }, 20s))
        << alice.output();
    const DnsSdService resolved = seen.first(DnsSdEventType::Resolved, "Alice")->service;
    EXPECT_EQ(resolved.port, 49284);
    EXPECT_EQ(resolved.type, mdnsServiceType());
    EXPECT_EQ(resolved.hostAddresses, QStringList{net->ip("a")});
    EXPECT_EQ(resolved.txt, (DnsSdTxt{{"v", "F10"}, {"fp", "00ff"}, {"ip4", ip4}}));

    // The daemon withdraws the services of a client that goes away.
    alice.stop();
    EXPECT_TRUE(
        runUntil([&] { return seen.first(DnsSdEventType::Lost, "Alice").has_value(); }, 20s));
}

TEST_F(AvahiBetweenHosts, aNameHeldByAnotherHostIsReportedWithAvahisProposal)
{
    startAvahi("b");
    ProbeTool holder(*net, "a", {"register", "Zarvelo", "49284", "fp=aa"});
    // The name must be taken on host a before host b asks for it, or it would be open which side
    // meets the conflict.
    ASSERT_TRUE(holder.waitFor("registered", "Zarvelo")) << holder.output();

    auto dnsSd = dnsSdOf(*net, "b");
    EventLog events;
    auto late =
        dnsSd->registerService(testService("Zarvelo", 49284, {{"fp", "bb"}}), events.handler());
    ASSERT_TRUE(
        runUntil([&] { return events.first(DnsSdEventType::NameConflict).has_value(); }, 20s));
    EXPECT_EQ(events.first(DnsSdEventType::NameConflict)->alternativeName, "Zarvelo #2");
    // The proposal is reported and not adopted: no registration under another name follows by
    // itself.
    EXPECT_FALSE(events.first(DnsSdEventType::Registered));
}

TEST_F(AvahiBetweenHosts, peersAdvertiseEachOtherAndAFoundPeerIsProbedThenSuspectedWhenItLeaves)
{
    startAvahi("b");
    const QString fpA = QStringLiteral("aaaa000000000000000000000000000000000001");
    const QString fpB = QStringLiteral("bbbb000000000000000000000000000000000002");
    auto dnsSd = dnsSdOf(*net, "b");
    fakes::FakeCandidateSink sink;
    // The sink answers for Alice's address with her own fingerprint, which lets the probe end as
    // verified.
    sink.answers[net->ip("a")] = MdnsPeer{net->ip("a"), fpA};
    QStringList peerLog;
    MdnsService::Inputs inputs;
    inputs.alias = [] { return QStringLiteral("Bob"); };
    inputs.fingerprint = [fpB] { return fpB; };
    inputs.localIps = [this] { return QStringList{net->ip("b")}; };
    inputs.discoverable = [] { return true; };
    inputs.addNetworkLog = [&peerLog](const QString &line) { peerLog.append(line); };
    // The service works on dnsSd and sink by name from this scope and is declared after them, so
    // it is destroyed first.
    MdnsService service(*dnsSd, sink, inputs);
    QCoro::waitFor(service.startMdnsAdvertise(49300));
    QCoro::waitFor(service.startMdnsBrowse());

    ProbeTool browser(*net, "a", {"browse"});
    ProbeTool alice(*net, "a",
                    {"register", "Alice", "49284", "v=F10", "fp=" + fpA, "ip4=" + net->ip("a")});

    // Host a sees this device's record.
    const auto bob = browser.waitFor("resolved", "Bob");
    ASSERT_TRUE(bob) << browser.output();
    EXPECT_EQ(bob->value("port").toInt(), 49300);
    // Host a has to see the address of host b here, both as the resolved address and in the ip4
    // entry.
    EXPECT_EQ(bob->value("addresses").toArray().first().toString(), net->ip("b"));
    EXPECT_EQ(bob->value("txt").toObject(),
              (QJsonObject{{"v", "F10"}, {"fp", fpB}, {"ip4", net->ip("b")}}));

    // This device finds Alice, probes her address with her fingerprint, and makes her a
    // suspect once her service is gone.
    ASSERT_TRUE(runUntil([&] { return !sink.seen.isEmpty(); }, 20s));
    EXPECT_EQ(sink.probes.first(), net->ip("a") + ":49284 " + fpA);
    EXPECT_THAT(peerLog, Contains("[mDNS] Verified Alice at " + net->ip("a") + ":49284"));
    alice.stop();
    ASSERT_TRUE(runUntil([&] { return !sink.suspects.isEmpty(); }, 20s));
    // Comparing the whole list also shows that Alice became a suspect once and nobody else did.
    EXPECT_EQ(sink.suspects, QStringList{fpA + " " + net->ip("a") + ":49284"});
    EXPECT_THAT(peerLog, Contains("[mDNS] Lost Alice at " + net->ip("a")));
}

TEST_F(AvahiBetweenHosts, whatWasRegisteredIsPublishedWheneverTheDaemonComesUp)
{
    MdnsLogCapture logs;
    auto dnsSd = dnsSdOf(*net, "b");
    EventLog published;
    // Registered while host b has a bus but no daemon. The request has to be kept until the daemon
    // appears, and the handle has to live through the whole test.
    auto registration = dnsSd->registerService(
        testService("Late", 49300, {{"v", "F10"}, {"fp", "0a0b"}}), published.handler());
    runFor(200ms);
    EXPECT_FALSE(dnsSd->isRunning());

    ProbeTool browser(*net, "a", {"browse"});
    startAvahi("b");
    const auto late = browser.waitFor("resolved", "Late");
    ASSERT_TRUE(late) << browser.output();
    EXPECT_EQ(late->value("port").toInt(), 49300);
    EXPECT_EQ(late->value("txt").toObject().value("fp").toString(), "0a0b");
    // The browser on the other host may see the service before this client has handled
    // the daemon's own notices; give the loop a moment to catch up.
    EXPECT_TRUE(runUntil([&] { return dnsSd->isRunning(); }, 5s));
    EXPECT_TRUE(runUntil([&] { return bool(published.first(DnsSdEventType::Registered)); }, 5s));
    EXPECT_EQ(logs.count(LogLevel::Warning), 1); // not running yet
    EXPECT_EQ(logs.count(LogLevel::Info), 1);    // running now

    // A restarted daemon gets the service again.
    net->stopAvahi("b");
    ASSERT_TRUE(runUntil([&] { return !dnsSd->isRunning(); }, 20s));
    // The other host must have seen the service go before the daemon returns, so that the next
    // resolved line really belongs to the second publication.
    ASSERT_TRUE(browser.waitFor("lost", "Late")) << browser.output();
    startAvahi("b");
    ASSERT_TRUE(runUntil(
        [&] {
            // The first and last places of the word differ once it occurs twice. waitFor would not
            // do, because the line from the first publication is still in the output.
            const std::string out = browser.output();
            return out.find("\"resolved\"") != out.rfind("\"resolved\"");
        },
        20s))
        << browser.output() << logs.text();
    EXPECT_EQ(logs.count(LogLevel::Warning), 2); // went away
    EXPECT_EQ(logs.count(LogLevel::Info), 2);    // back
}
