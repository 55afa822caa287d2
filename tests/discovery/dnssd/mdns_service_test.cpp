/*
 * Drives MdnsService against an in-memory DNS-SD platform and candidate sink, so each test decides
 * which network events arrive and which addresses answer. The fixture builds a service whose
 * inputs read fixture fields, and a test then starts advertising or browsing, delivers events and
 * checks what was recorded. Results show up in four places: the platform's registrations and
 * browses, the sink's probes, seen and suspects, the peerLog lines, and the captured warnings. A
 * browse must be running before browseEvent is used. Unless a ProbeGate is set, fake probes finish
 * without suspending, so assertions can follow an event directly.
 */
#include "discovery/dnssd/mdns_service.h"

#include "discovery/fake_candidate_sink.h"
#include "discovery/fake_dns_sd.h"
#include "support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/async.h"

#include <qcoro/qcorotask.h>

using namespace zarvelo::discovery;
using namespace zarvelo::discovery::fakes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zarvelo::core::Logger;
using zarvelo::core::LogLevel;
using zarvelo::core::LogRecord;

namespace {

const QString kOwnFp = QStringLiteral("00aa11bb22cc33dd44ee55ff6677889900aabbcc");
// Lower-case hex on purpose: tests pass kBobFp.toUpper() to present the same fingerprint in
// another spelling.
const QString kBobFp = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

class MdnsServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listener captures this fixture, so the previous one is kept and put back in
        // TearDown. It goes in before the service is built, so that log records made during
        // construction are captured too.
        m_previousListener = Logger::setRootListener([this](const LogRecord &r) {
            if (r.loggerName == QLatin1String("Mdns"))
                warnings.push_back(r);
        });
        // The callbacks capture the fixture and not copies of its values, so a test can change
        // alias, localIps or discoverable after SetUp and the next call of the callback returns
        // the new value.
        MdnsService::Inputs inputs;
        inputs.alias = [this] { return alias; };
        inputs.fingerprint = [] { return kOwnFp; };
        inputs.localIps = [this] { return localIps; };
        inputs.discoverable = [this] { return discoverable; };
        inputs.addNetworkLog = [this](const QString &line) { peerLog.append(line); };
        service = std::make_unique<MdnsService>(dnsSd, sink, inputs);
    }
    void TearDown() override
    {
        // The service goes first, while the fakes, the input fields and the listener it may still
        // use are in place. Restoring the listener first would lose anything logged during
        // destruction.
        service.reset();
        Logger::setRootListener(m_previousListener);
    }

    // Blocks until the coroutine has finished while an event loop keeps running, so the lines
    // after it see the completed start or stop.
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

    // Bob offers 10.0.0.9, 192.168.1.40 and 169.254.3.3 on port 49300.
    static DnsSdService bob(const DnsSdTxt &txt = {{"v", "F10"},
                                                   {"fp", kBobFp},
                                                   {"ip4", "10.0.0.9,192.168.1.40,169.254.3.3"}})
    {
        // Called as bob() this carries the full default TXT record, while bob({}) passes an empty
        // one, as for events that bring no resolved data.
        DnsSdService s;
        s.name = QStringLiteral("Bob");
        s.type = QStringLiteral("_vondex-kimbrosa._tcp");
        s.domain = QStringLiteral("local");
        s.port = 49300;
        s.txt = txt;
        return s;
    }

    // Lets the held probes answer and their verifications finish.
    void openGate(ProbeGate &gate)
    {
        // Opening only emits a signal and leaves no open state behind, so a probe that starts
        // waiting later needs another call. The 50 ms give the resumed coroutines time to run to
        // their end.
        gate.open();
        zarvelo::test::runFor(std::chrono::milliseconds(50));
    }

    void browseEvent(DnsSdEventType type, const DnsSdService &s)
    {
        // Needs a running browse: activeBrowse() returns null when there is none, and deliver
        // dereferences it. Events for an ended browse go through FakeDnsSd::deliver with a pointer
        // saved earlier.
        FakeDnsSd::deliver(dnsSd.activeBrowse(), DnsSdEvent{type, s, {}, {}});
    }

    std::vector<QString> warningTexts() const
    {
        // The listener stores records of every level, so the filter sits here. Each text is
        // "message / error", with nothing after the slash when the record has no error.
        std::vector<QString> texts;
        for (const LogRecord &r : warnings) {
            if (r.level == LogLevel::Warning)
                texts.push_back(r.message + QStringLiteral(" / ") + r.error.value_or(QString()));
        }
        return texts;
    }

    // The fakes and input fields are declared before the service, so they are destroyed after it
    // even if TearDown did not reset it.
    FakeDnsSd dnsSd;
    FakeCandidateSink sink;
    QString alias = QStringLiteral("Alice");
    QStringList localIps{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    bool discoverable = true;
    QStringList peerLog;
    std::vector<LogRecord> warnings;
    std::unique_ptr<MdnsService> service;

private:
    Logger::Listener m_previousListener;
};

} // namespace

