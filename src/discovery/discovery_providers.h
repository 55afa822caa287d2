#pragma once

#include "core/state_container.h"
#include "discovery/dnssd/dns_sd.h"
#include "discovery/dnssd/dns_sd_candidate_sink.h"
#include "discovery/dnssd/mdns_service.h"
#include "discovery/multicast/multicast_service.h"
#include "discovery/registry/nearby_registry_port.h"
#include "discovery/scan/scan_service.h"

#include <qcoro/qcorotask.h>

namespace zarvelo::discovery {

// The nearby-device registry and the favourites as the discovery sources see them.
extern const core::Provider<NearbyRegistryPort> nearbyRegistryPortProvider;

// The platform's DNS-SD (Avahi); DNS-SD is simply off where no daemon runs.
extern const core::Provider<DnsSd> dnsSdProvider;
extern const core::Provider<DnsSdCandidateSink> dnsSdCandidateSinkProvider;
// Advertising and browsing, reading the alias, the identity, the network state and the
// registry from the container.
extern const core::Provider<MdnsService> mdnsServiceProvider;

// Announcements and the listener, on the multicast group and port of the settings.
extern const core::Provider<MulticastService> multicastServiceProvider;

// The quick, smart and manual scans.
extern const core::Provider<ScanService> scanServiceProvider;

} // namespace zarvelo::discovery
