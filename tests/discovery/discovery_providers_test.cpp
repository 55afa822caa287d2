/*
 * Wires the discovery providers into a state container filled with fakes and follows one peer from
 * its record to its loss. Settings, identity, registry, DNS-SD and network state go in first; then
 * the mDNS service is read from the container, advertises and browses. The peer's Resolved and
 * Lost events are delivered by hand. The results are checked at both ends: the calls that reached
 * the registry, and the lines in the network log.
 */
#include "core/settings_fakes.h"
#include "discovery/discovery_providers.h"

#include "core/core_providers.h"
#include "core/network_log.h"
#include "core/persistence_service.h"
#include "discovery/fake_dns_sd.h"
#include "discovery/fake_nearby_registry.h"
#include "support/async.h"
#include "support/await_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarvelo;
using discovery::fakes::FakeDnsSd;
using discovery::fakes::FakeNearbyRegistry;
using ::testing::ElementsAre;

namespace {

const QString kOwnFp = QStringLiteral("00aa11bb22cc33dd44ee55ff6677889900aabbcc");
const QString kBobFp = QStringLiteral("b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");

QStringList peerLogOf(core::StateContainer &container)
{
    QStringList lines;
    for (const core::LogEntry &entry : container.read(core::networkLogProvider).state())
        lines.append(entry.log);
    return lines;
}

} // namespace

TEST(DiscoveryProviders, dnsSdReadsTheProgramsStateAndHandsItsCandidatesToTheRegistry)
{
    core::StateContainer container;
    auto store =
        std::make_shared<core::MemoryKeyValueStore>(core::StoreValue{{"alias", "Alice's desk"}});
    container.supply(core::localePortProvider, std::shared_ptr<core::LocalePort>(std::make_shared<zarvelo::test::RecordingLocalePort>()));
    container.supply(core::persistenceProvider,
                     std::make_shared<core::PersistenceService>(store, QString()));
    core::StoredSecurityContext identity;
    identity.certificateHash = kOwnFp;
    container.supply(core::securityContextProvider, identity);
    auto registry = std::make_shared<FakeNearbyRegistry>();
    registry->answers["192.168.1.40"] =
        core::Device{"192.168.1.40", 49300, kBobFp, "Bob", std::nullopt, core::DeviceType::linux};
    container.supply<discovery::NearbyRegistryPort>(discovery::nearbyRegistryPortProvider,
                                                    registry);
    auto dnsSd = std::make_shared<FakeDnsSd>();
    container.supply<discovery::DnsSd>(discovery::dnsSdProvider, dnsSd);
    // This address has two uses: it becomes the ip4 entry of the advertised TXT record, and it
    // shares its /24 with 192.168.1.40.
    container.read(core::networkStateProvider).setState(core::NetworkState{{"192.168.1.20"}, true});

    auto &mdns = container.read(discovery::mdnsServiceProvider);
    test::awaitTask(mdns.startMdnsAdvertise(49284));
    ASSERT_TRUE(dnsSd->activeRegistration());
    const discovery::DnsSdService advertised = dnsSd->activeRegistration()->service;
    EXPECT_EQ(advertised.name, "Alice's desk");
    EXPECT_EQ(discovery::txtValue(advertised.txt, u"fp"), kOwnFp);
    EXPECT_EQ(discovery::txtValue(advertised.txt, u"ip4"), "192.168.1.20");

    test::awaitTask(mdns.startMdnsBrowse());
    discovery::DnsSdService bob;
    bob.name = "Bob";
    bob.type = "_vondex-kimbrosa._tcp";
    bob.port = 49300;
    bob.txt = {{"v", "F10"}, {"fp", kBobFp}, {"ip4", "10.0.0.9,192.168.1.40"}};
    FakeDnsSd::deliver(dnsSd->activeBrowse(),
                       discovery::DnsSdEvent{discovery::DnsSdEventType::Resolved, bob, {}, {}});
    // The greeting and registration need turns of the event loop. Lost must come after them,
    // because the expected calls have the peer registered before it becomes a suspect.
    test::runFor(std::chrono::milliseconds(20));
    FakeDnsSd::deliver(dnsSd->activeBrowse(),
                       discovery::DnsSdEvent{discovery::DnsSdEventType::Lost, bob, {}, {}});

    EXPECT_THAT(registry->calls,
                ElementsAre("hello 192.168.1.40:49300 " + kBobFp, "register 192.168.1.40",
                            "mdns " + kBobFp, "suspect " + kBobFp + " 192.168.1.40:49300"));
    EXPECT_THAT(
        peerLogOf(container),
        ElementsAre("[mDNS] Advertising \"Alice's desk\" on _vondex-kimbrosa._tcp port 49284",
                    "[mDNS] Browsing _vondex-kimbrosa._tcp",
                    "[mDNS] Verified Bob at 192.168.1.40:49300",
                    "[mDNS] Lost Bob at 192.168.1.40"));
}
