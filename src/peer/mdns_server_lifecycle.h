#pragma once

#include "discovery/dnssd/mdns_service.h"
#include "protocol/server/server_notifier.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace zarvelo::peer {

// DNS-SD as the server's start and stop drive it: advertising on the server's port and
// browsing, both begun without waiting; on stop both end, advertising first.
class MdnsServerLifecycle final : public protocol::DnsSdLifecycle
{
public:
    explicit MdnsServerLifecycle(std::shared_ptr<discovery::MdnsService> mdns)
        : m_mdns(std::move(mdns))
    {}
    void startDnsSd(int port) override;
    QCoro::Task<> stopDnsSd() override;

private:
    std::shared_ptr<discovery::MdnsService> m_mdns;
};

} // namespace zarvelo::peer
