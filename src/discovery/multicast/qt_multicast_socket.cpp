/*
 * Implements the multicast socket on a QUdpSocket, with direct setsockopt calls for group
 * membership and the sending interface. A socket must be bound before it can join or send; joins
 * fill the list that sendOnJoinedInterfaces walks, and closing empties it. Bind, join and send
 * each clear the error text first and set it on failure, so it describes the latest of those
 * calls.
 */
#include "discovery/multicast/qt_multicast_socket.h"

#include <QNetworkDatagram>
#include <QVariant>

#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace zarvelo::discovery {

QtMulticastSocket::QtMulticastSocket(QObject *parent)
    : MulticastSocket(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &MulticastSocket::readyRead);
}

bool QtMulticastSocket::bind(quint16 port)
{
    m_error.clear();
    // Sharing the address lets other sockets on this host bind the same port.
    if (!m_socket.bind(QHostAddress::AnyIPv4, port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        m_error = m_socket.errorString();
        return false;
    }
    // Comes after the bind, as the native socket exists only from then on.
    m_socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    return true;
}

quint16 QtMulticastSocket::localPort() const
{
    return m_socket.localPort();
}

// Memberships and the sending interface are set by interface index (ip_mreqn) rather
// than through QNetworkInterface, which picks an interface by its first IPv4 address and
// so cannot tell apart two interfaces that share one.
int QtMulticastSocket::interfaceIndex(const MulticastInterface &iface)
{
    // A known index wins; otherwise the name is looked up, and 0 means not found, which the
    // callers treat as an error.
    if (iface.index > 0)
        return iface.index;
    const QByteArray name = iface.name.toLocal8Bit();
    return name.isEmpty() ? 0 : int(::if_nametoindex(name.constData()));
}

bool QtMulticastSocket::joinGroup(const QHostAddress &group, const MulticastInterface &iface)
{
    m_error.clear();
    const int index = interfaceIndex(iface);
    if (index <= 0) {
        m_error = QStringLiteral("No interface named ") + iface.name;
        return false;
    }
    if (m_socket.state() != QAbstractSocket::BoundState ||
        group.protocol() != QAbstractSocket::IPv4Protocol || !group.isMulticast()) {
        m_error = QStringLiteral("Not a bound socket or not an IPv4 multicast group");
        return false;
    }
    ip_mreqn request{};
    // toIPv4Address gives host byte order, while the kernel wants network byte order.
    request.imr_multiaddr.s_addr = htonl(group.toIPv4Address());
    request.imr_ifindex = index;
    if (::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request,
                     sizeof(request)) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Stores the resolved index, so later sends need no lookup by name. A repeated join adds no
    // second entry, which would send each datagram twice on that interface.
    const MulticastInterface joined{iface.name, index};
    if (!m_joined.contains(joined))
        m_joined.append(joined);
    return true;
}

void QtMulticastSocket::setLoopback(bool enabled)
{
    m_socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, enabled ? 1 : 0);
}

bool QtMulticastSocket::send(const QByteArray &payload, const QHostAddress &group, quint16 port,
                             const std::optional<MulticastInterface> &iface)
{
    m_error.clear();
    if (m_socket.state() != QAbstractSocket::BoundState) {
        m_error = QStringLiteral("Socket is not bound");
        return false;
    }
    // Set anew on every send, because the option stays on the socket and would otherwise carry
    // over from the previous interface.
    ip_mreqn outgoing{};
    if (iface) {
        outgoing.imr_ifindex = interfaceIndex(*iface);
        if (outgoing.imr_ifindex <= 0) {
            m_error = QStringLiteral("No interface named ") + iface->name;
            return false;
        }
    }
    // Index 0 hands the choice back to the routing table.
    if (::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF, &outgoing,
                     sizeof(outgoing)) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A result of -1 and a short write both count as failure.
    if (m_socket.writeDatagram(payload, group, port) != payload.size()) {
        m_error = m_socket.errorString();
        return false;
    }
    return true;
}

bool QtMulticastSocket::hasPendingDatagrams() const
{
    return m_socket.hasPendingDatagrams();
}

std::optional<ReceivedDatagram> QtMulticastSocket::receive()
{
    if (!m_socket.hasPendingDatagrams())
        return std::nullopt;
    const QNetworkDatagram datagram = m_socket.receiveDatagram();
    // None here makes the service leave its current drain loop.
    if (!datagram.isValid())
        return std::nullopt;
    return ReceivedDatagram{datagram.data(), datagram.senderAddress(),
                            quint16(datagram.senderPort())};
}

void QtMulticastSocket::close()
{
    m_socket.close();
    // Closing the descriptor ends its memberships, so the list must not outlive it.
    m_joined.clear();
}

QString QtMulticastSocket::errorString() const
{
    return m_error;
}

} // namespace zarvelo::discovery
