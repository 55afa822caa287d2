#include "peer/mdns_server_lifecycle.h"

namespace zarvelo::peer {

void MdnsServerLifecycle::startDnsSd(int port)
{
    m_mdns->startMdnsAdvertise(port);
    m_mdns->startMdnsBrowse();
}

QCoro::Task<> MdnsServerLifecycle::stopDnsSd()
{
    // The service outlives this stop even if the server lets go of this lifecycle meanwhile.
    auto mdns = m_mdns;
    co_await mdns->stopMdnsAdvertise();
    co_await mdns->stopMdnsBrowse();
}

} // namespace zarvelo::peer
