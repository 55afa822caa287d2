#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace zarvelo::discovery {

// One address of one local interface.
struct InterfaceAddress
{
    QString address;
    QString interfaceName;
    int interfaceIndex = 0;
    std::optional<int> prefixLength;
    bool isUp = false;
    bool isPreferred = false;

    bool operator==(const InterfaceAddress &) const = default;

    // "<address>/<prefixLength> (<interfaceName> #<interfaceIndex>, up: <isUp>, preferred:
    // <isPreferred>)"
    QString toString() const;
};

// Reads the host's answer to "getNetworkInterfaceAddresses". The answer is used whole or
// not at all: anything but a list of maps that each carry every key with a value of the
// right kind gives none.
std::optional<QList<InterfaceAddress>> parseInterfaceAddressMaps(const QVariant &answer);

} // namespace zarvelo::discovery