TEST_F(MdnsServiceTest, advertisingPublishesThisDeviceOnceUntilStopped)
{
    run(service->startMdnsAdvertise(49284));
    run(service->startMdnsAdvertise(49284));

    // An ASSERT, because the next lines index the vector and must not run when it is empty.
    ASSERT_EQ(dnsSd.registrations.size(), 1u);
    const DnsSdService published = dnsSd.registrations[0]->service;
    EXPECT_EQ(published.name, "Alice");
    EXPECT_EQ(published.port, 49284);
    // The ip4 entry joins localIps with commas in their given order.
    EXPECT_EQ(published.txt,
              (DnsSdTxt{{"v", "F10"}, {"fp", kOwnFp}, {"ip4", "192.168.1.20,10.0.0.5"}}));

    run(service->stopMdnsAdvertise());
    run(service->stopMdnsAdvertise());
    // The fake keeps ended registrations in its list, so the record can still be read here. The
    // single stop line in the log shows that the second stop did nothing.
    EXPECT_FALSE(dnsSd.registrations[0]->active);
    EXPECT_THAT(peerLog,
                ElementsAre("[mDNS] Advertising \"Alice\" on _vondex-kimbrosa._tcp port 49284",
                            "[mDNS] Stopped advertising \"Alice\""));
}

TEST_F(MdnsServiceTest, aNameConflictReadvertisesUnderTheProposedName)
{
    // 63 bytes is the longest label DNS allows, so any suffix added to this alias forces the
    // service to shorten the name.
    alias = QString(63, QLatin1Char('a'));
    run(service->startMdnsAdvertise(49284));
    // Holding the record lets the test watch it become inactive and send it an event after the
    // service has dropped it.
    const auto first = dnsSd.activeRegistration();
    FakeDnsSd::deliver(first, DnsSdEvent{DnsSdEventType::NameConflict,
                                         first->service,
                                         {},
                                         QString(61, QLatin1Char('a')) + " #2"});

    // A start while the new name waits does not publish the old one again.
    run(service->startMdnsAdvertise(49284));
    // The new name is not published at once, so the test waits for the old registration to be
    // withdrawn. Exactly two records in total then prove that the extra start added none.
    ASSERT_TRUE(zarvelo::test::runUntil([&] { return !first->active; }));
    ASSERT_EQ(dnsSd.activeRegistrationCount(), 1);
    ASSERT_EQ(dnsSd.registrations.size(), 2u);
    const QString renamed = QString(61, QLatin1Char('a')) + " #";
    const auto second = dnsSd.activeRegistration();
    // The proposal is 61 letters plus " #2", which makes 64 bytes. Cutting it to 63 drops the
    // final 2 and leaves a name ending in " #".
    EXPECT_EQ(second->service.name, renamed); // cut to 63 bytes
    EXPECT_EQ(second->service.txt, first->service.txt);
    EXPECT_EQ(second->service.port, 49284);

    // A late event of the withdrawn registration changes nothing.
    FakeDnsSd::deliver(first, DnsSdEvent{DnsSdEventType::NameConflict, first->service, {}, "x"});
    EXPECT_EQ(dnsSd.activeRegistration(), second);

    run(service->stopMdnsAdvertise());
    EXPECT_THAT(
        peerLog,
        ElementsAre("[mDNS] Advertising \"" + alias + "\" on _vondex-kimbrosa._tcp port 49284",
                    "[mDNS] Advertise name already exists: " + alias,
                    "[mDNS] Advertising \"" + renamed + "\" on _vondex-kimbrosa._tcp port 49284",
                    "[mDNS] Stopped advertising \"" + renamed + "\""));
}

