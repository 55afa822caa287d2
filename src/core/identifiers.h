#pragma once

#include <QString>

namespace zarvelo::core {

// A fresh session id, upload token, pair id or history id: a random version-4 UUID
// as 32 lower-case hex digits without dashes. Tokens guard uploads, so the bits come
// from the system's secure random source.
QString newRandomId();

} // namespace zarvelo::core
