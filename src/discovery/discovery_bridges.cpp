/*
 * Passes the server's start and stop on to the mDNS service that the container provides.
 */
#include "discovery/discovery_bridges.h"

#include "discovery/discovery_providers.h"
#include "protocol/protocol_providers.h"

namespace zarvelo::discovery {

void MdnsServerLifecycle::startDnsSd(int port)
{
    MdnsService &mdns = m_container.read(mdnsServiceProvider);
    mdns.startMdnsAdvertise(port);
    mdns.startMdnsBrowse();
}

QCoro::Task<> MdnsServerLifecycle::stopDnsSd()
{
    // Held as a shared pointer across both awaits, since this coroutine may be suspended while the
    // container changes.
    auto mdns = m_container.readShared(mdnsServiceProvider);
    co_await mdns->stopMdnsAdvertise();
    co_await mdns->stopMdnsBrowse();
}

void attachDnsSdToServer(core::StateContainer &container)
{
    container.read(protocol::serverProvider)
        .setDnsSd(std::make_shared<MdnsServerLifecycle>(container));
}

} // namespace zarvelo::discovery
