#pragma once

#include <QString>

namespace zarvelo::core {

// Name and version of this program as shown to the user and told to peers' logs.
QString applicationName();
QString applicationVersion();

// The fixed id (24 characters, reverse-domain form) a second copy of the program sends to
// the running one's show route to ask it to bring its window forward.
QString applicationId();

} // namespace zarvelo::core