TEST_F(MdnsServiceTest, aStopWhileTheProposedNameWaitsEndsAdvertising)
{
    run(service->startMdnsAdvertise(49284));
    const auto first = dnsSd.activeRegistration();
    FakeDnsSd::deliver(first,
                       DnsSdEvent{DnsSdEventType::NameConflict, first->service, {}, "Alice #2"});
    // The stop comes before the proposed name has been published, so the log names the original
    // "Alice" as the one that ended.
    run(service->stopMdnsAdvertise());
    // Waits long enough for a rename that was still pending to show itself. A stop that failed to
    // cancel it would leave a second registration.
    zarvelo::test::runFor(std::chrono::milliseconds(1600));

    EXPECT_EQ(dnsSd.registrations.size(), 1u);
    EXPECT_EQ(dnsSd.activeRegistrationCount(), 0);
    EXPECT_EQ(peerLog.last(), "[mDNS] Stopped advertising \"Alice\"");
}

TEST_F(MdnsServiceTest, aFailedRegistrationIsLoggedAndTheNextStartTriesAgain)
{
    // The fake clears this text as it throws, so the refusal hits one call and the second start
    // succeeds without a reset.
    dnsSd.refuseRegister = QStringLiteral("Invalid service name");
    run(service->startMdnsAdvertise(49284));
    EXPECT_FALSE(service->isAdvertising());

    run(service->startMdnsAdvertise(49284));
    ASSERT_TRUE(service->isAdvertising());
    // The platform gives up on a registration later.
    FakeDnsSd::deliver(
        dnsSd.activeRegistration(),
        DnsSdEvent{DnsSdEventType::Failed, {}, QStringLiteral("Timeout reached"), {}});
    EXPECT_FALSE(service->isAdvertising());
    // Nothing is advertised after the late failure, so this stop must not add a line: the expected
    // peerLog ends with the timeout.
    run(service->stopMdnsAdvertise());

    EXPECT_THAT(warningTexts(),
                ElementsAre("Failed to advertise mDNS service / Invalid service name",
                            "Failed to advertise mDNS service / Timeout reached"));
    EXPECT_THAT(peerLog,
                ElementsAre("[mDNS] Advertise failed: Invalid service name",
                            "[mDNS] Advertising \"Alice\" on _vondex-kimbrosa._tcp port 49284",
                            "[mDNS] Advertise failed: Timeout reached"));
}

TEST_F(MdnsServiceTest, aResolvedServiceIsProbedBestAddressFirstUntilOneAnswers)
{
    // Only the last candidate answers, which forces the service through the whole list and reveals
    // its order.
    sink.answers[QStringLiteral("169.254.3.3")] = MdnsPeer{"169.254.3.3", kBobFp};
    run(service->startMdnsBrowse());
    ASSERT_TRUE(dnsSd.activeBrowse());
    EXPECT_EQ(dnsSd.activeBrowse()->type, "_vondex-kimbrosa._tcp");

    // A found service has a name but no TXT data yet, so the expected reaction is one resolve
    // request and no probe.
    DnsSdService found = bob({});
    browseEvent(DnsSdEventType::Found, found);
    EXPECT_THAT(dnsSd.activeBrowse()->resolveRequests, ElementsAre(found));

    browseEvent(DnsSdEventType::Resolved, bob());
    EXPECT_THAT(sink.probes, ElementsAre("192.168.1.40:49300 " + kBobFp, "10.0.0.9:49300 " + kBobFp,
                                         "169.254.3.3:49300 " + kBobFp));
    EXPECT_THAT(sink.seen, ElementsAre(kBobFp));
    EXPECT_EQ(service->endpoint("Bob"), (MdnsEndpoint{"169.254.3.3", 49300, kBobFp}));
    EXPECT_THAT(peerLog, ElementsAre("[mDNS] Browsing _vondex-kimbrosa._tcp",
                                     "[mDNS] Verified Bob at 169.254.3.3:49300"));
}

