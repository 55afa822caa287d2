#include "core/identifiers.h"

#include <QUuid>

namespace zarvelo::core {

QString newRandomId()
{
    // QUuid::createUuid draws from QRandomGenerator::system(), the OS's secure source.
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace zarvelo::core
