/*
 * Declares the QUdpSocket-backed multicast socket and a factory that yields a new, unbound one on
 * each call, in the form MulticastService takes. The object holds the native socket, the
 * interfaces joined on it and the text of the last error.
 */
#pragma once

#include "discovery/multicast/multicast_socket.h"

#include <QUdpSocket>

namespace zarvelo::discovery {

class QtMulticastSocket final : public MulticastSocket
{
    Q_OBJECT
public:
    explicit QtMulticastSocket(QObject *parent = nullptr);
    static MulticastSocketFactory factory()
    {
        return [] { return std::make_unique<QtMulticastSocket>(); };
    }

    bool bind(quint16 port) override;
    quint16 localPort() const override;
    bool joinGroup(const QHostAddress &group, const MulticastInterface &iface) override;
    QList<MulticastInterface> joinedInterfaces() const override { return m_joined; }
    void setLoopback(bool enabled) override;
    bool send(const QByteArray &payload, const QHostAddress &group, quint16 port,
              const std::optional<MulticastInterface> &iface) override;
    bool hasPendingDatagrams() const override;
    std::optional<ReceivedDatagram> receive() override;
    void close() override;
    QString errorString() const override;

private:
    static int interfaceIndex(const MulticastInterface &iface);

    QUdpSocket m_socket;
    // Entries hold an index already resolved and above 0, without duplicates, in the order of
    // joining.
    QList<MulticastInterface> m_joined;
    QString m_error;
};

} // namespace zarvelo::discovery