TEST_F(MdnsServiceTest, onlyServicesOfOtherCompatiblePeersAreProbed)
{
    struct Case
    {
        const char *what;
        DnsSdTxt txt;
        bool probed;
    };
    // A missing or empty version is accepted like F10 and F11, while G2 is turned away. The last
    // case offers only an IPv6 link-local address in ip4, which leaves no candidate to probe.
    const Case cases[] = {
        {"this device's own service", {{"v", "F10"}, {"fp", kOwnFp}, {"ip4", "10.0.0.9"}}, false},
        {"another protocol family", {{"v", "G2"}, {"fp", kBobFp}, {"ip4", "10.0.0.9"}}, false},
        {"no version", {{"fp", kBobFp}, {"ip4", "10.0.0.9"}}, true},
        {"empty version", {{"v", ""}, {"fp", kBobFp}, {"ip4", "10.0.0.9"}}, true},
        {"a later version of the family",
         {{"v", "F11"}, {"fp", kBobFp}, {"ip4", "10.0.0.9"}},
         true},
        {"no usable address", {{"v", "F10"}, {"fp", kBobFp}, {"ip4", "fe80::1"}}, false},
    };
    run(service->startMdnsBrowse());
    for (const Case &c : cases) {
        // All cases share one sink and one browse, so old probes are cleared first. No answers are
        // set, so no case leaves a verified endpoint behind for the next.
        sink.probes.clear();
        browseEvent(DnsSdEventType::Resolved, bob(c.txt));
        EXPECT_EQ(!sink.probes.isEmpty(), c.probed) << c.what;
    }
}

TEST_F(MdnsServiceTest, aPeerAlreadyNearbyAtACandidateIsUsedWithoutAProbe)
{
    // The known address is the second choice in probe order and its fingerprint is in upper case.
    // The match must ignore case and look at all candidates before any probe is sent.
    sink.devices.push_back(MdnsPeer{"10.0.0.9", kBobFp.toUpper()});
    run(service->startMdnsBrowse());
    browseEvent(DnsSdEventType::Resolved, bob());

    EXPECT_THAT(sink.probes, IsEmpty());
    EXPECT_THAT(sink.seen, ElementsAre(kBobFp));
    EXPECT_EQ(peerLog.last(), "[mDNS] Using known endpoint Bob at 10.0.0.9:49300");
}

TEST_F(MdnsServiceTest, aServiceWithoutAnAnsweringAddressIsReportedWithItsCandidates)
{
    // The service names no fingerprint: any peer may answer, keyed by service name.
    sink.answers[QStringLiteral("10.0.0.9")] = MdnsPeer{"10.0.0.9", kBobFp};
    run(service->startMdnsBrowse());
    // Candidates come from two sources here, the ip4 entry and the host addresses of the resolved
    // service. The "-" in the probe records is the sink's mark for no expected fingerprint.
    DnsSdService anonymous = bob({{"ip4", "192.168.1.40"}});
    anonymous.hostAddresses = {QStringLiteral("10.0.0.9")};
    browseEvent(DnsSdEventType::Resolved, anonymous);
    EXPECT_THAT(sink.probes, ElementsAre("192.168.1.40:49300 -", "10.0.0.9:49300 -"));
    // The service announced no fingerprint, so the one stored with the endpoint is taken from the
    // peer that answered.
    EXPECT_EQ(service->endpoint("Bob"), (MdnsEndpoint{"10.0.0.9", 49300, kBobFp}));

    // With no answers left, every candidate fails. The message lists them in the order they were
    // tried, not in TXT order.
    sink.answers.clear();
    browseEvent(DnsSdEventType::Resolved, bob());
    EXPECT_EQ(peerLog.last(),
              "[mDNS] Could not verify any endpoint for Bob in 192.168.1.40,10.0.0.9,169.254.3.3");
}

