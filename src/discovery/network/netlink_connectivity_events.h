#pragma once

#include "discovery/network/change_debouncer.h"
#include "discovery/network/connectivity_events.h"

#include "core/logger.h"

#include <QObject>
#include <QSocketNotifier>

#include <map>
#include <memory>

namespace zarvelo::discovery {

// Follows the kernel's route messages for links and IPv4 addresses. The socket is open
// while anyone listens; when it cannot be opened the subscription simply never fires
// (one warning), so a missing netlink never stops the program.
class NetlinkConnectivityEvents final : public QObject, public ConnectivityEvents
{
    Q_OBJECT
public:
    explicit NetlinkConnectivityEvents(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(500),
        QObject *parent = nullptr);
    ~NetlinkConnectivityEvents() override;

    [[nodiscard]] core::Subscription subscribe(std::function<void()> onChange) override;

    bool isOpen() const { return m_fd >= 0; }

private:
    bool open();
    void close();
    void readMessages();
    void tellListeners();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    ChangeDebouncer m_debouncer;
    std::shared_ptr<std::map<quint64, std::function<void()>>> m_listeners =
        std::make_shared<std::map<quint64, std::function<void()>>>();
    quint64 m_nextId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    core::Logger m_logger{QStringLiteral("NetworkInfo")};
};

} // namespace zarvelo::discovery
