#pragma once

#include <QString>

namespace zarvelo::core {

// 40 lower-case hex digits of SHA-1 over the UTF-8 bytes of the password. Senders put
// the same value in their pre-upload request, so the form must not change.
QString hashPassword(const QString &password);

} // namespace zarvelo::core
