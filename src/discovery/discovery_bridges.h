#pragma once

#include "core/state_container.h"
#include "protocol/server/server_notifier.h"

#include <qcoro/qcorotask.h>

namespace zarvelo::discovery {

// DNS-SD as the server's start and stop drive it: advertising on the server's port and
// browsing, both begun without waiting; on stop both end, advertising first.
class MdnsServerLifecycle final : public protocol::DnsSdLifecycle
{
public:
    explicit MdnsServerLifecycle(core::StateContainer &container)
        : m_container(container)
    {}
    void startDnsSd(int port) override;
    QCoro::Task<> stopDnsSd() override;

private:
    core::StateContainer &m_container;
};

// Lets the server start and stop DNS-SD with itself.
void attachDnsSdToServer(core::StateContainer &container);

} // namespace zarvelo::discovery