TEST_F(MdnsServiceTest, aLostServiceMakesItsVerifiedPeerASuspect)
{
    sink.answers[QStringLiteral("192.168.1.40")] = MdnsPeer{"192.168.1.40", kBobFp};
    run(service->startMdnsBrowse());
    // Carol was never resolved, so losing her must not put anyone under suspicion.
    DnsSdService never = bob();
    never.name = QStringLiteral("Carol");
    browseEvent(DnsSdEventType::Lost, never);
    EXPECT_THAT(sink.suspects, IsEmpty());

    browseEvent(DnsSdEventType::Resolved, bob());
    // Lost events carry no TXT data, so the endpoint has to be found by service name. The first
    // one also forgets it, which is why the second adds no further suspect.
    browseEvent(DnsSdEventType::Lost, bob({}));
    browseEvent(DnsSdEventType::Lost, bob({}));

    EXPECT_THAT(sink.suspects, ElementsAre(kBobFp + " 192.168.1.40:49300"));
    EXPECT_FALSE(service->endpoint("Bob"));
    EXPECT_EQ(peerLog.last(), "[mDNS] Lost Bob at 192.168.1.40");
}

TEST_F(MdnsServiceTest, stoppingTheBrowseDropsLateAndRunningVerifications)
{
    // With the gate in place the first probe stays unanswered, so the stop below happens in the
    // middle of a verification. Only one probe exists because the next candidate waits for the
    // first result.
    ProbeGate gate;
    sink.gate = &gate;
    sink.answers[QStringLiteral("192.168.1.40")] = MdnsPeer{"192.168.1.40", kBobFp};
    run(service->startMdnsBrowse());
    const auto oldBrowse = dnsSd.activeBrowse();
    browseEvent(DnsSdEventType::Resolved, bob());
    ASSERT_EQ(sink.probes.size(), 1);

    run(service->stopMdnsBrowse());
    // The held probe now answers with a valid peer, but its browse has ended, so the peer must not
    // be marked as seen.
    openGate(gate);
    FakeDnsSd::deliver(oldBrowse, DnsSdEvent{DnsSdEventType::Resolved, bob(), {}, {}});
    FakeDnsSd::deliver(oldBrowse, DnsSdEvent{DnsSdEventType::Lost, bob(), {}, {}});

    EXPECT_FALSE(oldBrowse->active);
    EXPECT_EQ(sink.probes.size(), 1);
    EXPECT_THAT(sink.seen, IsEmpty());
    EXPECT_THAT(sink.suspects, IsEmpty());
    EXPECT_THAT(peerLog, ElementsAre("[mDNS] Browsing _vondex-kimbrosa._tcp",
                                     "[mDNS] Stopped browsing _vondex-kimbrosa._tcp"));

    // A new browse verifies again from scratch.
    run(service->startMdnsBrowse());
    browseEvent(DnsSdEventType::Resolved, bob());
    openGate(gate);
    // The count includes the probe of the first browse: one from before the stop and one from this
    // run.
    EXPECT_EQ(sink.probes.size(), 2);
    EXPECT_EQ(peerLog.last(), "[mDNS] Verified Bob at 192.168.1.40:49300");
}

