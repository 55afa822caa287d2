/*
 * Sends one payload over each interface a socket has joined and gathers the outcome, using only
 * the virtual methods a concrete socket supplies.
 */
#include "discovery/multicast/multicast_socket.h"

namespace zarvelo::discovery {

MulticastSocket::SendResult MulticastSocket::sendOnJoinedInterfaces(const QByteArray &payload,
                                                                    const QHostAddress &group,
                                                                    quint16 port)
{
    SendResult result;
    const QList<MulticastInterface> joined = joinedInterfaces();
    if (joined.isEmpty()) {
        if (send(payload, group, port, std::nullopt))
            ++result.sent;
        else
            result.failures.append(errorString());
        return result;
    }
    // The error text is read right after its own send, since the next send may replace it. Three
    // interfaces with one refusing give sent 2 and one failure.
    for (const MulticastInterface &iface : joined) {
        if (send(payload, group, port, iface))
            ++result.sent;
        else
            result.failures.append(iface.name + QStringLiteral(": ") + errorString());
    }
    return result;
}

} // namespace zarvelo::discovery
