#pragma once

#include "core/platform/host_channel.h"
#include "core/platform/host_window.h"
#include "core/platform/network_interface_source.h"

#include <memory>

namespace zarvelo::core {

// The host channel answered inside the process: the interface addresses come from the
// system's interface list, the window methods from whatever window the window layer
// registered, and the methods of other platforms fail as not implemented.
class LocalHostChannel final : public HostChannel
{
public:
    explicit LocalHostChannel(
        std::shared_ptr<const NetworkInterfaceSource> interfaces,
        std::shared_ptr<HostWindow> window = std::make_shared<NoHostWindow>());

    // The window layer calls this once its window exists; null restores the no-window answers.
    void setWindow(std::shared_ptr<HostWindow> window);

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument = {}) override;

    // One map per address: "address", "interfaceName", "interfaceIndex", "prefixLength",
    // "isUp", "isPreferred".
    static QVariantList interfaceAddressMaps(const QList<SystemNetworkInterface> &interfaces);

private:
    QVariant answer(const QString &method);

    std::shared_ptr<const NetworkInterfaceSource> m_interfaces;
    std::shared_ptr<HostWindow> m_window;
};

} // namespace zarvelo::core
