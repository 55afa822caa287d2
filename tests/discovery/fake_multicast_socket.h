/*
 * Simulates a multicast socket without touching the network. Calls made by the code under test end
 * up in public fields, failures are chosen by interface name or with failBind, and incoming
 * datagrams wait in a queue until receive takes them, oldest first. A failing bind, join or send
 * returns false and leaves its text in errorString, which later successes do not clear.
 */
#pragma once

#include "discovery/multicast/multicast_socket.h"

#include <QSet>

#include <deque>
#include <functional>

namespace zarvelo::test {

// A multicast socket that records what the code asks of it. Interfaces named in
// `refuseJoin` / `refuseSend` fail; `failBind` fails the bind; `deliver` queues an
// incoming datagram and emits readyRead.
class FakeMulticastSocket final : public discovery::MulticastSocket
{
public:
    struct Sent
    {
        QByteArray payload;
        QHostAddress group;
        quint16 port = 0;
        std::optional<discovery::MulticastInterface> iface;
    };

    ~FakeMulticastSocket() override
    {
        // Runs in the destructor body, before the members are destroyed, so the callback can still
        // copy sent or groups.
        if (onDestroyed)
            onDestroyed(*this);
    }

    // Lets a test keep what a socket saw after its owner dropped it.
    std::function<void(const FakeMulticastSocket &)> onDestroyed;

    bool failBind = false;
    QSet<QString> refuseJoin;
    QSet<QString> refuseSend;

    std::optional<quint16> boundPort;
    bool loopback = true;
    bool closed = false;
    QList<QHostAddress> groups;
    QList<Sent> sent;

    bool bind(quint16 port) override
    {
        if (failBind) {
            m_error = QStringLiteral("Address already in use");
            return false;
        }
        // Port 0 asks for any free port, for which the fake reports 40000; bind(5000) would report
        // 5000.
        boundPort = port == 0 ? quint16(40000) : port;
        return true;
    }
    quint16 localPort() const override { return boundPort.value_or(0); }
    bool joinGroup(const QHostAddress &group, const discovery::MulticastInterface &iface) override
    {
        if (refuseJoin.contains(iface.name)) {
            m_error = QStringLiteral("No such device");
            return false;
        }
        // Each join adds a group, but an interface is listed once: two groups joined on one
        // interface give two groups and one joined interface.
        groups.append(group);
        if (!m_joined.contains(iface))
            m_joined.append(iface);
        return true;
    }
    QList<discovery::MulticastInterface> joinedInterfaces() const override { return m_joined; }
    void setLoopback(bool enabled) override { loopback = enabled; }
    bool send(const QByteArray &payload, const QHostAddress &group, quint16 port,
              const std::optional<discovery::MulticastInterface> &iface) override
    {
        // A send without an interface skips this check and succeeds.
        if (iface && refuseSend.contains(iface->name)) {
            m_error = QStringLiteral("Network is unreachable");
            return false;
        }
        sent.append({payload, group, port, iface});
        return true;
    }
    bool hasPendingDatagrams() const override { return !m_incoming.empty(); }
    std::optional<discovery::ReceivedDatagram> receive() override
    {
        if (m_incoming.empty())
            return std::nullopt;
        auto datagram = m_incoming.front();
        m_incoming.pop_front();
        return datagram;
    }
    void close() override
    {
        closed = true;
        // Only the joined interfaces are dropped; groups, sent and boundPort stay for the test to
        // inspect.
        m_joined.clear();
    }
    QString errorString() const override { return m_error; }

    void deliver(const QByteArray &payload, const QHostAddress &sender, quint16 port = 40000)
    {
        // Queued before the signal, so a directly connected slot can already receive it.
        m_incoming.push_back({payload, sender, port});
        emit readyRead();
    }

private:
    QList<discovery::MulticastInterface> m_joined;
    std::deque<discovery::ReceivedDatagram> m_incoming;
    QString m_error;
};

} // namespace zarvelo::test
