#include "core/platform/local_host_channel.h"

#include <QVariantMap>

namespace zarvelo::core {

LocalHostChannel::LocalHostChannel(std::shared_ptr<const NetworkInterfaceSource> interfaces,
                                   std::shared_ptr<HostWindow> window)
    : m_interfaces(std::move(interfaces))
{
    setWindow(std::move(window));
}

void LocalHostChannel::setWindow(std::shared_ptr<HostWindow> window)
{
    m_window = window ? std::move(window) : std::make_shared<NoHostWindow>();
}

QCoro::Task<QVariant> LocalHostChannel::invokeMethod(QString method, QVariant argument)
{
    Q_UNUSED(argument);
    co_return answer(method);
}

QVariant LocalHostChannel::answer(const QString &method)
{
    if (method == hostMethods::getNetworkInterfaceAddresses) {
        try {
            return interfaceAddressMaps(m_interfaces->interfaces());
        } catch (const std::exception &e) {
            throw HostChannelError(QString::fromStdString(e.what()));
        }
    }
    if (method == hostMethods::centerWindow) {
        // Hold our own reference: the window may be swapped while it runs.
        const auto window = m_window;
        window->centerWindow();
        return {};
    }
    if (method == hostMethods::isAppWindowOnTop) {
        const auto window = m_window;
        return window->isAppWindowOnTop();
    }
    throw HostChannelError(QStringLiteral("Method not implemented: ") + method, true);
}

QVariantList LocalHostChannel::interfaceAddressMaps(const QList<SystemNetworkInterface> &interfaces)
{
    QVariantList list;
    for (const SystemNetworkInterface &iface : interfaces) {
        // An interface that is switched on but has no carrier keeps its addresses,
        // yet no peer can reach them.
        const bool isUp = iface.isUp && iface.isRunning;
        for (const SystemInterfaceAddress &address : iface.addresses) {
            QVariantMap map;
            map.insert(QStringLiteral("address"), address.ip.toString());
            map.insert(QStringLiteral("interfaceName"), iface.name);
            map.insert(QStringLiteral("interfaceIndex"), iface.index);
            // -1 when the system did not report a length; readers take that as none.
            map.insert(QStringLiteral("prefixLength"), address.prefixLength);
            map.insert(QStringLiteral("isUp"), isUp);
            map.insert(QStringLiteral("isPreferred"), address.preferred);
            list.append(map);
        }
    }
    return list;
}

} // namespace zarvelo::core