TEST_F(MdnsServiceTest, repeatedResolvesOfOnePeerShareOneVerification)
{
    ProbeGate gate;
    sink.gate = &gate;
    sink.answers[QStringLiteral("192.168.1.40")] = MdnsPeer{"192.168.1.40", kBobFp};
    run(service->startMdnsBrowse());
    browseEvent(DnsSdEventType::Resolved, bob());
    // Name and fingerprint spelling both differ from the first event, yet the probe count stays at
    // 1. A running verification is thus matched by fingerprint, ignoring case, and not by service
    // name.
    DnsSdService sameUpperCase = bob({{"fp", kBobFp.toUpper()}, {"ip4", "192.168.1.40"}});
    sameUpperCase.name = QStringLiteral("Bob (2)");
    browseEvent(DnsSdEventType::Resolved, sameUpperCase);
    EXPECT_EQ(sink.probes.size(), 1);

    openGate(gate);
    EXPECT_THAT(sink.seen, ElementsAre(kBobFp));
    browseEvent(DnsSdEventType::Resolved, bob());
    // Sharing ends with the verification, so a later resolve probes again. The sink records a
    // probe before it waits at the gate, which is why the count reaches 2 without opening it.
    EXPECT_EQ(sink.probes.size(), 2);
}

TEST_F(MdnsServiceTest, nothingIsResolvedOrProbedWhileDiscoveryIsOff)
{
    run(service->startMdnsBrowse());
    // Switched off after the browse has started, so the setting must be read for each event and
    // not just at the start.
    discoverable = false;
    browseEvent(DnsSdEventType::Found, bob({}));
    browseEvent(DnsSdEventType::Resolved, bob());
    EXPECT_THAT(dnsSd.activeBrowse()->resolveRequests, IsEmpty());
    EXPECT_THAT(sink.probes, IsEmpty());
}

TEST_F(MdnsServiceTest, browseAndResolveFailuresAreLoggedAndLeaveTheServiceUsable)
{
    dnsSd.refuseBrowse = QStringLiteral("Bad state");
    run(service->startMdnsBrowse());
    EXPECT_FALSE(service->isBrowsing());
    run(service->startMdnsBrowse());
    ASSERT_TRUE(service->isBrowsing());

    // The first Found meets this refusal and the third event gets through. A refused request is
    // not recorded, so one entry is expected after two Found events.
    dnsSd.refuseResolve = QStringLiteral("Too many objects");
    browseEvent(DnsSdEventType::Found, bob({}));
    browseEvent(DnsSdEventType::ResolveFailed, bob({}));
    browseEvent(DnsSdEventType::Found, bob({}));
    EXPECT_EQ(dnsSd.activeBrowse()->resolveRequests.size(), 1);

    FakeDnsSd::deliver(dnsSd.activeBrowse(),
                       DnsSdEvent{DnsSdEventType::Failed, {}, QStringLiteral("Disconnected"), {}});
    EXPECT_FALSE(service->isBrowsing());

    // Three warnings stand against five peerLog lines: starting the browse is no warning, and
    // neither is the ResolveFailed event, which arrives without a reason and is logged without
    // one.
    EXPECT_THAT(warningTexts(), ElementsAre("Failed to start mDNS browse / Bad state",
                                            "Failed to resolve mDNS service Bob / Too many objects",
                                            "Failed to start mDNS browse / Disconnected"));
    EXPECT_THAT(peerLog,
                ElementsAre("[mDNS] Browse failed: Bad state",
                            "[mDNS] Browsing _vondex-kimbrosa._tcp",
                            "[mDNS] Resolve failed for Bob: Too many objects",
                            "[mDNS] Resolve failed for Bob", "[mDNS] Browse failed: Disconnected"));
}

TEST_F(MdnsServiceTest, serviceNamesFromTheNetworkCannotBreakLogLines)
{
    sink.answers[QStringLiteral("192.168.1.40")] = MdnsPeer{"192.168.1.40", kBobFp};
    run(service->startMdnsBrowse());
    DnsSdService forged = bob();
    // A raw line break would split one log entry in two, and %1 could be replaced if the name
    // passed through a later arg() call. The expected line shows the break as a backslash and an
    // n, with %1 untouched.
    forged.name = QStringLiteral("Bob\n[TCP] Discovered Mallory %1");
    browseEvent(DnsSdEventType::Resolved, forged);
    EXPECT_EQ(peerLog.last(),
              "[mDNS] Verified Bob\\n[TCP] Discovered Mallory %1 at 192.168.1.40:49300");
}
