#pragma once

#include <QString>

namespace zarvelo::core {

// Name and version of this program as shown to the user and told to peers' logs.
QString applicationName();
QString applicationVersion();

} // namespace zarvelo::core
