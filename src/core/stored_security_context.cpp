#include "core/stored_security_context.h"

namespace zarvelo::core {

QString StoredSecurityContext::toText() const
{
    return QStringLiteral("StoredSecurityContext(privateKey: %1, certificate: %2, certificateHash: %3)")
        .arg(privateKey.isEmpty() ? QStringLiteral("") : QStringLiteral("<hidden>"), certificate,
             certificateHash);
}

} // namespace zarvelo::core
