/*
 * Supplies the program's fixed texts; ZARVELO_VERSION must be a string literal for QStringLiteral
 * to accept it.
 */
#include "core/app_info.h"

namespace zarvelo::core {

QString applicationName()
{
    return QStringLiteral("Zarvelo");
}

QString applicationVersion()
{
    return QStringLiteral(ZARVELO_VERSION);
}

QString applicationId()
{
    return QStringLiteral("com.zarvelo.desktop.peer");
}

} // namespace zarvelo::core
