#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace zarvelo::core {

// One address of an interface as the operating system reports it.
struct SystemInterfaceAddress
{
    QHostAddress ip;
    int prefixLength = -1; // -1: the system did not say
    // False once the address's preferred lifetime has run out (a deprecated address
    // still answers but should not be handed out to peers).
    bool preferred = true;

    bool operator==(const SystemInterfaceAddress &) const = default;
};

struct SystemNetworkInterface
{
    QString name;
    int index = 0;
    bool isUp = false;      // switched on by the administrator
    bool isRunning = false; // has a carrier
    bool isLoopback = false;
    bool canMulticast = false;
    bool isWireless = false;
    QList<SystemInterfaceAddress> addresses;

    bool operator==(const SystemNetworkInterface &) const = default;
};

// The operating system's list of interfaces. May throw when the system refuses to
// answer; callers treat that as "no addresses".
class NetworkInterfaceSource
{
public:
    virtual ~NetworkInterfaceSource() = default;
    virtual QList<SystemNetworkInterface> interfaces() const = 0;
};

// Reads QNetworkInterface (netlink on Linux, so prefixes and lifetimes are real) and
// marks an interface wireless when the kernel lists wireless extensions or a phy80211
// link for it under the sysfs network folder.
class QtNetworkInterfaceSource final : public NetworkInterfaceSource
{
public:
    explicit QtNetworkInterfaceSource(QString sysfsNetDir = QStringLiteral("/sys/class/net"));
    QList<SystemNetworkInterface> interfaces() const override;

    bool isWireless(const QString &interfaceName) const;

private:
    QString m_sysfsNetDir;
};

} // namespace zarvelo::core
