/*
 * Follows a netlink route socket and calls the subscribers once a burst of changes has settled.
 * The first subscription opens the socket, readMessages drains it whenever it becomes readable and
 * notifies the debouncer, and the debouncer's timer runs tellListeners. Ending the last
 * subscription closes the socket and drops a pending call; a later subscription opens it again. No
 * lock guards the listener map, so calls belong on this object's thread.
 */
#include "discovery/network/netlink_connectivity_events.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarvelo::discovery {
namespace {

bool isInterfaceChange(quint16 type)
{
    return type == RTM_NEWADDR || type == RTM_DELADDR || type == RTM_NEWLINK || type == RTM_DELLINK;
}

} // namespace

NetlinkConnectivityEvents::NetlinkConnectivityEvents(std::chrono::milliseconds quiet,
                                                     QObject *parent)
    : QObject(parent)
    , m_debouncer(quiet, [this] { tellListeners(); })
{}

NetlinkConnectivityEvents::~NetlinkConnectivityEvents()
{
    *m_alive = false;
    close();
}

core::Subscription NetlinkConnectivityEvents::subscribe(std::function<void()> onChange)
{
    // After a failed open the listener is stored all the same, and the next subscription tries to
    // open the socket again.
    if (m_fd < 0)
        open();
    // Ids only grow, so the map holds the listeners in the order they subscribed, and an id is not
    // given to a second listener.
    const quint64 id = ++m_nextId;
    m_listeners->emplace(id, std::move(onChange));
    std::weak_ptr<bool> alive = m_alive;
    return core::Subscription([this, alive, id] {
        if (alive.expired())
            return;
        m_listeners->erase(id);
        if (m_listeners->empty())
            close();
    });
}

bool NetlinkConnectivityEvents::open()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        m_logger.warning(QStringLiteral("Cannot follow network changes"),
                         QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Only links and IPv4 addresses are joined; a change of IPv6 addresses alone brings no address
    // message.
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) < 0) {
        m_logger.warning(QStringLiteral("Cannot follow network changes"),
                         QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readMessages(); });
    return true;
}

void NetlinkConnectivityEvents::close()
{
    m_debouncer.cancel();
    // The notifier has to go before the descriptor is closed, or it would still watch a number
    // that the system may hand out again.
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void NetlinkConnectivityEvents::readMessages()
{
    std::vector<char> buffer(16384);
    bool changed = false;
    // Reads until the socket has nothing left, so a whole backlog costs one notice. The normal end
    // is EAGAIN, which reaches the break below.
    for (;;) {
        const ssize_t length = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // ENOBUFS: the kernel dropped messages because we fell behind; something
            // changed that we did not see, so read the interfaces again.
            if (errno == ENOBUFS)
                changed = true;
            break;
        }
        if (length == 0)
            break;
        int remaining = int(length);
        // One datagram can carry several messages; NLMSG_NEXT moves to the next header and lowers
        // `remaining` by the aligned length of the last.
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer.data());
             NLMSG_OK(header, remaining); header = NLMSG_NEXT(header, remaining)) {
            if (isInterfaceChange(header->nlmsg_type))
                changed = true;
        }
    }
    if (changed)
        m_debouncer.notice();
}

void NetlinkConnectivityEvents::tellListeners()
{
    // A listener may unsubscribe itself or others, or destroy this object.
    auto alive = m_alive;
    // Shares ownership of the map, so it can still be searched if a listener destroys this object.
    auto listeners = m_listeners;
    // The ids are copied first because a call may change the map. A listener added during the
    // round waits for the next one, and one removed before its turn is skipped.
    std::vector<quint64> ids;
    for (const auto &entry : *listeners)
        ids.push_back(entry.first);
    for (quint64 id : ids) {
        if (!*alive)
            return;
        auto it = listeners->find(id);
        if (it == listeners->end())
            continue;
        // Calls a copy: a listener that unsubscribes itself erases its map entry, which would
        // destroy the function while it runs.
        auto call = it->second;
        call();
    }
}

} // namespace zarvelo::discovery
