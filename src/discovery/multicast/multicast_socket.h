#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zarvelo::discovery {

// A local interface as the multicast socket addresses it.
struct MulticastInterface
{
    QString name;
    int index = 0;

    bool operator==(const MulticastInterface &) const = default;
};

struct ReceivedDatagram
{
    QByteArray payload;
    QHostAddress sender;
    quint16 senderPort = 0;
};

// A UDP socket for multicast on IPv4. It remembers the interfaces on which it joined a
// group, so that a datagram can go out on each of them: a host with several networks,
// or with no default route, is then still heard on every one.
class MulticastSocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Binds to the IPv4 any-address at `port` (0 for any) with address reuse, and sets
    // the multicast time-to-live to 1 so datagrams never leave the local network.
    virtual bool bind(quint16 port) = 0;
    virtual quint16 localPort() const = 0;
    virtual bool joinGroup(const QHostAddress &group, const MulticastInterface &iface) = 0;
    virtual QList<MulticastInterface> joinedInterfaces() const = 0;
    virtual void setLoopback(bool enabled) = 0;
    // Sends on one interface (IP_MULTICAST_IF), or by the routing table when `iface` is none.
    virtual bool send(const QByteArray &payload, const QHostAddress &group, quint16 port,
                      const std::optional<MulticastInterface> &iface) = 0;
    virtual bool hasPendingDatagrams() const = 0;
    virtual std::optional<ReceivedDatagram> receive() = 0;
    virtual void close() = 0;
    virtual QString errorString() const = 0;

    struct SendResult
    {
        int sent = 0;
        QStringList failures; // "<interface name>: <error>" per interface that refused
    };

    // Sends one copy on every joined interface; with none joined, one copy by the
    // routing table. A refusing interface does not stop the others.
    SendResult sendOnJoinedInterfaces(const QByteArray &payload, const QHostAddress &group,
                                      quint16 port);

signals:
    void readyRead();
};

// Makes a fresh, unbound socket: each announcement opens its own and closes it after.
using MulticastSocketFactory = std::function<std::unique_ptr<MulticastSocket>()>;

} // namespace zarvelo::discovery
