/*
 * Turns the host's loosely typed answer into InterfaceAddress values, and prints such values for
 * the log. Parsing checks the kind of every value in a map before it builds the entry, and the
 * first mismatch ends it with nullopt. That result differs from an empty list, which is a valid
 * answer.
 */
#include "discovery/network/interface_address.h"

#include <QVariantMap>

#include <limits>

namespace zarvelo::discovery {
namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Looks at the stored type, not at whether QVariant could convert it: the text "24", a bool or a
// double would otherwise pass as a number.
bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// An integer that also fits an int; a wider value is as malformed as a text would be.
std::optional<int> intValue(const QVariant &value)
{
    constexpr qlonglong max = std::numeric_limits<int>::max();
    constexpr qlonglong min = std::numeric_limits<int>::min();
    if (!isInteger(value))
        return std::nullopt;
    // Unsigned 64-bit values are compared unsigned. Read through toLongLong, 2^64 - 1 would become
    // -1 and pass the range check below.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const quint64 wide = value.toULongLong();
        if (wide > quint64(max))
            return std::nullopt;
        return int(wide);
    }
    const qlonglong wide = value.toLongLong();
    if (wide < min || wide > max)
        return std::nullopt;
    return int(wide);
}

} // namespace

QString InterfaceAddress::toString() const
{
    const QString prefix = prefixLength ? QString::number(*prefixLength) : QStringLiteral("null");
    // The arg() overload with several texts fills all places in one pass, so a "%1" inside an
    // interface name stays as it is.
    return QStringLiteral("%1/%2 (%3 #%4, up: %5, preferred: %6)")
        .arg(address, prefix, interfaceName, QString::number(interfaceIndex), boolText(isUp),
             boolText(isPreferred));
}

std::optional<QList<InterfaceAddress>> parseInterfaceAddressMaps(const QVariant &answer)
{
    if (answer.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<InterfaceAddress> result;
    for (const QVariant &item : answer.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap map = item.toMap();
        // A missing key gives an invalid QVariant, which matches none of the types checked below,
        // so it is refused just like a value of the wrong kind.
        const QVariant address = map.value(QStringLiteral("address"));
        const QVariant name = map.value(QStringLiteral("interfaceName"));
        const QVariant isUp = map.value(QStringLiteral("isUp"));
        const QVariant isPreferred = map.value(QStringLiteral("isPreferred"));
        const auto index = intValue(map.value(QStringLiteral("interfaceIndex")));
        const auto prefix = intValue(map.value(QStringLiteral("prefixLength")));
        if (address.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString ||
            isUp.typeId() != QMetaType::Bool || isPreferred.typeId() != QMetaType::Bool || !index ||
            !prefix)
            return std::nullopt;
        InterfaceAddress entry;
        entry.address = address.toString();
        entry.interfaceName = name.toString();
        entry.interfaceIndex = *index;
        // A negative length is the host's way of saying it does not know one.
        if (*prefix >= 0)
            entry.prefixLength = *prefix;
        entry.isUp = isUp.toBool();
        entry.isPreferred = isPreferred.toBool();
        result.append(std::move(entry));
    }
    return result;
}

} // namespace zarvelo::discovery
